// The image operations of a view: lookup in the image set and its range,
// alignment in a layer, prepared images, drawing with tiling into a sector,
// the gradient animation.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CShadeRamp.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CLinearBitmap.h"
#include "UI/CPreparedImage.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowSharedData.h"

namespace zel {
namespace {

using test::takeAllLines;

// An image of one alpha layer, width x 1, opaque only at column opaqueAt.
CImage* makeImage(int32_t width, int32_t opaqueAt) {
  std::vector<uint8_t> raw(size_t(width), 0);
  raw[size_t(opaqueAt)] = 255;
  auto* layer = new CImageLayer();
  layer->setup(0, width, 1, 0, 0, 0, 0, 0, 1, 0, raw.data(), 8, 1.0, 0.0);
  EXPECT_TRUE(layer->encodePixels(raw.data(), 8));
  auto* image = new CImage();
  image->layers.add(layer);
  return image;
}

struct ImageFixture {
  ImageFixture() {
    root = editor.addView("main", nullptr, 0, 0, 200, 50);
    view = editor.addView("v", root, 0, 0, 200, 50);
    set.setImage(0, makeImage(10, 8));
    set.setImage(1, makeImage(11, 0));
    view->imageSet = &set;
    black.buildLinear(0, 0, 0);
    white.buildLinear(255, 255, 255);
  }
  ~ImageFixture() { view->imageSet = nullptr; }

  void place(CViewAreaRect r) { EXPECT_EQ(takeAllLines(view->handleViewAreaUpdate(r, r)), ""); }

  test::HeadlessEditor editor;
  test::EditorView* root;
  test::EditorView* view;
  CImageSet set;
  CShadeRamp black, white;
};

TEST(CViewImage, AlignedCoordinatesAndSizes) {
  ImageFixture f;
  f.place({10, 4, 20, 30});
  int32_t x = -1, y = -1;
  // Centred: (20 - 11) / 2 = 4.5 rounds away from zero to 5.
  ASSERT_TRUE(f.view->getAlignedImageCoords(1, false, 0, 0, 1, x, y));
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 4 + 15);
  ASSERT_TRUE(f.view->getAlignedImageCoords(1, false, 1, -1, 1, x, y));
  EXPECT_EQ(x, 10 + 20 - 11);
  EXPECT_EQ(y, 4);
  // Layer 0 is reported but still computed.
  {
    test::ConsoleCapture console;
    ASSERT_TRUE(f.view->getAlignedImageCoords(1, false, -1, -1, 0, x, y));
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "getAlignedImageCoords CLIP 0 // ui.main.v");
  }
  // Outside the set: the point is not written.
  x = y = 77;
  EXPECT_FALSE(f.view->getAlignedImageCoords(5, false, 0, 0, 1, x, y));
  EXPECT_FALSE(f.view->getAlignedImageCoords(-1, false, 0, 0, 1, x, y));
  EXPECT_EQ(x, 77);

  double w = 0, h = 0;
  f.view->getImageSize(1, false, w, h, true);
  EXPECT_EQ(w, 11.0);
  EXPECT_EQ(h, 1.0);
  f.view->getImageSize(9, false, w, h, true);
  EXPECT_EQ(w, 0.0);

  CPreparedImage none;
  f.view->prepareImage(none, 9, false, false, nullptr, 1.0);
  EXPECT_EQ(none.blits.count, 0);
}

// A 10-pixel image from x = 3 tiled over a sector whose window rectangle
// starts at 100 and is 32 wide: columns at 93, 103, 113 and 123.
TEST(CViewImage, TilesKeepTheirPhase) {
  ImageFixture f;
  f.place({0, 0, 200, 50});
  CPreparedImage image;
  f.view->prepareImage(image, 0, false, false, &f.black, 1.0);
  ASSERT_EQ(image.blits.count, 1);
  f.editor.shared()->prepareImages(0);
  EXPECT_EQ(image.width, 10);

  CSectorMap::CSector sector;
  sector.windowRect = {100, 0, 32, 10};
  sector.localRect = sector.drawRect = {0, 0, 32, 10};
  CLinearBitmap target;
  ASSERT_EQ(takeAllLines(target.resize(32, 10, true)), "");
  target.fillRect(sector.localRect, f.white, 255, 1.0);
  sector.target = &target;
  f.view->drawImage(sector, image, 3, 0, 1, true, false);
  std::string row;
  for (int32_t x = 0; x < 32; ++x) row += target.pixelAt(x, 0)[0] == 0 ? '#' : '.';
  // The opaque column 8 of each tile: 101, 111, 121, 131.
  EXPECT_EQ(row, ".#.........#.........#.........#");
  // Other rows: one row of tiles only.
  EXPECT_EQ(target.pixelAt(1, 1)[0], 255);

  // Without tiling: one copy at x.
  target.fillRect(sector.localRect, f.white, 255, 1.0);
  f.view->drawImage(sector, image, 103, 0, 1, false, false);
  row.clear();
  for (int32_t x = 0; x < 32; ++x) row += target.pixelAt(x, 0)[0] == 0 ? '#' : '.';
  EXPECT_EQ(row, "...........#....................");
}

TEST(CViewImage, GradientAnimation) {
  ImageFixture f;
  ASSERT_EQ(takeAllLines(f.root->setAttribute(CString("is-gradient-animated"), CString("true"), 1)), "");
  EXPECT_TRUE(f.root->gradientAnimated);
  EXPECT_TRUE(f.view->gradientAnimated); // the subtree follows
  // Half a swing: pi^2/20 seconds.
  f.editor.loop().advance(std::chrono::nanoseconds(493480220));
  f.editor.shared()->updateTime();
  ASSERT_EQ(takeAllLines(f.root->runEvent(CString("gradient-timer"))), "");
  EXPECT_NEAR(f.root->colors->getGradientPosition(), 1.0, 1e-6);
  ASSERT_EQ(takeAllLines(f.root->setAttribute(CString("is-gradient-animated"), CString("false"), 1)), "");
  EXPECT_FALSE(f.view->gradientAnimated);
  ASSERT_EQ(takeAllLines(f.root->runEvent(CString("gradient-timer"))), "");
  EXPECT_EQ(f.root->colors->getGradientPosition(), 0.0);
}

} // namespace
} // namespace zel
