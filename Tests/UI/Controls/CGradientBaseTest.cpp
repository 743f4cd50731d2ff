// The gradient: multiplier mode scales the pixels under it row by row and
// clips at 255, colour mode fills solid between three colours, an opacity
// of 0 draws nothing, and rows beyond the view take the nearer edge's
// value instead of wrapping. The multiplier mode's row tables are kept
// between frames and made again when what they depend on changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Support/ControlBed.h"
#include "UI/Controls/CGradientBase.h"

namespace zel {
namespace {

struct GradientBed : test::ControlBed {
  GradientBed() : ControlBed(20, 140) {}
  // A gradient over rows 20 to 119 of a 20 x 140 bitmap, drawn over
  // (200, 250, 50) at draw opacity op; painted unless told not to.
  CGradientBase* gradient(test::Attributes attributes, double op, bool painted = true) {
    auto* g = add<CGradientBase>("ui:gradient-base", ("g" + std::to_string(n++)).c_str(), attributes);
    place(g, {0, 20, 20, 100});
    g->drawOpacity = g->effectiveDrawOpacity = op;
    if (painted) {
      EXPECT_TRUE(paint({g}, 200, 250, 50));
    }
    return g;
  }
  int n = 0;
};

TEST(CGradientBase, MultiplierMode) {
  struct Case {
    const char* what;
    test::Attributes attributes;
    double op;
    // Rows 0 (above the view: its top edge's value), 20 (top), 70 (t =
    // 0.5) and 130 (below the view: the bottom edge's).
    const char* rows[4];
  } cases[] = {
      {"multipliers 1.0", {{"mult-top", "1.0"}, {"mult-center", "1.0"}, {"mult-bottom", "1.0"}}, 0.66,
       {"200,250,50", "200,250,50", "200,250,50", "200,250,50"}},
      // f = 65536 + 0.2 x 0.66 x 65536, about 1.132: 226 and a clipped 255.
      {"1.2 at the bottom", {{"mult-top", "1.0"}, {"mult-center", "1.0"}, {"mult-bottom", "1.2"}}, 0.66,
       {"200,250,50", "200,250,50", "200,250,50", "226,255,56"}},
      {"0.9 at the top", {{"mult-top", "0.9"}, {"mult-center", "1.0"}, {"mult-bottom", "1.0"}}, 1.0,
       {"179,224,44", "179,224,44", "200,250,50", "200,250,50"}},
      // Absent multipliers read 0: every pixel scaled by 1 - opacity.
      {"absent multipliers", {}, 0.5, {"100,125,25", "100,125,25", "100,125,25", "100,125,25"}},
      // A negative factor is 0, not a wrapped byte.
      {"negative multiplier", {{"mult-top", "-1"}, {"mult-center", "1.0"}, {"mult-bottom", "1.0"}}, 1.0,
       {"0,0,0", "0,0,0", "200,250,50", "200,250,50"}},
      {"opacity 0", {{"mult-bottom", "1.2"}}, 0.0, {"200,250,50", "200,250,50", "200,250,50", "200,250,50"}},
      // An opacity above 1 raises the factor further.
      {"opacity 2", {{"mult-top", "1.1"}, {"mult-center", "1.0"}, {"mult-bottom", "1.0"}}, 2.0,
       {"239,255,59", "239,255,59", "200,250,50", "200,250,50"}},
      // A factor far beyond 128 saturates every byte instead of wrapping it.
      {"huge multiplier", {{"mult-top", "1000"}, {"mult-center", "1.0"}, {"mult-bottom", "1.0"}}, 1.0,
       {"255,255,255", "255,255,255", "200,250,50", "200,250,50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GradientBed bed;
    bed.gradient(c.attributes, c.op);
    const int32_t rows[4] = {0, 20, 70, 130};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bed.rgb(5, rows[i]), c.rows[i]) << "row " << rows[i];
  }
}

TEST(CGradientBase, ColourMode) {
  // Red, green, blue: pure green at t = 0.5, (128, 128, 0) at t = 0.25.
  const test::Attributes rgb = {{"is-rgb-mode", "true"},
                                {"color-top", std::to_string(0xff0000)},
                                {"color-center", std::to_string(0x00ff00)},
                                {"color-bottom", std::to_string(0x0000ff)}};
  GradientBed bed;
  bed.gradient(rgb, 0.3);
  EXPECT_EQ(bed.rgb(5, 20), "255,0,0");
  EXPECT_EQ(bed.rgb(5, 45), "128,128,0");
  EXPECT_EQ(bed.rgb(5, 70), "0,255,0");
  EXPECT_EQ(bed.rgb(5, 95), "0,128,128");
  // Beyond the view: the edges' colours.
  EXPECT_EQ(bed.rgb(5, 0), "255,0,0");
  EXPECT_EQ(bed.rgb(19, 139), "0,0,255");
  // Written solid, the fourth byte 255.
  EXPECT_EQ(bed.bitmap.pixelAt(5, 70)[3], 255);

  GradientBed none;
  none.gradient(rgb, 0.0);
  EXPECT_EQ(none.rgb(5, 70), "200,250,50");
}

// Each change a frame may bring, then a frame: the kept tables were made
// again (the picture equals a fresh gradient's in the same state); a frame
// without a change keeps them.
TEST(CGradientBase, KeptTablesFollowChanges) {
  const test::Attributes mults = {{"mult-top", "0.8"}, {"mult-center", "1.0"}, {"mult-bottom", "1.3"}};
  struct Case {
    const char* what;
    std::function<void(CGradientBase*)> change;
  } cases[] = {
      {"moved", [](CGradientBase* g) { test::ControlBed::place(g, {0, 31, 20, 100}); }},
      {"resized (size or scale)", [](CGradientBase* g) { test::ControlBed::place(g, {0, 20, 20, 57}); }},
      {"opacity", [](CGradientBase* g) { g->drawOpacity = g->effectiveDrawOpacity = 0.4; }},
      {"multipliers (style)", [](CGradientBase* g) { g->multBottom = 1.1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GradientBed kept;
    CGradientBase* g = kept.gradient(mults, 0.7);
    EXPECT_FALSE(g->updateRowTables()) << "kept after a frame without a change";
    c.change(g);
    ASSERT_TRUE(kept.paint({g}, 200, 250, 50));
    EXPECT_FALSE(g->updateRowTables());

    GradientBed fresh;
    CGradientBase* f = fresh.gradient(mults, 0.7, false);
    c.change(f);
    ASSERT_TRUE(fresh.paint({f}, 200, 250, 50));
    const size_t bytes = size_t(kept.bitmap.getWidth()) * kept.bitmap.getHeight() * 4;
    EXPECT_EQ(std::memcmp(kept.bitmap.pixelAt(0, 0), fresh.bitmap.pixelAt(0, 0), bytes), 0);
    EXPECT_NE(kept.rgb(5, 25), "200,250,50") << "the gradient drew";
  }
}

// Each row kernel (SSE2, AVX2 where the processor has it, and the one
// scaleRow picks) against a table of byte products looked up a pixel at a
// time, over widths with and without a remainder of the four- and
// eight-pixel steps, random pixels and factors from 0 to the largest
// (darkening, clipping at 255).
TEST(CGradientBase, ScaleRowEqualsThePlainLoop) {
  const struct {
    const char* name;
    bool (*run)(uint8_t*, int32_t, int32_t);
  } kernels[] = {
      {"sse2",
       [](uint8_t* p, int32_t w, int32_t f) {
         CGradientBase::scaleRowSSE2(p, w, f);
         return true;
       }},
      {"avx2", [](uint8_t* p, int32_t w, int32_t f) { return CGradientBase::scaleRowAVX2(p, w, f); }},
      {"chosen",
       [](uint8_t* p, int32_t w, int32_t f) {
         CGradientBase::scaleRow(p, w, f);
         return true;
       }},
  };
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return uint8_t(seed >> 24);
  };
  bool noAVX2 = false;
  const int32_t factors[] = {0, 1, 30000, 58982, 65535, 65537, 78643, 131072, 1 << 20, (1 << 24) - 1, 1 << 24};
  for (const auto& kernel : kernels)
    for (const int32_t f : factors)
      for (const int32_t w : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 243}) {
        SCOPED_TRACE(std::string(kernel.name) + " " + std::to_string(f) + " x " + std::to_string(w));
        uint8_t table[256];
        for (uint32_t c = 0; c < 256; ++c) table[c] = uint8_t(std::min(255u, (c * uint32_t(f)) >> 16));
        std::vector<uint8_t> row(size_t(w) * 4 + 8), want;
        for (uint8_t& b : row) b = next();
        want = row;
        for (int32_t i = 0; i < w; ++i)
          for (int32_t k = 0; k < 3; ++k) want[size_t(i) * 4 + k] = table[want[size_t(i) * 4 + k]];
        if (!kernel.run(row.data(), w, f)) {
          noAVX2 = true;
          continue;
        }
        EXPECT_EQ(row, want); // the bytes past the row untouched too
      }
  if (noAVX2) GTEST_SKIP() << "the processor has no AVX2: only the SSE2 and chosen kernels were compared";
}

} // namespace
} // namespace zel
