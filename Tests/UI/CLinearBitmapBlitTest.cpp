// Image blits: layers coded from raw grids and drawn through every span
// writer, against a per-pixel reference that works on the raw grid, with
// clips that cut runs; then the edge cases of preparing and drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Core/RawBytes.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CShadeRamp.h"
#include "Support/BitmapReference.h"
#include "UI/CLinearBitmap.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::RefBitmap;

constexpr int32_t kMaxRun = CImageLayerData::kMaxRun;

// A raw grid of stretches of every alpha class: transparent, blended,
// opaque of one colour, opaque of varying colours, with a row of 100
// blended pixels (two-byte headers) and a fully transparent row.
std::vector<uint8_t> makeGrid(int32_t format, int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> raw(size_t(w) * h * format);
  const int32_t alphaAt = format == 1 ? 0 : format == 2 ? 1 : 3;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w;) {
      const int32_t kind = y == 1 ? 1 : y == 2 ? 0 : int32_t(rng() % 4);
      const int32_t len = y == 1 ? w : 1 + int32_t(rng() % 30);
      uint8_t colour[4];
      for (uint8_t& c : colour) c = uint8_t(rng());
      for (int32_t i = 0; i < len && x < w; ++i, ++x) {
        uint8_t* p = raw.data() + (size_t(y) * w + x) * format;
        for (int32_t c = 0; c < format; ++c) p[c] = kind == 2 ? colour[c] : uint8_t(rng());
        p[alphaAt] = kind == 0 ? uint8_t(rng() % 4) : kind == 1 ? uint8_t(4 + rng() % 250) : uint8_t(254 + rng() % 2);
      }
    }
  }
  return raw;
}

// Whether raw pixel x of the row lies in an opaque run all of whose pixels
// share the colour (a repeated run), by the coding rule.
std::vector<bool> repeatedPixels(const uint8_t* row, int32_t w, int32_t format) {
  const int32_t alphaAt = format == 1 ? 0 : format == 2 ? 1 : 3;
  auto opaque = [&](int32_t x) { return row[x * format + alphaAt] >= 254; };
  auto cls = [&](int32_t x) { uint8_t a = row[x * format + alphaAt]; return a <= 3 ? 0 : a <= 253 ? 1 : 2; };
  std::vector<bool> out(size_t(w), false);
  for (int32_t x = 0; x < w;) {
    int32_t end = x + 1;
    while (end < w && end - x < kMaxRun && cls(end) == cls(x)) ++end;
    if (opaque(x)) {
      bool same = true;
      for (int32_t i = x + 1; i < end; ++i)
        same &= format == 1 || std::memcmp(row + i * format, row + x * format, size_t(format == 4 ? 3 : 1)) == 0;
      for (int32_t i = x; i < end; ++i) out[size_t(i)] = same;
    }
    x = end;
  }
  return out;
}

uint8_t mixFloor(int32_t d, int32_t s, int64_t f, int shift) { return uint8_t(d + (((s - d) * f) >> shift)); }

// The blit drawn pixel by pixel from the raw grid.
void referenceBlit(RefBitmap& dst, const std::vector<uint8_t>& raw, int32_t format, int32_t w, int32_t h, int32_t left,
                   int32_t top, const CBitmapRect& clip, int32_t op, const uint8_t* shades) {
  const bool partial = op < 32640;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = raw.data() + size_t(y) * w * format;
    const std::vector<bool> repeated = repeatedPixels(row, w, format);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t bx = left + x, by = top + y;
      if (bx < clip.x || bx >= clip.x + clip.w || by < clip.y || by >= clip.y + clip.h) continue;
      const uint8_t* px = row + x * format;
      const uint8_t a = px[format == 1 ? 0 : format == 2 ? 1 : 3];
      if (a <= 3) continue;
      uint8_t s[4];
      if (format == 4) {
        s[0] = px[2], s[1] = px[1], s[2] = px[0], s[3] = a >= 254 ? 255 : a;
      } else {
        std::memcpy(s, shades + 4 * (format == 1 ? 255 : px[0]), 4);
      }
      uint8_t* d = dst.at(bx, by);
      auto rgbFloor = [&](int64_t f, int shift) {
        for (int c = 0; c < 3; ++c) d[c] = mixFloor(d[c], s[c], f, shift);
      };
      auto blendAll = [&](int32_t f) {
        for (int c = 0; c < 4; ++c) d[c] = test::refBlendByte(d[c], s[c], f);
      };
      if (a <= 253) {
        if (format == 4) blendAll(partial ? a * (op >> 8) : a * 128);
        else if (format == 2 && partial) blendAll(a * (op >> 8));
        else if (partial) rgbFloor(int64_t(a) * op, 23);
        else rgbFloor(a, 8);
      } else if (!partial) {
        std::memcpy(d, s, 4);
      } else if (format == 4 || (format == 2 && !repeated[size_t(x)])) {
        blendAll(op);
      } else {
        rgbFloor(op, 15);
      }
    }
  }
}

TEST(CLinearBitmapBlit, MatchesTheRawReference) {
  CShadeRamp ramp;
  ramp.build(200, 90, 30, 0.5, 1.0, 0.0);
  constexpr int32_t kW = 120, kH = 9, kBitmapW = 100, kBitmapH = 12;
  struct Place {
    int32_t x, y;
    CBitmapRect clip;
  };
  const Place places[] = {
      {2, 1, {0, 0, kBitmapW, kBitmapH}},   // right part cut by the bitmap
      {-37, 0, {0, 0, kBitmapW, kBitmapH}}, // left part outside: starts inside runs
      {0, 0, {13, 2, 41, 5}},               // clipped on every side
      {-5, -3, {1, 0, 7, 12}},              // a narrow column
      {-119, 4, {0, 0, 3, 3}},              // one column visible, outside the clip
  };
  for (int32_t format : {1, 2, 4}) {
    const std::vector<uint8_t> raw = makeGrid(format, kW, kH, uint32_t(format));
    CImageLayer layer;
    layer.setup(0, kW, kH, 3, 2, 0, 0, 0, format, 0, raw.data(), format * 8, 1.0, 0.0);
    ASSERT_TRUE(layer.encodePixels(raw.data(), format * 8));
    for (double opacity : {1.0, 0.61, 0.005}) {
      CImageBlit blit;
      prepareImageBlit(blit, layer, ramp, false, opacity);
      for (const Place& place : places) {
        CLinearBitmap bitmap;
        EXPECT_EQ(test::takeMessage(bitmap.resize(kBitmapW, kBitmapH, false)), "");
        std::mt19937 rng(7);
        for (int32_t i = 0; i < kBitmapW * kBitmapH * 4; ++i) bitmap.getPixels()[i] = uint8_t(rng());
        RefBitmap expected = test::refOf(bitmap);
        bitmap.blitImage(blit, place.x, place.y, place.clip);
        referenceBlit(expected, raw, format, kW, kH, place.x + 3, place.y + 2, place.clip, blit.opacity, ramp.shades);
        EXPECT_TRUE(test::sameBytes(bitmap, expected)) << "format " << format << " opacity " << opacity << " at " << place.x;
      }
    }
  }
}

// A coded layer of one row over a hand-made block.
void lend(CImageLayer& layer, int32_t format, int32_t width, const uint8_t* block, uint32_t size) {
  layer.width = width;
  layer.height = 1;
  layer.format = format;
  layer.coded = 1;
  layer.borrowed = block;
  layer.borrowedSize = size;
}

TEST(CLinearBitmapBlit, EdgeCases) {
  CShadeRamp ramp;
  ramp.buildLinear(255, 128, 0);
  std::vector<uint8_t> raw(4, 255);
  CImageLayer layer;
  layer.setup(0, 4, 1, 0, 0, 0, 0, 0, 1, 0, raw.data(), 8, 1.0, 0.0);
  ASSERT_TRUE(layer.encodePixels(raw.data(), 8));

  // Opacity thresholds and the ramp's opacity.
  struct Case {
    double opacity, rampOpacity;
    bool ignore;
    int32_t op;
    uint8_t partial;
  };
  for (const Case& c : {Case{0.0049, 1.0, false, 0, 0}, Case{0.005, 1.0, false, 164, 1}, Case{1.0, 0.99, false, 32440, 1},
                        Case{1.0, 0.99, true, 32768, 0}, Case{1.0, 0.004, false, 0, 0}, Case{double(NAN), 1.0, false, 0, 0}}) {
    ramp.opacity = c.rampOpacity;
    CImageBlit blit;
    blit.opacity = 5;
    prepareImageBlit(blit, layer, ramp, c.ignore, c.opacity);
    EXPECT_EQ(blit.opacity, c.op) << c.opacity << " " << c.rampOpacity;
    if (c.op) {
      EXPECT_EQ(blit.partial, c.partial);
    }
  }
  ramp.opacity = 1.0;

  // Empty layers give empty blits; an uncoded layer is never drawn.
  CImageLayer empty;
  CImageBlit blit;
  prepareImageBlit(blit, empty, ramp, false, 1.0);
  EXPECT_EQ(blit.opacity, 0);
  CImageLayer rawLayer;
  rawLayer.setup(0, 4, 1, 0, 0, 0, 0, 0, 1, 0, raw.data(), 8, 1.0, 0.0);
  prepareImageBlit(blit, rawLayer, ramp, false, 1.0);
  CLinearBitmap bitmap;
  EXPECT_EQ(test::takeMessage(bitmap.resize(4, 1, true)), "");
  bitmap.blitImage(blit, 0, 0, {0, 0, 4, 1});
  EXPECT_EQ(bitmap.getPixels()[0], 0);

  // A format 4 repeated run at full opacity writes 255 whatever it stores;
  // a format 1 blended run leaves the fourth byte, an opaque one sets it.
  const uint8_t block4[] = {1, 0, 6, 0, 0, 0, 0x13, 1, 2, 3, 77};
  CImageLayer coded4;
  lend(coded4, 4, 2, block4, sizeof block4);
  prepareImageBlit(blit, coded4, ramp, false, 1.0);
  bitmap.blitImage(blit, 0, 0, {0, 0, 4, 1});
  EXPECT_EQ(std::vector<uint8_t>(bitmap.getPixels(), bitmap.getPixels() + 12),
            (std::vector<uint8_t>{1, 2, 3, 255, 1, 2, 3, 255, 0, 0, 0, 0}));
  const uint8_t block1[] = {1, 0, 6, 0, 0, 0, 0x09, 128, 0x13};
  CImageLayer coded1;
  lend(coded1, 1, 3, block1, sizeof block1);
  ASSERT_TRUE(coded1.codedBlockValid(block1, sizeof block1));
  std::memset(bitmap.getPixels(), 0, 16);
  prepareImageBlit(blit, coded1, ramp, false, 1.0);
  bitmap.blitImage(blit, 1, 0, {0, 0, 4, 1});
  EXPECT_EQ(std::vector<uint8_t>(bitmap.getPixels(), bitmap.getPixels() + 16),
            (std::vector<uint8_t>{0, 0, 0, 0, 127, 64, 0, 0, 255, 128, 0, 255, 255, 128, 0, 255}));
}

} // namespace
} // namespace zel
