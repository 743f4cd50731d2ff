// The picture: crop layers and their insets across UI scales, alignment in
// its own layer or at its alignment target's image, the natural size, and
// a tiled drawing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CShadeRamp.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "Support/OpaqueImage.h"
#include "UI/CLinearBitmap.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CPicture.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using test::takeAllLines;

struct PictureFixture {
  PictureFixture() {
    test::registerOnce(g_uiCreatorTable);
    root = editor.addView("main", nullptr, 0, 0, 400, 200);
    set.setImage(0, test::makeOpaqueImage(10, 6));
    knobSet.setImage(0, test::makeOpaqueImage(20, 20));
  }
  ~PictureFixture() {
    for (CView* v : withSet) v->imageSet = nullptr;
  }

  // A picture under parent (the root when null) with its attributes.
  CPicture* add(const char* name, std::vector<std::pair<const char*, const char*>> attributes, CView* parent = nullptr) {
    CAttrMap pending;
    for (auto& [k, v] : attributes) pending.findOrInsert(CString(k))->value.setFromText(v);
    CPicture* picture = nullptr;
    EXPECT_EQ(takeAllLines((parent ? parent : root)->createChild(&picture, CString("ui:picture"), CString(name), false,
                                                                  &pending)),
              "");
    picture->imageSet = &set;
    withSet.push_back(picture);
    return picture;
  }
  void setScale(double uiScale, double pixelRatio) {
    root->viewArea->scale->pixelRatio = pixelRatio;
    root->viewArea->scale->uiScale = uiScale * pixelRatio;
  }
  // As the layout reports a rectangle.
  static void place(CView* view, CViewAreaRect r) {
    view->viewArea->totalRect = view->viewArea->clipRect = r;
    EXPECT_EQ(takeAllLines(view->handleViewAreaUpdate(r, r)), "");
  }

  test::HeadlessEditor editor;
  test::EditorView* root;
  CImageSet set, knobSet;
  std::vector<CView*> withSet;
};

std::string rectText(const CBitmapRect& r) {
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
}

TEST(CPicture, CropLayers) {
  struct Case {
    const char* what;
    const char* crop; // null: absent
    double uiScale, pixelRatio;
    const char* layer; // the paint layer's rectangle; null: layer 1, no own layer
  } cases[] = {
      {"crop 0: no own layer", "0", 1, 1, nullptr},
      {"absent: own layer of the whole view", nullptr, 1, 1, "10 20 100 40"},
      {"empty: the same", "", 1, 1, "10 20 100 40"},
      {"TB2 at 1.5 on pixel ratio 2", "TB2", 1.5, 2, "10 26 100 28"},
      {"LR2 at 1.25", "LR2", 1.25, 1, "13 20 95 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureFixture f;
    f.setScale(c.uiScale, c.pixelRatio);
    std::vector<std::pair<const char*, const char*>> attributes;
    if (c.crop) attributes.push_back({"crop", c.crop});
    CPicture* p = f.add("p", attributes);
    f.place(p, {10, 20, 100, 40});
    if (!c.layer) {
      EXPECT_FALSE(p->crop);
      EXPECT_EQ(p->paintLayer, 1);
      EXPECT_EQ(p->layers.count, 2);
    } else {
      EXPECT_TRUE(p->crop);
      ASSERT_EQ(p->paintLayer, 2);
      EXPECT_EQ(rectText(p->layers[2]->rect), c.layer);
    }
  }
}

// The insets follow the scale: "TB2" gives 6 pixels at 1.5 on pixel ratio 2
// and 4 pixels once the UI scale is 1.0.
TEST(CPicture, CropInsetsFollowTheUIScale) {
  PictureFixture f;
  f.setScale(1.5, 2);
  CPicture* p = f.add("p", {{"crop", "TB2"}});
  f.place(p, {3, 0, 120, 60});
  EXPECT_EQ(rectText(p->layers[2]->rect), "3 6 120 48");
  f.setScale(1.0, 2);
  f.place(p, {2, 0, 80, 40});
  EXPECT_EQ(rectText(p->layers[2]->rect), "2 4 80 32");
}

TEST(CPicture, AlignmentAndTargets) {
  PictureFixture f;
  // Draw points of a 10 x 6 image in a view at (10, 20), 100 x 40.
  struct Case {
    const char* h;
    const char* v;
    int32_t x, y;
  } cases[] = {{"left", "top", 10, 20},     {"center", "center", 55, 37}, {"right", "bottom", 100, 54},
               {"Center", "Center", 10, 20}, {"", "", 10, 20}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h) + "/" + c.v);
    CPicture* p = f.add(("p" + std::to_string(n++)).c_str(), {{"crop", "0"}, {"pic-alignment-h", c.h}, {"pic-alignment-v", c.v}});
    f.place(p, {10, 20, 100, 40});
    EXPECT_EQ(p->drawX, c.x);
    EXPECT_EQ(p->drawY, c.y);
  }

  // Aligned to a knob: its 20 x 20 image centred in (200, 100, 40, 40) starts
  // at (210, 110), whatever the picture's own rectangle; with crop the knob is
  // asked for its layer 1, the only one it has.
  test::EditorView* knob = f.editor.addView("knob", f.root, 200, 100, 40, 40);
  knob->imageSet = &f.knobSet;
  f.withSet.push_back(knob);
  f.place(knob, {200, 100, 40, 40});
  for (const char* crop : {"0", "TB2"}) {
    SCOPED_TRACE(crop);
    CPicture* label = f.add(crop[0] == '0' ? "label" : "cropped",
                            {{"crop", crop}, {"pic-alignment-h", "center"}, {"pic-alignment-v", "center"},
                             {"pic-alignment-target", "^"}},
                            knob);
    f.place(label, {190, 90, 60, 70});
    EXPECT_EQ(label->drawX, 210);
    EXPECT_EQ(label->drawY, 110);
  }
  // A target that does not resolve: the picture aligns by itself.
  CPicture* lost = f.add("lost", {{"crop", "0"}, {"pic-alignment-target", "ui.none"}});
  f.place(lost, {5, 6, 50, 50});
  EXPECT_EQ(lost->drawX, 5);
  EXPECT_EQ(lost->drawY, 6);
}

TEST(CPicture, NaturalSizeIsTheImages) {
  PictureFixture f;
  CPicture* p = f.add("p", {{"crop", "0"}});
  ASSERT_EQ(takeAllLines(p->updateCompactSize()), "");
  EXPECT_EQ(p->getAttrDouble("compact-width"), 10.0);
  EXPECT_EQ(p->getAttrDouble("compact-height"), 6.0);
  p->imageSet = nullptr;
  ASSERT_EQ(takeAllLines(p->updateCompactSize()), "");
  EXPECT_EQ(p->getAttrDouble("compact-width"), 0.0);
  EXPECT_EQ(p->getAttrDouble("compact-height"), 0.0);
}

// A 10 x 6 image tiled in x and y inside the crop layer "T2": rows 0 and 1
// stay as they were, the tiles cover the rest.
TEST(CPicture, TilesInsideTheCropLayer) {
  PictureFixture f;
  CPicture* p = f.add("p", {{"crop", "T2"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}});
  f.place(p, {0, 0, 32, 16});
  ASSERT_TRUE(p->isDrawable());
  f.editor.shared()->prepareImages(0);
  ASSERT_EQ(p->prepared.blits.count, 1);
  CShadeRamp white;
  white.buildLinear(255, 255, 255);
  CSectorMap::CSector sector;
  sector.windowRect = {0, 0, 32, 16};
  sector.localRect = sector.drawRect = {0, 0, 32, 16};
  CLinearBitmap target;
  ASSERT_EQ(takeAllLines(target.resize(32, 16, true)), "");
  target.fillRect(sector.localRect, white, 255, 1.0);
  sector.target = &target;
  p->draw(sector);
  std::string column;
  for (int32_t y = 0; y < 16; ++y) column += target.pixelAt(31, y)[0] == 255 ? '.' : '#';
  EXPECT_EQ(column, "..##############");
}

} // namespace
} // namespace zel
