// The frame: the piece grid and its corner shrink, the caption's gap in the
// top edge, corners only, the textured centre and its phase, flat mode and
// opaque coverage, options fixed at init and the lazy layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "Support/SyntheticFont.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CFrame.h"

namespace zel {
namespace {

using test::takeAllLines;

// An alpha image whose pixels are opaque where pattern(x, y) holds.
template <class Pattern>
CImage* makeImage(int32_t width, int32_t height, Pattern pattern) {
  std::vector<uint8_t> raw(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) raw[size_t(y) * size_t(width) + size_t(x)] = pattern(x, y) ? 255 : 0;
  auto* layer = new CImageLayer();
  layer->setup(0, width, height, 0, 0, 0, 0, 0, 1, 255, raw.data(), 8, 1.0, 0.0);
  EXPECT_TRUE(layer->encodePixels(raw.data(), 8));
  auto* image = new CImage();
  image->layers.add(layer);
  return image;
}

CImage* solid(int32_t width, int32_t height) { return test::syntheticImage(width, height, 1.0, 0.0); }

// Corners (images 6, 7, 4, 5) of the given sizes, edges 4 x 4, the centre
// texture a 3 x 3 tile with one dot at its top-left.
struct Corners {
  int32_t w6 = 10, h6 = 10, w7 = 10, h7 = 10, w4 = 10, h4 = 10, w5 = 10, h5 = 10;
};

void fillSet(CImageSet& set, const Corners& c) {
  for (int32_t n : {0, 1, 2, 3}) set.setImage(n, solid(4, 4));
  set.setImage(6, solid(c.w6, c.h6));
  set.setImage(7, solid(c.w7, c.h7));
  set.setImage(4, solid(c.w4, c.h4));
  set.setImage(5, solid(c.w5, c.h5));
  set.setImage(8, makeImage(3, 3, [](int32_t x, int32_t y) { return x == 0 && y == 0; }));
}

struct FrameBed : test::ControlBed {
  FrameBed() : ControlBed(300, 120) {}
  ~FrameBed() {
    for (CView* v : withSet) v->imageSet = nullptr;
  }
  CFrame* frame(const char* name, test::Attributes attributes, const CViewAreaRect& r, const Corners& corners = {},
                CView* parent = nullptr) {
    sets.push_back(std::make_unique<CImageSet>());
    fillSet(*sets.back(), corners);
    CFrame* f = add<CFrame>("ui:frame-base", name, attributes, parent);
    f->imageSet = sets.back().get();
    withSet.push_back(f);
    place(f, r);
    return f;
  }
  // The rectangle of piece (a, b)'s layer, "x y w h" in window pixels.
  static std::string piece(CFrame* f, int32_t a, int32_t b) {
    const CBitmapRect& r = f->layers[f->pieceLayers[3 * a + b]]->rect;
    if (r.w <= 0 || r.h <= 0) return "empty";
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
  }
  std::vector<std::unique_ptr<CImageSet>> sets;
  std::vector<CView*> withSet;
};

const test::Attributes kBorders = {{"has-borders", "true"}, {"has-center", "true"}};

TEST(CFrame, PieceGrid) {
  struct Case {
    const char* what;
    CViewAreaRect r;
    Corners corners;
    bool valid;
    // Pieces (0,0), (1,0), (2,0), (0,1), (1,1), (2,2).
    const char* pieces[6];
  } cases[] = {
      {"plain", {10, 5, 100, 60}, {}, true,
       {"10 5 10 10", "20 5 80 10", "100 5 10 10", "10 15 10 40", "20 15 80 40", "100 55 10 10"}},
      // Corners 60 and 70 on 100: each gives up half the excess of 30.
      {"corners wider than the frame", {0, 0, 100, 60}, {60, 10, 70, 10, 60, 10, 70, 10}, true,
       {"0 0 45 10", "empty", "45 0 55 10", "0 10 45 40", "empty", "45 50 55 10"}},
      // The left column takes the wider left corner, the top row the taller top corner.
      {"mixed corners", {0, 0, 100, 60}, {10, 8, 9, 14, 12, 6, 7, 5}, true,
       {"0 0 12 14", "12 0 79 14", "91 0 9 14", "0 14 12 40", "12 14 79 40", "91 54 9 6"}},
      {"0.05 wide", {0, 0, 0.05, 60}, {}, false, {"empty", "empty", "empty", "empty", "empty", "empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameBed bed;
    CFrame* f = bed.frame("f", kBorders, c.r, c.corners);
    ASSERT_TRUE(f->isDrawable());
    EXPECT_EQ(f->piecesValid, c.valid);
    if (!c.valid) continue;
    const int32_t at[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 2}};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(FrameBed::piece(f, at[i][0], at[i][1]), c.pieces[i]) << i;
    EXPECT_EQ(FrameBed::piece(f, 3, 0), "empty");
  }
}

// A 40-pixel caption over a 200-pixel top edge at scale 1: two parts of
// 200 / 2 - 20 - 5 = 75, the right one 75 + 40 + 10 after the left.
TEST(CFrame, CaptionGap) {
  FrameBed bed;
  CFrame* f = bed.frame("f", {{"has-borders", "true"}, {"path-caption", ".cap"}}, {10, 5, 220, 60});
  CCaption* cap = bed.add<CCaption>("ui:caption", "cap", {{"title", "Group"}}, f);
  FrameBed::place(cap, {100, 0, 40, 12});
  ASSERT_TRUE(f->isDrawable());
  EXPECT_EQ(FrameBed::piece(f, 1, 0), "20 5 75 10");
  EXPECT_EQ(FrameBed::piece(f, 3, 0), "145 5 75 10");

  // The title changes: laid out again at the next paint, not before.
  test::setText(cap, "title", "");
  EXPECT_TRUE(f->layoutDirty);
  EXPECT_EQ(FrameBed::piece(f, 3, 0), "145 5 75 10");
  ASSERT_TRUE(f->isDrawable());
  EXPECT_EQ(FrameBed::piece(f, 1, 0), "20 5 200 10");
  EXPECT_EQ(FrameBed::piece(f, 3, 0), "empty");

  // A caption wider than the edge leaves no edge on either side.
  test::setText(cap, "title", "Long");
  FrameBed::place(cap, {0, 0, 250, 12});
  ASSERT_TRUE(f->isDrawable());
  EXPECT_EQ(FrameBed::piece(f, 1, 0), "empty");
  EXPECT_EQ(FrameBed::piece(f, 3, 0), "empty");
  // Nothing is drawn where the edge would be.
  ASSERT_TRUE(bed.paint({f}));
  EXPECT_EQ(bed.rgb(60, 7), "0,0,0");
  EXPECT_NE(bed.rgb(12, 7), "0,0,0");
}

TEST(CFrame, OptionsAreReadAtInit) {
  FrameBed bed;
  CFrame* flat = bed.frame("flat", {}, {0, 0, 50, 50});
  test::setText(flat, "has-borders", "true");
  EXPECT_FALSE(flat->isBorderMode());
  EXPECT_EQ(flat->layers.count, 2);
  CFrame* framed = bed.frame("framed", kBorders, {0, 0, 50, 50});
  EXPECT_EQ(framed->layers.count, 2 + CFrame::kPieces);
}

// Drawn over black at (0, 0, 60, 40) with 10-pixel corners: a corner, the
// top edge and the centre.
TEST(CFrame, ModesSnapshot) {
  struct Case {
    const char* what;
    test::Attributes attributes;
    bool corner, edge, centre;
  } cases[] = {
      {"borders and centre", kBorders, true, true, true},
      {"borders only", {{"has-borders", "true"}}, true, true, false},
      {"corners only, with the centre fill", {{"has-corners-only", "true"}, {"has-center", "true"}}, true, false, true},
      {"corners only", {{"has-corners-only", "true"}}, true, false, false},
      {"flat", {}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameBed bed;
    CFrame* f = bed.frame("f", c.attributes, {0, 0, 60, 40});
    ASSERT_TRUE(bed.paint({f}));
    EXPECT_EQ(bed.rgb(3, 3) != "0,0,0", c.corner);
    EXPECT_EQ(bed.rgb(30, 3) != "0,0,0", c.edge);
    EXPECT_EQ(bed.rgb(30, 20) != "0,0,0", c.centre);
    std::string name = std::string("CFrame_") + c.what;
    for (char& ch : name)
      if (ch == ' ' || ch == ',') ch = '_';
    test::writePngSnapshot(name, bed.bitmap.pixelAt(0, 0), 60, 40, bed.bitmap.getStride());
  }
}

// The centre tiled with image 8 (one dot every 3 pixels), not filled, and
// so not opaque; the tiles start at the centre's top-left.
TEST(CFrame, TexturedCentre) {
  FrameBed bed;
  CFrame* f = bed.frame("f", {{"has-borders", "true"}, {"has-center", "true"}, {"is-textured-background", "true"}},
                        {0, 0, 60, 40});
  ASSERT_TRUE(bed.paint({f}));
  EXPECT_EQ(f->getOpaqueCoverage({0, 0, 60, 40}), 0.0);
  std::string row;
  for (int32_t x = 10; x < 20; ++x) row += bed.rgb(x, 10) == "0,0,0" ? '.' : '#';
  EXPECT_EQ(row, "#..#..#..#");
  EXPECT_EQ(bed.rgb(10, 11), "0,0,0");
}

// The tiling phase of the horizontally tiled pieces moves by the offset
// times the UI scale, rounded half away from zero.
TEST(CFrame, TexturedOffset) {
  struct Case {
    const char* offset;
    double scale;
    int32_t shift;
  } cases[] = {{"3", 2, 6}, {"1", 1.5, 2}, {"-1", 1.5, -2}, {"0", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    FrameBed bed;
    bed.setScale(c.scale);
    CFrame* f = bed.frame("f", {{"has-borders", "true"}, {"is-textured-background", "true"},
                                {"textured-background-offset-x", c.offset}},
                          {0, 0, 100, 60});
    ASSERT_TRUE(f->isDrawable());
    const int32_t left = f->layers[f->pieceLayers[0]]->rect.w;
    for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(f->pieceOrigins[3 * 1 + b].x, left + c.shift) << b;
    // The part right of a caption starts at 0 without one.
    EXPECT_EQ(f->pieceOrigins[3 * 3 + 0].x, c.shift);
    EXPECT_EQ(f->pieceOrigins[0].x, 0);
  }
}

TEST(CFrame, OpaqueCoverage) {
  FrameBed bed;
  CFrame* flat = bed.frame("flat", {}, {0, 0, 50, 50});
  CFrame* framed = bed.frame("framed", kBorders, {0, 0, 50, 50});
  CFrame* open = bed.frame("open", {{"has-borders", "true"}}, {0, 0, 50, 50});
  const CBitmapRect any{0, 0, 10, 10};
  ASSERT_TRUE(flat->isDrawable() && framed->isDrawable() && open->isDrawable());
  EXPECT_EQ(flat->getOpaqueCoverage(any), 1.0);
  EXPECT_EQ(framed->getOpaqueCoverage(any), 1.0);
  EXPECT_EQ(open->getOpaqueCoverage(any), 0.0);
  CDynamicPalette* palette = bed.editor.find<CDynamicPalette>("ui.palette");
  ASSERT_NE(palette, nullptr);
  palette->findColor(CString("Panel"), 0.0)->opacity = 0.99;
  ASSERT_TRUE(flat->isDrawable() && framed->isDrawable());
  EXPECT_EQ(flat->getOpaqueCoverage(any), 0.0);
  EXPECT_EQ(framed->getOpaqueCoverage(any), 0.0);
  // A flat frame without a colour is not drawn at all.
  flat->imageSet = nullptr;
  EXPECT_FALSE(flat->isDrawable());
}

TEST(CFrame, SecondLayerColour) {
  FrameBed bed;
  CFrame* f = bed.frame("f", {{"second-layer-color", "PanelBorder"}}, {0, 0, 50, 50});
  const CStringArray& names = f->colors->getSlotNames();
  ASSERT_EQ(names.count, 2);
  EXPECT_EQ(test::text(*names[0]), "");
  EXPECT_EQ(test::text(*names[1]), "/PanelBorder");
}

} // namespace
} // namespace zel
