// The software bitmap: its edge cases from one table, then every operation
// against the plain per-byte reference, byte for byte, over a table of sizes
// and seeded random rectangles, pixels and opacities near the thresholds, on
// both kernel sets.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Other/CShadeRamp.h"
#include "Support/BitmapReference.h"
#include "Support/PngSnapshot.h"
#include "UI/CLinearBitmap.h"
#include "UI/LinearBitmapKernels.h"
#include "Support/BitmapPixels.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::RefBitmap;
using Bytes = std::vector<uint8_t>;

// A bitmap of the size with every pixel set to the 4 bytes.
void fillWith(CLinearBitmap& bitmap, int32_t w, int32_t h, Bytes pixel) {
  EXPECT_EQ(test::takeMessage(bitmap.resize(w, h, false)), "");
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) std::memcpy(bitmap.pixelAt(x, y), pixel.data(), 4);
}

using test::pixel;

// The sizes and the pointer, then every byte.
Bytes shape(const CLinearBitmap& b) {
  return {uint8_t(b.getWidth()), uint8_t(b.getHeight()), uint8_t(b.getStride()), uint8_t(b.getPixels() != nullptr)};
}

CShadeRamp greyRamp() {
  CShadeRamp ramp;
  ramp.buildLinear(255, 255, 255);
  return ramp;
}

TEST(CLinearBitmap, EdgeCases) {
  const CShadeRamp white = greyRamp();
  // A white fill over black (0, 0, 0, 0) at op; the first pixel.
  auto fillAt = [&](int32_t op) {
    CLinearBitmap b;
    fillWith(b, 3, 2, {0, 0, 0, 0});
    b.fillRect({0, 0, 3, 2}, white, 255, op / 32768.0);
    return pixel(b, 2, 1);
  };
  struct SCase {
    const char* name;
    std::function<Bytes()> run;
    Bytes want;
  } const cases[] = {
      {"fill op 128 draws nothing", [&] { return fillAt(128); }, {0, 0, 0, 0}},
      {"fill op 129 blends", [&] { return fillAt(129); }, {1, 1, 1, 1}},
      {"fill op 32639 blends to 254", [&] { return fillAt(32639); }, {254, 254, 254, 254}},
      {"fill op 32640 writes the colour", [&] { return fillAt(32640); }, {255, 255, 255, 255}},
      {"fill opacity rounds half away from zero", [&] {
         CLinearBitmap b;
         fillWith(b, 1, 1, {0, 0, 0, 0});
         b.fillRect({0, 0, 1, 1}, white, 255, 128.5 / 32768); // op 129
         return pixel(b, 0, 0);
       }, {1, 1, 1, 1}},
      {"fill shade index 256 is white", [&] {
         CShadeRamp dark;
         dark.buildLinear(10, 20, 30);
         CLinearBitmap b;
         fillWith(b, 2, 2, {0, 0, 0, 0});
         b.fillRect({1, 1, 1, 1}, dark, 256, 1.0);
         Bytes r = pixel(b, 1, 1);
         b.fillRect({0, 0, 1, 1}, dark, 255, 1.0);
         Bytes d = pixel(b, 0, 0);
         r.insert(r.end(), d.begin(), d.end());
         return r;
       }, {255, 255, 255, 255, 10, 20, 30, 255}},
      {"fill from a ramp without shades is white", [&] {
         CShadeRamp none;
         CLinearBitmap b;
         fillWith(b, 1, 1, {0, 0, 0, 0});
         b.fillRect({0, 0, 1, 1}, none, 3, 1.0);
         return pixel(b, 0, 0);
       }, {255, 255, 255, 255}},
      {"ramp opacity 0.5 at opacity 1 is op 16384", [&] {
         CShadeRamp half = greyRamp();
         half.opacity = 0.5;
         CLinearBitmap b;
         fillWith(b, 1, 1, {0, 0, 0, 0});
         b.fillRect({0, 0, 1, 1}, half, 255, 1.0);
         return pixel(b, 0, 0);
       }, {128, 128, 128, 128}},
      {"resize to the same size keeps the pixels", [&] {
         CLinearBitmap b;
         fillWith(b, 5, 3, {7, 8, 9, 10});
         const uint8_t* before = b.getPixels();
         EXPECT_EQ(test::takeMessage(b.resize(5, 3, true)), "");
         Bytes r = pixel(b, 4, 2);
         r.push_back(b.getPixels() == before);
         return r;
       }, {7, 8, 9, 10, 1}},
      {"resize with clear zeroes", [&] {
         CLinearBitmap b;
         fillWith(b, 5, 3, {7, 8, 9, 10});
         EXPECT_EQ(test::takeMessage(b.resize(6, 3, true)), "");
         return pixel(b, 5, 2);
       }, {0, 0, 0, 0}},
      {"resize to 0 x 10 empties", [&] {
         CLinearBitmap b;
         fillWith(b, 5, 3, {1, 1, 1, 1});
         EXPECT_EQ(test::takeMessage(b.resize(0, 10, false)), "");
         return shape(b);
       }, {0, 0, 0, 0}},
      {"resize to a negative size empties", [&] {
         Bytes r;
         for (auto [w, h] : {std::pair{-3, -4}, {-3, 5}, {5, -1}}) {
           CLinearBitmap b;
           fillWith(b, 5, 3, {1, 1, 1, 1});
           EXPECT_EQ(b.resize(w, h, true), nullptr);
           const Bytes s = shape(b);
           r.insert(r.end(), s.begin(), s.end());
         }
         return r;
       }, Bytes(12, 0)},
      {"resize beyond 2^31 bytes empties", [&] {
         CLinearBitmap b;
         fillWith(b, 5, 3, {1, 1, 1, 1});
         EXPECT_EQ(test::takeMessage(b.resize(65536, 8192, false)), "");
         return shape(b);
       }, {0, 0, 0, 0}},
      {"copyRect into another size takes the source's size", [&] {
         CLinearBitmap src, dst;
         fillWith(src, 4, 3, {5, 6, 7, 8});
         fillWith(dst, 9, 9, {0, 0, 0, 0});
         dst.copyRect(src, {1, 1, 2, 2});
         Bytes r = shape(dst);
         const Bytes p = pixel(dst, 2, 2);
         r.insert(r.end(), p.begin(), p.end());
         return r;
       }, {4, 3, 16, 1, 5, 6, 7, 8}},
      {"copyFrom an empty bitmap empties", [&] {
         CLinearBitmap src, dst;
         fillWith(dst, 9, 9, {0, 0, 0, 0});
         dst.copyFrom(src);
         return shape(dst);
       }, {0, 0, 0, 0}},
      {"shifted copy half off the left", [&] {
         CLinearBitmap src, dst;
         EXPECT_EQ(test::takeMessage(src.resize(4, 1, false)), "");
         for (int x = 0; x < 4; ++x) std::memset(src.pixelAt(x, 0), 10 + x, 4);
         fillWith(dst, 4, 1, {0, 0, 0, 0});
         dst.copyRectShifted(src, -2, 0, {0, 0, 4, 1});
         Bytes r;
         for (int x = 0; x < 4; ++x) r.push_back(dst.pixelAt(x, 0)[0]);
         return r;
       }, {12, 13, 0, 0}},
      {"shifted copy wholly outside does nothing", [&] {
         CLinearBitmap src, dst;
         fillWith(src, 4, 4, {9, 9, 9, 9});
         fillWith(dst, 4, 4, {0, 0, 0, 0});
         dst.copyRectShifted(src, 4, 0, {0, 0, 4, 4});
         dst.copyRectShifted(src, 0, -4, {0, 0, 4, 4});
         dst.copyRectShifted(src, INT32_MAX, INT32_MIN, {0, 0, 4, 4});
         return pixel(dst, 3, 3);
       }, {0, 0, 0, 0}},
      {"xor twice restores", [&] {
         CLinearBitmap b;
         fillWith(b, 3, 3, {1, 2, 3, 4});
         b.xorRect({0, 0, 3, 3}, 255, 255, 255, 64);
         b.xorRect({0, 0, 3, 3}, 255, 255, 255, 64);
         return pixel(b, 1, 1);
       }, {1, 2, 3, 4}},
      {"xor of white with the view layer's values", [&] {
         CLinearBitmap b;
         fillWith(b, 3, 3, {255, 255, 255, 255});
         b.xorRect({0, 0, 3, 3}, 255, 255, 255, 64);
         return pixel(b, 2, 2);
       }, {0, 0, 191, 0}},
      {"brighten 239 and 240", [&] {
         CLinearBitmap b;
         fillWith(b, 1, 1, {239, 240, 0, 255});
         b.brighten();
         return pixel(b, 0, 0);
       }, {255, 240, 16, 255}},
      {"hline of one pixel, and none backwards", [&] {
         CLinearBitmap b;
         fillWith(b, 3, 1, {0, 0, 0, 0});
         b.drawHLine(1, 1, 0, 9, 8, 7, 32768);
         b.drawHLine(2, 1, 0, 9, 8, 7, 32768);
         b.drawVLine(0, 1, 0, 9, 8, 7, 32768);
         Bytes r;
         for (int x = 0; x < 3; ++x) r.push_back(b.pixelAt(x, 0)[0]);
         return r;
       }, {0, 9, 0}},
      {"lines blend below 129 too, and take the low bytes", [&] {
         CLinearBitmap b;
         fillWith(b, 1, 2, {0, 0, 0, 0});
         b.drawHLine(0, 0, 0, 0x1FF, 0, 0, 128);
         b.drawVLine(0, 1, 1, 255, 255, 255, 16384);
         Bytes r = pixel(b, 0, 0);
         const Bytes p = pixel(b, 0, 1);
         r.insert(r.end(), p.begin(), p.end());
         return r;
       }, {1, 0, 0, 1, 128, 128, 128, 128}},
      {"blend of differing sizes does nothing", [&] {
         CLinearBitmap src, dst;
         fillWith(src, 2, 2, {255, 255, 255, 255});
         fillWith(dst, 2, 3, {0, 0, 0, 0});
         dst.blend(src, 0.5);
         dst.blendRect(src, {0, 0, 1, 1}, 0.5);
         return pixel(dst, 0, 0);
       }, {0, 0, 0, 0}},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.run(), c.want) << c.name;
}

// One kernel set for all bitmaps, restored afterwards.
class CLinearBitmapKernelTest : public testing::TestWithParam<const CLinearBitmapKernels*> {
protected:
  void SetUp() override {
    if (!useLinearBitmapKernels(*GetParam())) GTEST_SKIP() << GetParam()->name << " is not available here";
  }
  void TearDown() override { useLinearBitmapKernels(saved); }
  const CLinearBitmapKernels& saved = linearBitmapKernels();
};

// Ops around the thresholds and the rounding, and anywhere between.
double randomOpacity(std::mt19937& rng) {
  static const int32_t kOps[] = {0, 127, 128, 129, 130, 255, 256, 16383, 16384, 16385, 32511, 32639, 32640, 32641, 32767, 32768};
  const uint32_t pick = rng() % 24;
  if (pick < std::size(kOps)) return kOps[pick] / 32768.0;
  if (pick < 20) return (kOps[rng() % std::size(kOps)] + 0.5) / 32768.0; // a rounding half
  return double(rng() % 32769) / 32768.0 + (rng() % 1000) * 1e-9;
}

CBitmapRect randomRect(std::mt19937& rng, int32_t w, int32_t h) {
  CBitmapRect r;
  r.x = int32_t(rng() % uint32_t(w));
  r.y = int32_t(rng() % uint32_t(h));
  r.w = int32_t(rng() % uint32_t(w - r.x + 1));
  r.h = int32_t(rng() % uint32_t(h - r.y + 1));
  return r;
}

void randomPixels(std::mt19937& rng, CLinearBitmap& b, int32_t w, int32_t h) {
  EXPECT_EQ(test::takeMessage(b.resize(w, h, false)), "");
  // Mostly extremes and their neighbours, where rounding and clamping bite.
  static const uint8_t kBytes[] = {0, 1, 2, 127, 128, 129, 238, 239, 240, 241, 254, 255};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < w * 4; ++i)
      b.pixelAt(0, y)[i] = rng() % 3 ? kBytes[rng() % std::size(kBytes)] : uint8_t(rng());
}

std::string where(const char* op, int32_t w, int32_t h, int round, const CBitmapRect& r) {
  return std::string(op) + " on " + std::to_string(w) + "x" + std::to_string(h) + ", round " + std::to_string(round) +
         ", rect " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

TEST_P(CLinearBitmapKernelTest, MatchesTheReference) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 1}, {7, 5}, {61, 37}, {512, 3}};
  std::mt19937 rng(42);
  CShadeRamp ramp;
  ramp.build(230, 121, 51, 0.5, 1.0, 0.0);
  for (auto [w, h] : sizes) {
    for (int round = 0; round < 90; ++round) {
      CLinearBitmap dst, src;
      randomPixels(rng, dst, w, h);
      randomPixels(rng, src, w, h);
      RefBitmap want = test::refOf(dst);
      const RefBitmap source = test::refOf(src);
      const CBitmapRect r = round == 0 ? CBitmapRect{0, 0, w, h} : randomRect(rng, w, h);
      const double opacity = randomOpacity(rng);
      const char* name = "";
      switch (round % 9) {
      case 0: {
        name = "fillRect";
        ramp.opacity = rng() % 2 ? 1.0 : randomOpacity(rng);
        const uint32_t index = rng() % 5 ? rng() % 256 : 256 + rng() % 3;
        dst.fillRect(r, ramp, index, opacity);
        test::refFillRect(want, r, ramp, index, opacity);
        break;
      }
      case 1:
        name = "blendRect";
        dst.blendRect(src, r, opacity);
        test::refBlendRect(want, source, r, opacity);
        break;
      case 2:
        name = "blend";
        dst.blend(src, opacity);
        test::refBlend(want, source, opacity);
        break;
      case 3:
        name = "copyRect";
        dst.copyRect(src, r);
        test::refCopyRect(want, source, r);
        break;
      case 4: {
        name = "copyRectShifted";
        const int32_t dx = int32_t(rng() % uint32_t(2 * w + 1)) - w, dy = int32_t(rng() % uint32_t(2 * h + 1)) - h;
        dst.copyRectShifted(src, dx, dy, r);
        test::refCopyRectShifted(want, source, dx, dy, r);
        break;
      }
      case 5: {
        name = "xorRect";
        const uint32_t v = rng();
        dst.xorRect(r, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24));
        test::refXorRect(want, r, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24));
        break;
      }
      case 6:
        name = "brighten";
        dst.brighten();
        test::refBrighten(want);
        break;
      case 7: {
        name = "drawHLine";
        const int32_t op = test::refOpacity(opacity) - int32_t(rng() % 2) * 40000;
        const uint32_t c = rng();
        dst.drawHLine(r.x, r.x + r.w - 1, r.y % h, c, c >> 8, c >> 16, op);
        test::refDrawHLine(want, r.x, r.x + r.w - 1, r.y % h, c & 255, (c >> 8) & 255, (c >> 16) & 255, op);
        break;
      }
      default: {
        name = "drawVLine";
        const int32_t op = test::refOpacity(opacity) + int32_t(rng() % 2) * 40000;
        const uint32_t c = rng();
        dst.drawVLine(r.x % w, r.y, r.y + r.h - 1, c, c >> 8, c >> 16, op);
        test::refDrawVLine(want, r.x % w, r.y, r.y + r.h - 1, c & 255, (c >> 8) & 255, (c >> 16) & 255, op);
        break;
      }
      }
      ASSERT_TRUE(test::sameBytes(dst, want)) << where(name, w, h, round, r) << ", opacity " << opacity * 32768;
    }
  }
}

// Every byte pair and op of a blend row, long enough for the wide loops.
TEST_P(CLinearBitmapKernelTest, EveryBytePair) {
  CLinearBitmap dst, src;
  EXPECT_EQ(test::takeMessage(dst.resize(256, 256, false)), "");
  EXPECT_EQ(test::takeMessage(src.resize(256, 256, false)), "");
  for (int d = 0; d < 256; ++d)
    for (int s = 0; s < 256; ++s) {
      std::memset(dst.pixelAt(s, d), d, 4);
      std::memset(src.pixelAt(s, d), s, 4);
    }
  const RefBitmap base = test::refOf(dst), source = test::refOf(src);
  for (int32_t op : {129, 1000, 16383, 16384, 25000, 32639}) {
    CLinearBitmap b;
    b.copyFrom(dst);
    RefBitmap want = base;
    b.blend(src, op / 32768.0);
    test::refBlend(want, source, op / 32768.0);
    ASSERT_TRUE(test::sameBytes(b, want)) << "op " << op;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CLinearBitmapKernelTest,
                         testing::Values(&g_linearBitmapKernelsSSSE3, &g_linearBitmapKernelsSSE2),
                         [](const testing::TestParamInfo<const CLinearBitmapKernels*>& info) {
                           return std::string(info.param->name);
                         });

TEST(CLinearBitmap, ShiftedCopyWithinOneBitmap) {
  // Moving a block down and right over itself: rows and columns overlap.
  for (auto [dx, dy] : {std::pair{3, 2}, {-3, -2}, {2, 0}, {0, -1}}) {
    CLinearBitmap b;
    std::mt19937 rng(dx * 10 + dy);
    randomPixels(rng, b, 16, 12);
    RefBitmap want = test::refOf(b);
    const RefBitmap before = want;
    b.copyRectShifted(b, dx, dy, {2, 2, 10, 8});
    test::refCopyRectShifted(want, before, dx, dy, {2, 2, 10, 8});
    EXPECT_TRUE(test::sameBytes(b, want)) << dx << "," << dy;
  }
}

// A picture of every operation for review: shade ramps at fill opacities,
// a blended layer, lines, an inverted area and a brightened copy.
TEST(CLinearBitmap, OperationsSnapshot) {
  CLinearBitmap b;
  EXPECT_EQ(test::takeMessage(b.resize(256, 160, true)), "");
  CShadeRamp warm, cool;
  warm.build(230, 121, 51, 0.5, 1.0, 0.0);
  cool.build(40, 120, 220, 0.3, 1.0, 0.0);
  for (int i = 0; i < 64; ++i) {
    b.fillRect({i * 4, 0, 4, 40}, warm, uint32_t(i * 4 + 3), 1.0);
    b.fillRect({i * 4, 40, 4, 40}, cool, uint32_t(i * 4 + 3), 1.0);
  }
  CLinearBitmap layer;
  EXPECT_EQ(test::takeMessage(layer.resize(256, 160, true)), "");
  layer.fillRect({0, 0, 256, 160}, cool, 200, 1.0);
  for (int i = 0; i < 8; ++i) b.blendRect(layer, {i * 32, 80, 32, 40}, (i + 1) / 8.0);
  for (int i = 0; i < 16; ++i) {
    b.drawHLine(4, 250, 124 + i * 2, 255, 255, 255, (i + 1) * 2048);
    b.drawVLine(4 + i * 16, 120, 158, 255, 220, 0, 32768);
  }
  b.xorRect({192, 10, 48, 60}, 255, 255, 255, 64);
  CLinearBitmap bright;
  bright.copyFrom(b);
  bright.brighten();
  b.copyRectShifted(bright, 128, 0, {0, 120, 128, 40});
  EXPECT_FALSE(test::writePngSnapshot("CLinearBitmap_operations", b.getPixels(), b.getWidth(), b.getHeight(),
                                      b.getStride())
                   .empty());
  // Pinned values: the warm ramp's top shade, and a shade in the inverted area.
  EXPECT_EQ(pixel(b, 255, 0), (Bytes{230, 121, 51, 255}));
  const uint8_t* shade = warm.shades + 4 * 203;
  EXPECT_EQ(pixel(b, 200, 30), (Bytes{uint8_t(shade[0] ^ 255), uint8_t(shade[1] ^ 255), uint8_t(shade[2] ^ 64), 0}));
}

} // namespace
} // namespace zel
