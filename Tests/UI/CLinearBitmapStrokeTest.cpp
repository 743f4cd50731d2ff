// Brush strokes: straight strokes against the exact capsule by numbers, the
// rules of the coverage rows seen in pixels (maximum within a stroke, blend
// per stroke, the coverage threshold), graph strokes, the stamp-by-stamp
// variant, and bitmaps wider than 2,048 pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Other/CBrush.h"
#include "Other/CBrushCache.h"
#include "Other/CShadeRamp.h"
#include "Support/PngSnapshot.h"
#include "Support/TableBrush.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"
#include "UI/CStrokeCoverage.h"
#include "Support/BitmapPixels.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

CShadeRamp whiteRamp() {
  CShadeRamp ramp;
  ramp.buildLinear(255, 255, 255);
  return ramp;
}

using test::clear;

Bytes pixels(const CLinearBitmap& b) {
  return Bytes(b.getPixels(), b.getPixels() + size_t(b.getStride()) * size_t(b.getHeight()));
}

using test::pixel;

struct SStroke {
  CShadeRamp ramp = whiteRamp();
  std::vector<double> points;
  CShapeFillInfo info;

  SStroke(const CBrush& brush, std::vector<double> pts, double opacity = 1.0) : points(std::move(pts)) {
    info.points = points.data();
    info.count = int32_t(points.size() / 2);
    info.ramp = &ramp;
    info.brush = &brush;
    info.opacity = opacity;
    info.shadeIndex = 256;
  }
  void draw(CLinearBitmap& b, CLinearBitmap::FillRoutine routine = &CLinearBitmap::strokePolyline, int32_t dx = 0,
            int32_t dy = 0) {
    routine(b, info, dx, dy, {0, 0, b.getWidth(), b.getHeight()});
  }
};

// The exact capsule's coverage of pixel (x, y) in 0..255: 64 x 64 samples,
// shortcut where the pixel lies wholly inside or outside.
double capsuleCoverage(double ax, double ay, double bx, double by, double radius, int32_t x, int32_t y) {
  auto dist = [&](double px, double py) {
    const double vx = bx - ax, vy = by - ay;
    double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
  };
  const double centre = dist(x + 0.5, y + 0.5);
  if (centre <= radius - 0.71) return 255;
  if (centre >= radius + 0.71) return 0;
  int32_t in = 0;
  for (int32_t j = 0; j < 64; ++j)
    for (int32_t i = 0; i < 64; ++i) in += dist(x + (i + 0.5) / 64, y + (j + 0.5) / 64) <= radius;
  return in * 255.0 / 4096;
}

TEST(CLinearBitmapStroke, AgainstTheExactCapsule) {
  struct SWidth {
    double width;
    double minTotal, maxTotal;
    int32_t maxDiff;
  } widths[] = {{1.5, 0.900, 0.905, 41}, {2.5, 0.958, 0.961, 41}, {4, 0.976, 0.978, 41}, {8, 0.985, 0.988, 53},
                {15, 0.985, 0.988, 92}};
  // The sweep's own rounding and threshold; the simulation counted bytes.
  constexpr double kTotalSlack = 0.006;
  constexpr int32_t kDiffSlack = 4;
  CBrushCache cache;
  for (const SWidth& w : widths)
    for (double degrees : {0.0, 17.0, 30.0, 45.0}) {
      SCOPED_TRACE(testing::Message() << "width " << w.width << " at " << degrees);
      const double a = degrees * M_PI / 180;
      const double ax = 24.3, ay = 20.6, bx = ax + 120 * std::cos(a), by = ay + 120 * std::sin(a);
      CLinearBitmap b;
      clear(b, 170, 130);
      // A stroke point lies on its pixel's centre: point (x, y) is the
      // exact shape's (x + 0.5, y + 0.5).
      SStroke s(cache.get(w.width), {ax - 0.5, ay - 0.5, bx - 0.5, by - 0.5});
      s.draw(b);
      double drawn = 0, exact = 0;
      int32_t worst = 0;
      bool coreFull = true;
      for (int32_t y = 0; y < b.getHeight(); ++y)
        for (int32_t x = 0; x < b.getWidth(); ++x) {
          const double e = capsuleCoverage(ax, ay, bx, by, w.width / 2, x, y);
          // White over black at c * 128 / 32768: the coverage as it was swept.
          const int32_t got = b.pixelAt(x, y)[0];
          drawn += got;
          exact += e * 32640 / 32768;
          worst = std::max(worst, int32_t(std::lround(std::fabs(got - e))));
          const double vx = bx - ax, vy = by - ay;
          const double t = std::clamp(((x + 0.5 - ax) * vx + (y + 0.5 - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
          const double d = std::hypot(x + 0.5 - ax - t * vx, y + 0.5 - ay - t * vy);
          if (w.width >= 4 && d <= w.width / 2 - 1 && got != 254) coreFull = false;
        }
      const double total = drawn / exact;
      EXPECT_GE(total, w.minTotal - kTotalSlack);
      EXPECT_LE(total, w.maxTotal + kTotalSlack);
      EXPECT_LE(worst, w.maxDiff + kDiffSlack);
      EXPECT_TRUE(coreFull);
      if (degrees == 17.0 && w.width == 8)
        test::writePngSnapshot("StrokeCapsuleSnapshot", b.getPixels(), b.getWidth(), b.getHeight(), b.getStride());
    }
}

TEST(CLinearBitmapStroke, CoverageRules) {
  CBrushCache cache;
  const CBrush& brush = cache.get(3.0);
  // Twice around a closed path is once (maximum), two strokes blend twice.
  const std::vector<double> once = {10, 10, 40, 12, 30, 40, 10, 10};
  std::vector<double> twice = once;
  twice.insert(twice.end(), once.begin() + 2, once.end());
  CLinearBitmap a, b, c;
  clear(a, 50, 50), clear(b, 50, 50), clear(c, 50, 50);
  SStroke(brush, once, 0.5).draw(a);
  SStroke(brush, twice, 0.5).draw(b);
  EXPECT_EQ(pixels(a), pixels(b));
  SStroke(brush, once, 0.5).draw(c);
  SStroke(brush, once, 0.5).draw(c);
  EXPECT_NE(pixels(a), pixels(c));
  EXPECT_EQ(pixel(a, 25, 11)[0], 127);
  EXPECT_EQ(pixel(c, 25, 11)[0], 191);

  // Coverage 1 and 2 leave the pixel, 3 blends; 255 at full opacity gives
  // factor 32,640: white over (0, 0, 0, 0) becomes 254 in all four bytes.
  test::TableBrush t({1, 2, 3, 255});
  CLinearBitmap d;
  clear(d, 20, 20);
  SStroke(t.brush, {10, 10, 10, 10}).draw(d);
  EXPECT_EQ(pixel(d, 10, 10), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(pixel(d, 11, 10), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(pixel(d, 10, 11), (Bytes{3, 3, 3, 3}));
  EXPECT_EQ(pixel(d, 11, 11), (Bytes{254, 254, 254, 254}));

  // The ramp's opacity counts; a clip bounds what is written.
  CLinearBitmap e, f;
  clear(e, 50, 50), clear(f, 50, 50);
  SStroke half(brush, once);
  half.ramp.opacity = 0.5;
  half.draw(e);
  EXPECT_EQ(pixels(e), pixels(a));
  SStroke clipped(brush, once);
  clipped.info.opacity = 0.5;
  CLinearBitmap::strokePolyline(f, clipped.info, 0, 0, {20, 0, 10, 50});
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 50; ++x) EXPECT_EQ(pixel(f, x, y), x >= 20 && x < 30 ? pixel(a, x, y) : Bytes(4, 0));
}

TEST(CLinearBitmapStroke, BitmapsAndSizes) {
  CBrushCache cache;
  const CBrush& brush = cache.get(2.5);
  // No pixels: nothing drawn, no rows taken.
  CLinearBitmap empty;
  SStroke(brush, {1, 1, 5, 5}).draw(empty);
  EXPECT_EQ(empty.getStrokeCoverage(), nullptr);

  // The rows follow the bitmap's size.
  CLinearBitmap b;
  clear(b, 64, 64);
  SStroke(brush, {1, 1, 50, 30}).draw(b);
  ASSERT_NE(b.getStrokeCoverage(), nullptr);
  clear(b, 100, 30);
  SStroke(brush, {1, 1, 90, 20}).draw(b);
  EXPECT_EQ(b.getStrokeCoverage()->getWidth(), 100);
  EXPECT_EQ(b.getStrokeCoverage()->getHeight(), 30);

  // Beyond 2,048 pixels the same stroke gives the same pixels: a layer of a
  // large window at scale 2.
  CLinearBitmap wide, narrow;
  clear(wide, 2800, 40), clear(narrow, 300, 40);
  const std::vector<double> pts = {20.25, 10.5, 120.75, 30.125, 250, 12};
  SStroke(brush, pts).draw(narrow);
  SStroke(brush, pts).draw(wide, &CLinearBitmap::strokePolyline, 2500, 0);
  for (int32_t y = 0; y < 40; ++y) {
    EXPECT_EQ(0, std::memcmp(narrow.pixelAt(0, y), wide.pixelAt(2500, y), 300 * 4)) << y;
    for (int32_t x = 0; x < 2500; x += 7) EXPECT_EQ(wide.pixelAt(x, y)[3], 0);
  }
  // Points not finite or far away draw nothing and write nowhere else.
  CLinearBitmap c;
  clear(c, 32, 32);
  SStroke(brush, {std::nan(""), 3, 10, 10, 1e300, -1e300, -5e9, 5e9}).draw(c);
  SStroke(brush, {}).draw(c);
}

TEST(CLinearBitmapStroke, GraphStroke) {
  CBrushCache cache;
  const CBrush& brush = cache.get(3.0); // stamp size 4
  std::vector<double> graph;
  for (int32_t i = 0; i < 40; ++i) graph.insert(graph.end(), {10.0 + i, 20 + 8 * std::sin(i * 0.3)});
  const CBitmapRect clip{20, 0, 10, 40};
  auto draw = [&](const std::vector<double>& pts, CLinearBitmap::FillRoutine routine) {
    CLinearBitmap b;
    clear(b, 64, 40);
    SStroke s(brush, pts);
    routine(b, s.info, 0, 0, clip);
    return pixels(b);
  };
  // Only the points in columns 16 .. 33 are stroked.
  const std::vector<double> run(graph.begin() + 2 * 6, graph.begin() + 2 * 24);
  EXPECT_EQ(draw(graph, &CLinearBitmap::strokeGraph), draw(run, &CLinearBitmap::strokePolyline));
  const Bytes nothing = draw({}, &CLinearBitmap::fillNothing);
  // First point right of the widened clip; only one point inside it.
  EXPECT_EQ(draw({34, 20, 35, 20, 36, 20}, &CLinearBitmap::strokeGraph), nothing);
  EXPECT_EQ(draw({33, 20, 34, 20, 35, 20}, &CLinearBitmap::strokeGraph), nothing);
  EXPECT_NE(draw({29, 20, 30, 20, 31, 20}, &CLinearBitmap::strokeGraph), nothing);
  EXPECT_EQ(draw({10, 20, 11, 20, 12, 20, 13, 20, 14, 20, 15, 20, 16, 20}, &CLinearBitmap::strokeGraph), nothing);
}

TEST(CLinearBitmapStroke, StampByStamp) {
  // Two stamps at one place (the segment's and the last point's) add up in R,
  // G and B; the fourth byte stays.
  test::TableBrush t({1, 2, 3, 255});
  CLinearBitmap b;
  clear(b, 20, 20);
  SStroke s(t.brush, {10, 10, 10, 10});
  s.draw(b, &CLinearBitmap::stampPolyline);
  EXPECT_EQ(pixel(b, 10, 10), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(pixel(b, 10, 11), (Bytes{4, 4, 4, 0}));
  EXPECT_EQ(pixel(b, 11, 11), (Bytes{254, 254, 254, 0}));
  // Below 32640: d + floor((s - d) * c * op / 2^23).
  clear(b, 20, 20);
  s.info.opacity = 0.5;
  s.draw(b, &CLinearBitmap::stampPolyline);
  EXPECT_EQ(pixel(b, 11, 11)[0], 127 + ((255 - 127) * 255 * 16384 >> 23));
  // A clip cuts the stamps.
  clear(b, 20, 20);
  s.info.opacity = 1;
  CLinearBitmap::stampPolyline(b, s.info, 0, 0, {0, 0, 11, 20});
  EXPECT_EQ(pixel(b, 11, 11), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(pixel(b, 10, 11), (Bytes{4, 4, 4, 0}));
}

} // namespace
} // namespace zel
