// The resampler against a plain double-precision per-tap reference of the
// same tabulated Lanczos filter, then its edge cases from one table.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "Other/CImageResampler.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomImage(int32_t w, int32_t h, int32_t ch, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size_t(w) * h * ch);
  // Blocks of flat colour with hard edges, where ringing is largest.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < ch; ++c)
        b[(size_t(y) * w + x) * ch + c] = ((x / 5 + y / 3 + c) % 3 == 0) ? uint8_t(rng() % 256) : uint8_t(255 * ((x / 7 + y / 4) % 2));
  return b;
}

// Weights of one destination pixel at source position p, phases rounded to
// 1/1000 as the table does, in doubles.
struct Taps {
  int64_t first;
  std::vector<double> w;
};
Taps referenceTaps(double p, double step, double a) {
  const double fc = step > 1 ? 1 / step : 1;
  const double radius = a / fc;
  const int32_t half = int32_t(std::ceil(radius));
  const double f = p - std::floor(p);
  const double x = 1 - std::trunc(f * 1000 + 0.5) / 1000;
  Taps t{int64_t(std::floor(p)) - half + 1, {}};
  double sum = 0;
  for (int32_t k = -half; k < half; ++k) {
    const double d = k + x;
    double v;
    if (std::fabs(d) < 1e-12) v = 1;
    else if (std::fabs(d) > radius) v = 0;
    else {
      const double u = std::numbers::pi * fc * d;
      v = std::sin(u) / u * std::sin(u / a) / (u / a);
    }
    t.w.push_back(v);
    sum += v;
  }
  for (double& v : t.w) v /= sum;
  return t;
}

Bytes referenceResample(const Bytes& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh, int32_t ch, double xs, double xo,
                        double ys, double yo, double a) {
  Bytes out(size_t(dw) * dh * ch);
  for (int32_t i = 0; i < dh; ++i) {
    const Taps ty = referenceTaps(yo + i * ys, ys, a);
    for (int32_t j = 0; j < dw; ++j) {
      const Taps tx = referenceTaps(xo + j * xs, xs, a);
      for (int32_t c = 0; c < ch; ++c) {
        double v = 0;
        for (size_t u = 0; u < ty.w.size(); ++u) {
          const int64_t sy = std::clamp<int64_t>(ty.first + int64_t(u), 0, sh - 1);
          for (size_t t = 0; t < tx.w.size(); ++t) {
            const int64_t sx = std::clamp<int64_t>(tx.first + int64_t(t), 0, sw - 1);
            v += ty.w[u] * tx.w[t] * src[(size_t(sy) * sw + size_t(sx)) * ch + c];
          }
        }
        out[(size_t(i) * dw + j) * ch + c] = uint8_t(std::floor(std::clamp(v, 0.0, 255.0) + 0.5));
      }
    }
  }
  return out;
}

TEST(CImageResamplerTest, MatchesTheReference) {
  struct Case {
    int32_t sw, sh, dw, dh, ch;
    double xStep, yStep, xOffset, yOffset;
  };
  const Case cases[] = {
      {40, 30, 20, 15, 1, 0, 0, 0, 0},         // halving, 12 taps
      {40, 30, 27, 20, 2, 0, 0, 0, 0},         // 1.5
      {40, 30, 60, 45, 4, 0, 0, 0, 0},         // enlarging, 6 taps
      {33, 17, 23, 9, 4, -2.0, -2.0, 0.5, -0.5}, // a scaled copy's sampling
      {25, 25, 50, 12, 3, 0, 0, 0, 0},         // the axes differ
      {9, 40, 5, 11, 2, -1.7, -3.3, 1.0, 2.0},
  };
  CImageResampler workspace; // one workspace for every case: reuse must not leak state
  for (const Case& c : cases) {
    const Bytes src = randomImage(c.sw, c.sh, c.ch, uint32_t(c.sw * c.ch));
    Bytes dst(size_t(c.dw) * c.dh * c.ch);
    CResampleParams params;
    params.xStep = c.xStep;
    params.yStep = c.yStep;
    params.xOffset = c.xOffset;
    params.yOffset = c.yOffset;
    ASSERT_EQ(workspace.resample(src.data(), c.sw, c.sh, dst.data(), c.dw, c.dh, c.ch, &params), c.dh);
    auto axis = [](double step, double offset, int32_t n, int32_t m, double& s, double& o) {
      if (step < 0) s = -step, o = offset;
      else s = step == 0 ? double(n) / m : step, o = offset + s / 2 - 0.5;
    };
    double xs, xo, ys, yo;
    axis(c.xStep, c.xOffset, c.sw, c.dw, xs, xo);
    axis(c.yStep, c.yOffset, c.sh, c.dh, ys, yo);
    const Bytes expected = referenceResample(src, c.sw, c.sh, c.dw, c.dh, c.ch, xs, xo, ys, yo, 3.0);
    int worst = 0;
    for (size_t i = 0; i < dst.size(); ++i) worst = std::max(worst, std::abs(int(dst[i]) - int(expected[i])));
    EXPECT_LE(worst, 1) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " ch " << c.ch;
  }
}

TEST(CImageResamplerTest, EdgeCases) {
  CImageResampler workspace;
  // Step 1 after centring reproduces the source.
  {
    const Bytes src = randomImage(13, 11, 4, 3);
    Bytes dst(src.size());
    CResampleParams p;
    p.xStep = p.yStep = 1.0;
    EXPECT_EQ(workspace.resample(src.data(), 13, 11, dst.data(), 13, 11, 4, &p), 11);
    EXPECT_EQ(dst, src);
  }
  // 1 x 1 to 3 x 3: nine copies.
  {
    const Bytes src{10, 200};
    Bytes dst(18);
    EXPECT_EQ(workspace.resample(src.data(), 1, 1, dst.data(), 3, 3, 2), 3);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ((Bytes{dst[2 * i], dst[2 * i + 1]}), src);
  }
  // Taps of halving and doubling; the last phase centres one pixel right.
  {
    CResampleKernel k;
    EXPECT_TRUE(k.setup(3.0, 2.0, 1));
    EXPECT_EQ(k.taps, 12);
    EXPECT_EQ(k.radius, 6.0);
    EXPECT_FALSE(k.setup(3.0, 2.0, 1));
    EXPECT_TRUE(k.setup(3.0, 0.5, 2));
    EXPECT_EQ(k.taps, 6);
    EXPECT_EQ(k.rowLength, 12);
    const float* last = k.getPhase(0.9996);
    EXPECT_FLOAT_EQ(last[3 * 2], 1.0f);
    EXPECT_FLOAT_EQ(last[3 * 2 + 1], 1.0f);
    EXPECT_NEAR(last[2 * 2], 0.0f, 1e-6);
    EXPECT_EQ(k.getPhase(0.0), k.getPhase(0.0004));
    const float* zero = k.getPhase(0.0);
    EXPECT_FLOAT_EQ(zero[2 * 2], 1.0f);
  }
  // Refusals and the zero fill.
  {
    const Bytes src(16, 9);
    Bytes dst(16, 7);
    CResampleParams narrow;
    narrow.support = 1.9;
    EXPECT_EQ(workspace.resample(src.data(), 4, 4, dst.data(), 4, 4, 1, &narrow), 0);
    EXPECT_EQ(workspace.resample(src.data(), 4, 4, dst.data(), 4, 0, 1), 0);
    EXPECT_EQ(workspace.resample(src.data(), 4, 4, const_cast<uint8_t*>(src.data()), 4, 4, 1), 0);
    EXPECT_EQ(workspace.resample(nullptr, 4, 4, dst.data(), 4, 4, 1), 0);
    // A reduction whose kernel rows would take gigabytes (found by fuzzing a
    // font whose layer asks for a scale near zero).
    CResampleParams steep;
    steep.yStep = 3000.0;
    EXPECT_EQ(workspace.resample(src.data(), 4, 4, dst.data(), 4, 4, 4, &steep), 0);
    EXPECT_EQ(dst, Bytes(16, 7));
    EXPECT_EQ(workspace.resample(src.data(), 0, 4, dst.data(), 4, 4, 1), 4);
    EXPECT_EQ(dst, Bytes(16, 0));
  }
  // Strip heights: 7 rows are one strip; a tall image gives the same bytes
  // for every strip height.
  {
    const Bytes src = randomImage(20, 14, 1, 9);
    Bytes dst(20 * 7);
    workspace.resample(src.data(), 20, 14, dst.data(), 20, 7, 1);
    EXPECT_EQ(workspace.lastStripHeight, 7);
    const Bytes tall = randomImage(16, 300, 2, 4);
    Bytes whole(size_t(11) * 210 * 2);
    workspace.resample(tall.data(), 16, 300, whole.data(), 11, 210, 2);
    for (int32_t limit : {1, 3, 64}) {
      CImageResampler other;
      other.stripLimit = limit;
      Bytes strips(whole.size());
      other.resample(tall.data(), 16, 300, strips.data(), 11, 210, 2);
      EXPECT_EQ(strips, whole) << limit;
    }
  }
}

} // namespace
} // namespace zel
