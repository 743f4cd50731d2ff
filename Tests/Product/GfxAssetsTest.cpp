// The built fonts and image sets, as the product embeds them: each loads
// from the resource table, the fonts carry their metrics and glyphs, and the
// pictures are written for review.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Support/AudioDataSet.h"
#include "Support/DataSetLoad.h"
#include "Support/GlyphLine.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {
namespace {

// Expected metrics of one font at scale 1. The values are all multiples of 1/8, which a double
// holds exactly, so the tests can compare them with plain equality.
struct FontRow {
  const char* file;
  double ascent, descent, third, height;
};

// Both the metrics test and the line snapshots walk this table. The snapshot test cuts the last
// four characters off each file name, so an entry needs an extension of that length.
const FontRow kFonts[] = {
    {"base.fnt", 14.5, 3.25, 3.0, 10.5},          {"base_b.fnt", 14.5, 3.25, 3.0, 10.5},
    {"compact.fnt", 13.75, 3.375, 2.375, 10.5},   {"compact-small.fnt", 9.875, 2.375, 1.75, 7.5},
    {"micro.fnt", 15.5, 2.25, 2.5, 11.5},         {"micro-sm2.fnt", 10.375, 2.125, 1.625, 8.0},
    {"small.fnt", 9.875, 2.375, 1.75, 7.5},       {"title.fnt", 16.625, 4.75, 3.5, 12.5},
};

std::string fontResource(const char* file) { return std::string("../../../Gfx/Fonts/") + file; }

// Loads any CDataSet, font or image set, by resource name and returns the message as text; callers
// take "" as success. The resource map has to be set up before the lookup, so this is done on each
// call.
std::string load(CDataSet& set, const std::string& name) {
  test::ensureResourceMap();
  return test::takeMessage(set.loadFromResource(CString(name.c_str())));
}

TEST(GfxAssets, FontsCarryTheirMetricsAndGlyphs) {
  for (const FontRow& row : kFonts) {
    SCOPED_TRACE(row.file);
    CFont font;
    // A failed load ends the whole test here, so the fonts after it in the table go unchecked in
    // that run.
    ASSERT_EQ(load(font, fontResource(row.file)), "");
    EXPECT_EQ(font.ascent, row.ascent);
    EXPECT_EQ(font.descent, row.descent);
    EXPECT_EQ(font.thirdMetric, row.third);
    EXPECT_EQ(font.height, row.height);

    // A capital H is twice the height at the stored scale, within a pixel
    // of anti-aliased edge.
    ASSERT_NE(font.getImage('H'), nullptr);
    const CImageLayer& h = *font.getImage('H')->layers[0];
    EXPECT_NEAR(h.height, 2.0 * row.height, 1.0);
    // yOffset counts downwards from the baseline, so a glyph standing on it has a negative one.
    // For base.fnt the height 10.5 gives 21 pixels, and both the H's height and its rise may lie
    // between 20 and 22.
    EXPECT_NEAR(-h.yOffset, 2.0 * row.height, 1.0);

    ASSERT_NE(font.getImage(164), nullptr); // the glyph of missing characters
    // Starting from 0 means glyphs that lie wholly below the baseline cannot affect the result.
    int32_t tallest = 0;
    for (int32_t c = 0x20; c <= 0xFF; ++c) {
      // 0x7F to 0x9F are control characters in Latin-1. The font must answer null for them instead
      // of handing out the glyph of missing characters.
      if (c > 0x7E && c < 0xA0) {
        EXPECT_EQ(font.getImage(c), nullptr) << c;
        continue;
      }
      const CImage* glyph = font.getImage(c);
      // These two checks must stop the test, not just record a failure, because the lines below
      // dereference the glyph and its only layer.
      ASSERT_NE(glyph, nullptr) << c;
      ASSERT_EQ(glyph->layers.count, 1) << c;
      const CImageLayer& layer = *glyph->layers[0];
      // The loop includes the space and the no-break space, so characters without ink must move
      // the pen as well.
      EXPECT_GT(layer.advance, 0.0) << c;
      // Glyphs are stored at twice the nominal size, which is why the table's metrics are doubled
      // wherever they are compared with pixels.
      EXPECT_EQ(layer.scale, 2.0) << c;
      EXPECT_EQ(layer.format, 1) << c;
      EXPECT_EQ(layer.coded, 0) << c;
      EXPECT_EQ(layer.colorSlot, 0) << c;
      // Keeps the highest rise above the baseline, in stored pixels. For compact.fnt the ascent
      // 13.75 doubles to 27.5 and rounds up to 28, so a yOffset of -28 still passes and -29 fails.
      tallest = std::max(tallest, -layer.yOffset);
    }
    // The outlines stay under the ascent; their pixels reach at most into
    // the row the ascent ends in.
    EXPECT_LE(tallest, std::ceil(2.0 * row.ascent));
    EXPECT_NE(font.getImage(0x2026), nullptr); // an extra
  }
}

TEST(GfxAssets, FontLinesSnapshot) {
  CShadeRamp ink, paper;
  ink.buildLinear(240, 236, 220);
  paper.buildLinear(40, 44, 52);
  const double scales[] = {1.0, 1.5, 2.0};
  for (const FontRow& row : kFonts) {
    SCOPED_TRACE(row.file);
    CFont font;
    ASSERT_EQ(load(font, fontResource(row.file)), "");
    // Height of a line at the largest scale plus a gap of 4: for base.fnt 17.75 * 2 = 35.5,
    // rounded up to 36, gives 40. The bitmap takes four of these, which leaves room for the three
    // lines and the top margin.
    const int32_t lineHeight = int32_t(std::ceil((row.ascent + row.descent) * 2.0)) + 4;
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(1100, lineHeight * 4, true), nullptr);
    bitmap.fillRect({0, 0, 1100, lineHeight * 4}, paper, 255, 1.0);
    int32_t top = 4;
    for (double scale : scales) {
      // Placing each baseline by the scaled ascent keeps tall glyphs below the previous line. For
      // base.fnt at scale 1, 14.5 rounds to 15 and the baseline is at 19; the next line then
      // starts at 4 + 18 + 4 = 26.
      const int32_t baseline = top + int32_t(std::lround(row.ascent * scale));
      const double end = test::drawGlyphLine(bitmap, font, test::latin1Line(), scale, 8, baseline, ink);
      // The line starts at x = 8, so an end beyond 100 shows that the glyphs did advance the pen.
      EXPECT_GT(end, 100.0);
      top += int32_t(std::ceil((row.ascent + row.descent) * scale)) + 4;
    }
    std::string name = std::string("GfxAssets_font_") + row.file;
    // Drops ".fnt", so base.fnt is written as GfxAssets_font_base.
    name.resize(name.size() - 4);
    // Only an empty result fails here; this test compares no pixels itself.
    EXPECT_NE(test::writePngSnapshot(name, bitmap.getPixels(), bitmap.getWidth(), bitmap.getHeight(), bitmap.getStride()),
              "");
  }
}

// The image sets with the ranges the editor draws from, each with the images
// it takes from it.
struct SetRow {
  const char* name;
  std::vector<std::pair<const char*, int32_t>> ranges; // range name, images at least
  // Either 0 or 9. Any other value than 0 also gives the set's sheet an extra row with the
  // assembled frame.
  int32_t frameImages;                                  // nine frame pieces from image 0 when 9
};

// Three tests walk this table. A name added here must exist both as an .is resource and as an
// object under "is." in the shared tree.
const SetRow kSets[] = {
    {"button", {{"Color", 1}, {"HR", 1}, {"IconCMD", 1}, {"IconLMB", 1}, {"GlyphClose", 1}, {"DynListCircle", 1}}, 9},
    {"buttonab", {}, 0},
    {"checkbox", {}, 0},
    {"colorpicker", {{"GradWhite", 1}, {"GradBlack", 1}, {"GradSelector", 1}}, 0},
    {"csurface", {{"HSlider", 6}}, 0},
    {"editbox", {}, 9},
    {"framedecor", {}, 9},
    {"framex1", {}, 9},
    {"framex2", {}, 9},
    {"groupcaption", {}, 9},
    {"knob4",
     {{"BG", 1}, {"Base", 10}, {"Indicator", 2}, {"LED", 2}, {"Color", 1}, {"ColorHover", 1}, {"Hairlines", 1},
      {"HairlineZero", 1}},
     0},
    {"knoblabels", {{"LabelBG", 1}}, 0},
    {"popup2", {}, 9},
    {"popup", {}, 9},
    {"scroller", {{"VBar", 5}, {"HBar", 5}}, 0},
    {"shadow", {}, 9},
    {"shadowhard", {}, 9},
    {"shadowknob", {}, 0},
    {"statusbar", {}, 9},
    {"texture", {}, 0},
    {"dravlin", {}, 0},
};

std::string setResource(const char* name) { return std::string("../../../Gfx/Imagesets/") + name + ".is"; }

TEST(GfxAssets, ImageSetsCarryTheirRangesAndRawLayers) {
  for (const SetRow& row : kSets) {
    SCOPED_TRACE(row.name);
    CImageSet set;
    ASSERT_EQ(load(set, setResource(row.name)), "");
    ASSERT_GT(set.images.count, 0);
    for (const auto& [name, count] : row.ranges) {
      SCOPED_TRACE(name);
      const auto* range = set.ranges.find(CString(name));
      ASSERT_NE(range, nullptr);
      // Both ends of a range are inclusive, hence the + 1: first 4 and last 9 make 6 images, just
      // enough for HSlider.
      EXPECT_GE(range->value.last - range->value.first + 1, count);
      for (int32_t n = range->value.first; n <= range->value.last; ++n) EXPECT_NE(set.getImage(n), nullptr) << n;
    }
    for (int32_t n = 0; n < row.frameImages; ++n) EXPECT_NE(set.getImage(n), nullptr) << n;
    for (const CImage* image : set.images) {
      // A set may have empty slots; only the ranges and frame pieces listed in the table must be
      // filled.
      if (!image) continue;
      for (const CImageLayer* layer : image->layers) {
        EXPECT_EQ(layer->scale, 2.0);
        EXPECT_EQ(layer->coded, 0);
        EXPECT_TRUE(layer->format == 2 || layer->format == 4) << layer->format;
        EXPECT_GE(layer->colorSlot, 0);
        // The sheet snapshot indexes its three ramps by colorSlot, so a larger slot would read
        // past that array.
        EXPECT_LE(layer->colorSlot, 2);
      }
    }
  }
}

// The A/B switch's picture is its frame alone: the button's labels draw the
// two letters over it, so nothing of the picture may show between them.
TEST(GfxAssets, ABSwitchPictureLeavesItsInsideToTheLabels) {
  CImageSet set;
  ASSERT_EQ(load(set, setResource("buttonab")), "");
  CShadeRamp ink, paper;
  ink.buildLinear(255, 255, 255);
  paper.buildLinear(0, 0, 0);
  for (const char* range : {"", "B"}) {
    SCOPED_TRACE(range);
    const CImage* image = set.getImage(set.findRange(CString(range)));
    ASSERT_NE(image, nullptr);
    CImageLayer& layer = *image->layers[0];
    CLinearBitmap bitmap;
    // Leaves a margin of 8 pixels on each side; the image is drawn at 8, 8 and read back with the
    // same shift.
    ASSERT_EQ(bitmap.resize(layer.width + 16, layer.height + 16, true), nullptr);
    bitmap.fillRect({0, 0, layer.width + 16, layer.height + 16}, paper, 255, 1.0);
    CImageBlit blit;
    prepareImageBlit(blit, *layer.getScaled(2.0), ink, false, 1.0);
    bitmap.blitImage(blit, 8, 8, {0, 0, layer.width + 16, layer.height + 16});
    int32_t frame = 0, inside = 0;
    for (int32_t y = 0; y < layer.height; ++y)
      for (int32_t x = 0; x < layer.width; ++x) {
        // White ink on black paper makes the first channel a measure of coverage; values below 16
        // count as not drawn.
        if (bitmap.pixelAt(x + 8, y + 8)[0] < 16) continue;
        // The frame's ring is 4 pixels wide at the image's own scale.
        const bool ring = x < 5 || y < 5 || x >= layer.width - 5 || y >= layer.height - 5;
        // The ring test allows 5 pixels, one more than the frame is wide, so a soft inner edge is
        // not counted as inside. In a layer 40 wide, columns 0 to 4 and 35 to 39 belong to the
        // ring.
        ++(ring ? frame : inside);
      }
    // Without this check a blank picture would pass the test for an empty inside.
    EXPECT_GT(frame, 0);
    EXPECT_EQ(inside, 0);
  }
}

// The product's start-up tree holds every font and image set, loaded.
TEST(GfxAssets, SharedDataLoadsEveryFontAndImageSet) {
  test::ProductSharedData data;
  const struct {
    const char* path;
    std::vector<int32_t> styles;
  } fonts[] = {{"font.base", {CFontObject::kRegular, CFontObject::kBold, CFontObject::kSuperscript}},
               {"font.micro", {CFontObject::kRegular}},
               {"font.micro-sm2", {CFontObject::kRegular}},
               {"font.small", {CFontObject::kRegular}},
               {"font.compact", {CFontObject::kRegular, CFontObject::kSuperscript}},
               {"font.title", {CFontObject::kRegular}}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.path);
    // The cast yields null for a missing object and for one of another class, so the one check
    // below covers both.
    auto* object = dynamic_cast<CFontObject*>(data.root()->findObject(CString(f.path)));
    ASSERT_NE(object, nullptr);
    for (int32_t style = 0; style < CFontObject::kStyleCount; ++style) {
      const bool declared = std::find(f.styles.begin(), f.styles.end(), style) != f.styles.end();
      // Checked in both directions: a style that is not listed must return null, not a substitute
      // font.
      EXPECT_EQ(object->getFont(style) != nullptr, declared) << style;
      if (declared) {
        EXPECT_NE(object->getFont(style)->getImage('H'), nullptr);
      }
    }
  }
  for (const SetRow& row : kSets) {
    SCOPED_TRACE(row.name);
    auto* object = dynamic_cast<CImageSetObject*>(data.root()->findObject(CString((std::string("is.") + row.name).c_str())));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->getImageSet(), nullptr);
    EXPECT_GT(object->getImageSet()->images.count, 0);
  }
  EXPECT_NE(findImageSetImage(CString("is.button"), CString("HR"), false), nullptr);
  // The same lookup must work with a bare name and with the "shared::" prefix.
  EXPECT_NE(findImageSetImage(CString("shared::is.scroller"), CString("HBar"), false), nullptr);
}

TEST(GfxAssets, ImageSetSheetsSnapshot) {
  CShadeRamp slots[3], paper;
  slots[0].buildLinear(200, 205, 215);
  slots[1].buildLinear(90, 170, 230);
  slots[2].buildLinear(240, 150, 60);
  paper.buildLinear(58, 62, 70);
  constexpr int32_t kCell = 136;
  constexpr int32_t kColumns = 10;
  for (const SetRow& row : kSets) {
    SCOPED_TRACE(row.name);
    CImageSet set;
    ASSERT_EQ(load(set, setResource(row.name)), "");
    // Rounds the image count up to full rows and adds one for the assembled frame. A frame set of
    // 23 images gets 3 + 1 rows, a sheet of 1360 x 544 pixels.
    const int32_t rows = (set.images.count + kColumns - 1) / kColumns + (row.frameImages ? 1 : 0);
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(kCell * kColumns, kCell * rows, true), nullptr);
    bitmap.fillRect({0, 0, kCell * kColumns, kCell * rows}, paper, 255, 1.0);
    const CImageLayer& head = *set.getImage(set.findRange(CString()))->layers[0];
    // Both offsets must be negative. An inline image that only rises above its baseline has just a
    // negative yOffset and is laid out from the top left.
    const bool centred = head.xOffset < 0 && head.yOffset < 0;
    for (int32_t n = 0; n < set.images.count; ++n) {
      const CImage* image = set.getImage(n);
      if (!image) continue;
      const int32_t cx = (n % kColumns) * kCell, cy = (n / kColumns) * kCell;
      // The clip is one pixel smaller than the cell on each side, so an oversized image is cut off
      // before it reaches its neighbours.
      const CBitmapRect clip{cx + 1, cy + 1, kCell - 2, kCell - 2};
      // Sets whose first image is centred on its drawing position (knobs,
      // markers) draw every image from the cell's centre; the others from
      // the top left, images above their baseline (inline images) lower.
      const CImageLayer& first = *image->layers[0];
      const int32_t x = centred ? cx + kCell / 2 : cx + 8;
      const int32_t y = centred ? cy + kCell / 2 : cy + 8 + (first.yOffset < 0 ? 40 : 0);
      // Layers are drawn in stored order, later ones over earlier ones, each with the ramp of its
      // own colour slot.
      for (CImageLayer* layer : image->layers) {
        CImageLayer* copy = layer->getScaled(2.0);
        ASSERT_NE(copy, nullptr);
        CImageBlit blit;
        prepareImageBlit(blit, *copy, slots[layer->colorSlot], false, 1.0);
        bitmap.blitImage(blit, x, y, clip);
      }
    }
    // Frame sets: the pieces put together as a frame of 240 x 100 pixels in
    // the last row, the edges and the centre tiled.
    if (row.frameImages) {
      const int32_t fx = 8, fy = (rows - 1) * kCell + 8, fw = 240, fh = 100;
      // A failed ASSERT inside the lambda leaves only the lambda, so the remaining pieces are
      // still drawn.
      auto piece = [&](int32_t n, int32_t x, int32_t y, int32_t w, int32_t h) {
        const CImage* image = set.getImage(n);
        ASSERT_NE(image, nullptr);
        const CImageLayer& l = *image->layers[0];
        const CBitmapRect area{x, y, w, h};
        // The first layer's size is the tile step, kept to at least 1 so that an empty layer
        // cannot loop forever. Tiles that overhang the area are cut by the clip.
        for (int32_t ty = y; ty < y + h; ty += std::max(1, l.height))
          for (int32_t tx = x; tx < x + w; tx += std::max(1, l.width))
            for (CImageLayer* layer : image->layers) {
              CImageBlit blit;
              prepareImageBlit(blit, *layer->getScaled(2.0), slots[layer->colorSlot], false, 1.0);
              bitmap.blitImage(blit, tx, ty, area);
            }
      };
      // Image 6 sets the corner size for the whole frame; the other corners and the edges are
      // clipped or tiled to fit it.
      const CImageLayer& corner = *set.getImage(6)->layers[0];
      const int32_t c = corner.width, r = corner.height;
      // The pieces run 6 3 7 along the top, 1 8 2 across the middle and 4 0 5 along the bottom.
      // With a corner of 12 x 12 the top edge is 240 - 24 = 216 wide and the centre 216 x 76.
      piece(6, fx, fy, c, r);
      piece(3, fx + c, fy, fw - 2 * c, r);
      piece(7, fx + fw - c, fy, c, r);
      piece(1, fx, fy + r, c, fh - 2 * r);
      piece(8, fx + c, fy + r, fw - 2 * c, fh - 2 * r);
      piece(2, fx + fw - c, fy + r, c, fh - 2 * r);
      piece(4, fx, fy + fh - r, c, r);
      piece(0, fx + c, fy + fh - r, fw - 2 * c, r);
      piece(5, fx + fw - c, fy + fh - r, c, r);
    }
    EXPECT_NE(test::writePngSnapshot(std::string("GfxAssets_set_") + row.name, bitmap.getPixels(), bitmap.getWidth(),
                                     bitmap.getHeight(), bitmap.getStride()),
              "");
  }
}

} // namespace
} // namespace zel
