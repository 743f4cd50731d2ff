// Fonts: the stored form written and read back, the type code, and the
// malformed fonts refused with their errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

// A font of two glyphs ('A' and 'g'), a range and the given metrics.
void fillFont(CFont& font, double ascent = 14.5, double descent = 3.25, double third = 3.0, double height = 10.5) {
  for (int32_t code : {int32_t('A'), int32_t('g')}) {
    auto* image = new CImage;
    auto* layer = new CImageLayer;
    const uint8_t pixels[6] = {0, 128, 255, 64, 32, uint8_t(code)};
    layer->setup(0, 2, 3, 1, -12, 0, 0, 0, 1, -1, pixels, 8, 2.0, 7.25);
    layer->ownPixels.allocate(6);
    std::memcpy(layer->ownPixels.getData(), pixels, 6);
    image->layers.add(layer);
    font.setImage(code, image);
  }
  font.ranges.findOrInsert(CString("Letters"))->value = {65, 103};
  font.ascent = ascent;
  font.descent = descent;
  font.thirdMetric = third;
  font.height = height;
}

Bytes bytesOf(const CFont& font) {
  CWriteSeqBuffer out;
  EXPECT_EQ(font.write(out), nullptr);
  CByteBuffer flat;
  out.takeData(flat);
  return Bytes(flat.getData(), flat.getData() + flat.getSize());
}

std::string readInto(CFont& font, const Bytes& bytes) {
  CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
  return test::takeMessage(font.read(reader));
}

void putF64(Bytes& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }

TEST(CFont, RoundTripKeepsGlyphsRangesAndMetrics) {
  CFont font;
  fillFont(font);
  const Bytes bytes = bytesOf(font);
  ASSERT_GT(bytes.size(), 36u);
  EXPECT_EQ(bytes[0], 1);

  CFont back;
  ASSERT_EQ(readInto(back, bytes), "");
  EXPECT_EQ(back.ascent, 14.5);
  EXPECT_EQ(back.descent, 3.25);
  EXPECT_EQ(back.thirdMetric, 3.0);
  EXPECT_EQ(back.height, 10.5);
  EXPECT_EQ(back.images.count, int32_t('g') + 1);
  ASSERT_NE(back.getImage('A'), nullptr);
  ASSERT_NE(back.getImage('g'), nullptr);
  EXPECT_EQ(back.getImage('B'), nullptr);
  const CImageLayer& g = *back.getImage('g')->layers[0];
  EXPECT_EQ(g.advance, 7.25);
  EXPECT_EQ(g.yOffset, -12);
  EXPECT_EQ(g.pixelData()[5], uint8_t('g'));
  EXPECT_EQ(back.findRange(CString("Letters")), 65);
  EXPECT_EQ(bytesOf(back), bytes);
}

TEST(CFont, TypeCodeSpellsFont) {
  CFont font;
  EXPECT_EQ(font.getTypeCode(), 0x746E6F66u);
  uint32_t code = font.getTypeCode();
  EXPECT_EQ(std::memcmp(&code, "font", 4), 0);
  EXPECT_EQ(font.ascent + font.descent + font.thirdMetric + font.height, 0.0);
}

TEST(CFont, MalformedFontsAreRefused) {
  CFont good;
  fillFont(good);
  const Bytes bytes = bytesOf(good);
  const size_t metrics = bytes.size() - 32;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  struct Case {
    const char* name;
    Bytes data;
    const char* message; // the start of the first line
    double ascent;       // what the font holds afterwards
  };
  auto with = [&](size_t at, double v) {
    Bytes b = bytes;
    putF64(b, at, v);
    return b;
  };
  Bytes version2 = bytes;
  version2[0] = 2;
  const Case cases[] = {
      {"empty", {}, "Premature end", 0.0},
      {"version 2", version2, "Unsupported font version 2 (1 expected).", 0.0},
      {"end after the image set", Bytes(bytes.begin(), bytes.begin() + long(metrics)), "Premature end", 0.0},
      {"NaN descent", with(metrics + 8, nan), "Font descent nan is not a finite, non-negative number.", 14.5},
      {"infinite height", with(metrics + 24, inf), "Font height inf is not a finite, non-negative number.", 14.5},
      {"negative ascent", with(metrics, -1.0), "Font ascent -1 is not a finite, non-negative number.", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFont font;
    const std::string message = readInto(font, c.data);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_EQ(font.ascent, c.ascent);
  }
  // An end inside the height: the metrics read before it stay.
  CFont font;
  const std::string message = readInto(font, Bytes(bytes.begin(), bytes.end() - 4));
  EXPECT_EQ(message.rfind("Premature end", 0), 0u) << message;
  EXPECT_EQ(font.thirdMetric, 3.0);
  EXPECT_EQ(font.height, 0.0);
}

TEST(CFont, LoadsThroughTheDataSetLoader) {
  CFont font;
  fillFont(font);
  CByteBuffer stored;
  ASSERT_EQ(font.saveToMemory(stored), nullptr);
  CFont back;
  ASSERT_EQ(back.loadFromMemory(stored), nullptr);
  EXPECT_EQ(back.height, 10.5);
  EXPECT_NE(back.getImage('A'), nullptr);
}

} // namespace
} // namespace zel
