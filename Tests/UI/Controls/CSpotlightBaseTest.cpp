// The spotlight: its geometry in units and percentages, the falloff table
// (full strength at the centre, about 0.105 at the radius, a floor beyond
// 1.764 radius) rebuilt only when the strength changes, the strength kept
// to 1, a radius that is 0 or not finite drawing nothing, and kept weights
// drawing what computed ones draw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Other/CShadeRamp.h"
#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "UI/Controls/CSpotlightBase.h"

namespace zel {
namespace {

struct SpotBed : test::ControlBed {
  SpotBed() : ControlBed(400, 300) {}
  CSpotlightBase* spot(test::Attributes attributes, const CViewAreaRect& r = {0, 0, 400, 300}) {
    test::Attributes all = {{"color", "Panel"}, {"brightness", "1.0"}};
    all.insert(all.end(), attributes.begin(), attributes.end());
    auto* s = add<CSpotlightBase>("ui:spotlight-base", ("s" + std::to_string(n++)).c_str(), all);
    place(s, r);
    return s;
  }
  int n = 0;
};

TEST(CSpotlightBase, Geometry) {
  struct Case {
    const char* what;
    test::Attributes attributes;
    CViewAreaRect r;
    double scale;
    double cx, cy, radius;
  } cases[] = {
      {"units at scale 2", {{"center-x", "30"}, {"center-y", "20"}, {"radius", "100"}}, {0, 0, 400, 300}, 2, 60, 40, 200},
      {"percentages", {{"center-x", "30%"}, {"center-y", "20%"}, {"radius", "50%"}}, {0, 0, 400, 300}, 1, 120, 60, 200},
      // Offsets in percent of the view's own left and top.
      {"offsets", {{"offset-x", "-75%"}, {"offset-y", "50%"}, {"radius", "10"}}, {100, 40, 200, 100}, 1, -75, 20, 10},
      // Centre percentages of the root view's size.
      {"window size", {{"center-x", "50%"}, {"use-window-size-center", "true"}}, {100, 40, 200, 100}, 1, 200, 0, 0},
      {"not numbers", {{"center-x", "left"}, {"radius", "x%"}}, {0, 0, 400, 300}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpotBed bed;
    bed.setScale(c.scale);
    CSpotlightBase* s = bed.spot(c.attributes, c.r);
    EXPECT_TRUE(s->isDrawable());
    EXPECT_EQ(s->centerX, c.cx);
    EXPECT_EQ(s->centerY, c.cy);
    EXPECT_EQ(s->radius, c.radius);
  }
}

// Drawn over white with the Panel colour: full strength at the centre, the
// weight at the radius about 0.105 of it, and beyond 1.764 radius the floor
// of 56 / 32768, which still takes one step off 255.
TEST(CSpotlightBase, Falloff) {
  SpotBed bed;
  CSpotlightBase* s = bed.spot({{"center-x", "200"}, {"center-y", "150"}, {"radius", "100"}});
  ASSERT_TRUE(bed.paint({s}, 255, 255, 255));
  EXPECT_EQ(s->table[0], 32768.0);
  EXPECT_NEAR(s->table[CSpotlightBase::kTableSize - 1], 56.35, 0.01);
  const double k = 1.5 * 1.5 * 100 / 7; // u at the radius
  const int32_t n = int32_t(k);
  const double atRadius = s->table[n] + (s->table[n + 1] - s->table[n]) * (k - n);
  EXPECT_NEAR(atRadius / 32768.0, std::exp(-1.5 * 1.5), 0.002);
  const uint8_t* light = s->color->shades + 4 * 255;
  const std::string lightText = std::to_string(light[0]) + "," + std::to_string(light[1]) + "," + std::to_string(light[2]);
  EXPECT_EQ(bed.rgb(200, 150), lightText);
  auto blend = [&](int32_t alpha) {
    std::string out;
    for (int i = 0; i < 3; ++i) out += (i ? "," : "") + std::to_string(255 + (((light[i] - 255) * alpha) >> 15));
    return out;
  };
  EXPECT_EQ(bed.rgb(300, 150), blend(int32_t(atRadius)));
  EXPECT_EQ(bed.rgb(200 + 177, 150), blend(56));
  EXPECT_EQ(bed.rgb(0, 0), blend(56));
}

TEST(CSpotlightBase, TableFollowsTheStrength) {
  SpotBed bed;
  CSpotlightBase* s = bed.spot({{"radius", "100"}});
  ASSERT_TRUE(s->isDrawable());
  s->table[50] = -1; // marks the table: a rebuild writes over it
  ASSERT_TRUE(s->isDrawable());
  EXPECT_EQ(s->table[50], -1);
  const_cast<CShadeRamp*>(s->color)->opacity = 0.5;
  ASSERT_TRUE(s->isDrawable());
  EXPECT_EQ(s->table[0], 16384.0);
  EXPECT_GT(s->table[50], 0);
}

// Brightness 2 asks for twice the full strength: kept to full, so the
// centre is the light's colour and nothing wraps.
TEST(CSpotlightBase, StrengthKeptToFull) {
  SpotBed bed;
  CSpotlightBase* s = bed.spot({{"brightness", "2"}, {"center-x", "200"}, {"center-y", "150"}, {"radius", "100"}});
  ASSERT_TRUE(bed.paint({s}, 0, 0, 0));
  EXPECT_EQ(s->table[0], 32768.0);
  const uint8_t* light = s->color->shades + 4 * 255;
  EXPECT_EQ(bed.rgb(200, 150), std::to_string(light[0]) + "," + std::to_string(light[1]) + "," + std::to_string(light[2]));
  // Outward the light only fades: no weight above full wraps a byte.
  for (int32_t x = 200; x < 399; ++x) EXPECT_GE(bed.bitmap.pixelAt(x, 150)[0], bed.bitmap.pixelAt(x + 1, 150)[0]) << x;
}

// The light drawn over a rectangle again (from kept weights), over another,
// and after the geometry and the strength changed, equals the light computed
// for that rectangle then.
TEST(CSpotlightBase, KeptWeightsDrawAsComputed) {
  SpotBed bed;
  CSpotlightBase* s = bed.spot({{"center-x", "150"}, {"center-y", "100"}, {"radius", "80"}});
  CLinearBitmap ground, expected;
  ASSERT_EQ(test::takeAllLines(ground.resize(400, 300, false)), "");
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      uint8_t* p = ground.pixelAt(x, y);
      p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(y * 3), p[2] = uint8_t(x ^ y), p[3] = uint8_t(x + y);
    }
  const struct Case {
    const char* what;
    std::function<void()> change;
    CBitmapRect rect;
  } cases[] = {
      {"first", [] {}, {100, 60, 74, 74}},
      {"again", [] {}, {100, 60, 74, 74}},
      {"another", [] {}, {10, 200, 52, 18}},
      {"moved", [&] { test::ControlBed::place(s, {20, 10, 400, 300}); }, {100, 60, 74, 74}},
      {"weaker", [&] { const_cast<CShadeRamp*>(s->color)->opacity = 0.4; }, {100, 60, 74, 74}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_TRUE(s->isDrawable());
    const uint8_t* light = s->color->shades + 4 * 255;
    expected.copyFrom(ground);
    s->drawPixels(expected, 0, 0, c.rect, s->viewLeft + s->centerX, s->viewTop + s->centerY, light);
    bed.bitmap.copyFrom(ground);
    bed.sector.drawRect = c.rect;
    s->paint(bed.sector);
    EXPECT_EQ(std::memcmp(bed.bitmap.getPixels(), expected.getPixels(), 400 * 300 * 4), 0);
  }
}

TEST(CSpotlightBase, RadiusNotDrawable) {
  for (const char* radius : {"0", "-5", "1e999", "0%"}) {
    SCOPED_TRACE(radius);
    SpotBed bed;
    CSpotlightBase* s = bed.spot({{"radius", radius}});
    ASSERT_TRUE(bed.paint({s}, 10, 20, 30));
    EXPECT_EQ(bed.rgb(0, 0), "10,20,30");
    EXPECT_EQ(bed.rgb(399, 299), "10,20,30");
  }
}

// Each row kernel (SSE2, AVX2 where the processor has it, and the one
// blendRow picks) against one pixel at a time, over widths with and without
// a remainder of the four- and eight-pixel steps and weights across their
// whole range (0 and 32768 among them).
TEST(CSpotlightBase, BlendRowEqualsThePlainLoop) {
  using Kernel = bool (*)(uint8_t*, const int32_t*, int32_t, const uint8_t*);
  const struct {
    const char* name;
    Kernel run;
  } kernels[] = {
      {"sse2",
       [](uint8_t* p, const int32_t* w, int32_t n, const uint8_t* l) {
         CSpotlightBase::blendRowSSE2(p, w, n, l);
         return true;
       }},
      {"avx2", [](uint8_t* p, const int32_t* w, int32_t n, const uint8_t* l) { return CSpotlightBase::blendRowAVX2(p, w, n, l); }},
      {"chosen",
       [](uint8_t* p, const int32_t* w, int32_t n, const uint8_t* l) {
         CSpotlightBase::blendRow(p, w, n, l);
         return true;
       }},
  };
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  bool noAVX2 = false;
  const uint8_t lights[][3] = {{255, 240, 200}, {0, 0, 0}, {17, 128, 255}};
  for (const auto& kernel : kernels)
    for (const auto& light : lights)
      for (const int32_t w : {0, 1, 3, 4, 5, 8, 11, 16, 23, 67, 256}) {
        SCOPED_TRACE(std::string(kernel.name) + " x " + std::to_string(w));
        std::vector<int32_t> weight(static_cast<size_t>(w));
        for (int32_t i = 0; i < w; ++i) {
          const uint32_t r = next();
          weight[size_t(i)] = i % 5 == 0 ? 32768 : i % 7 == 0 ? 0 : int32_t(r % 32769u);
        }
        std::vector<uint8_t> row(size_t(w) * 4 + 8), want;
        for (uint8_t& b : row) b = uint8_t(next());
        want = row;
        for (int32_t i = 0; i < w; ++i)
          for (int32_t k = 0; k < 3; ++k) {
            uint8_t& c = want[size_t(i) * 4 + k];
            c = uint8_t((c + (((light[k] - c) * weight[size_t(i)]) >> 15)) & 255);
          }
        if (!kernel.run(row.data(), weight.data(), w, light)) {
          noAVX2 = true;
          continue;
        }
        EXPECT_EQ(row, want);
      }
  if (noAVX2) GTEST_SKIP() << "the processor has no AVX2: only the SSE2 and chosen kernels were compared";
}

} // namespace
} // namespace zel
