// The built fonts and image sets, as the product embeds them: each loads
// from the resource table, the fonts carry their metrics and glyphs, and the
// pictures are written for review.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Support/DataSetLoad.h"
#include "Support/GlyphLine.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"

namespace zel {
namespace {

struct FontRow {
  const char* file;
  double ascent, descent, third, height;
};

const FontRow kFonts[] = {
    {"base.fnt", 14.5, 3.25, 3.0, 10.5},          {"base_b.fnt", 14.5, 3.25, 3.0, 10.5},
    {"compact.fnt", 13.75, 3.375, 2.375, 10.5},   {"compact-small.fnt", 9.875, 2.375, 1.75, 7.5},
    {"micro.fnt", 15.5, 2.25, 2.5, 11.5},         {"micro-sm2.fnt", 10.375, 2.125, 1.625, 8.0},
    {"small.fnt", 9.875, 2.375, 1.75, 7.5},       {"title.fnt", 16.625, 4.75, 3.5, 12.5},
};

std::string fontResource(const char* file) { return std::string("../../../Gfx/Fonts/") + file; }

std::string load(CDataSet& set, const std::string& name) {
  test::ensureResourceMap();
  return test::takeMessage(set.loadFromResource(CString(name.c_str())));
}

TEST(GfxAssets, FontsCarryTheirMetricsAndGlyphs) {
  for (const FontRow& row : kFonts) {
    SCOPED_TRACE(row.file);
    CFont font;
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
    EXPECT_NEAR(-h.yOffset, 2.0 * row.height, 1.0);

    ASSERT_NE(font.getImage(164), nullptr); // the glyph of missing characters
    int32_t tallest = 0;
    for (int32_t c = 0x20; c <= 0xFF; ++c) {
      if (c > 0x7E && c < 0xA0) {
        EXPECT_EQ(font.getImage(c), nullptr) << c;
        continue;
      }
      const CImage* glyph = font.getImage(c);
      ASSERT_NE(glyph, nullptr) << c;
      ASSERT_EQ(glyph->layers.count, 1) << c;
      const CImageLayer& layer = *glyph->layers[0];
      EXPECT_GT(layer.advance, 0.0) << c;
      EXPECT_EQ(layer.scale, 2.0) << c;
      EXPECT_EQ(layer.format, 1) << c;
      EXPECT_EQ(layer.coded, 0) << c;
      EXPECT_EQ(layer.colorSlot, 0) << c;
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
    const int32_t lineHeight = int32_t(std::ceil((row.ascent + row.descent) * 2.0)) + 4;
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(1100, lineHeight * 4, true), nullptr);
    bitmap.fillRect({0, 0, 1100, lineHeight * 4}, paper, 255, 1.0);
    int32_t top = 4;
    for (double scale : scales) {
      const int32_t baseline = top + int32_t(std::lround(row.ascent * scale));
      const double end = test::drawGlyphLine(bitmap, font, test::latin1Line(), scale, 8, baseline, ink);
      EXPECT_GT(end, 100.0);
      top += int32_t(std::ceil((row.ascent + row.descent) * scale)) + 4;
    }
    std::string name = std::string("GfxAssets_font_") + row.file;
    name.resize(name.size() - 4);
    EXPECT_NE(test::writePngSnapshot(name, bitmap.getPixels(), bitmap.getWidth(), bitmap.getHeight(), bitmap.getStride()),
              "");
  }
}

} // namespace
} // namespace zel
