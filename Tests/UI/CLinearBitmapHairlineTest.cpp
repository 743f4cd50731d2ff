// Hairlines and graph area fills: the sharing of rows between graph columns
// as a table, Bresenham lines and their end-pixel rule, the hairline
// polyline, the span operations, and the graph fill's gradient, modes,
// soft edge, two curves and row table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Other/CShadeRamp.h"
#include "Support/PngSnapshot.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"
#include "Support/BitmapPixels.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

using test::clear;
using test::pixel;

// The rows of column x whose first byte is not 0, as "a-b" runs.
std::string columnRuns(const CLinearBitmap& b, int32_t x) {
  std::string out;
  for (int32_t y = 0; y < b.getHeight(); ++y) {
    if (!b.pixelAt(x, y)[0]) continue;
    int32_t end = y;
    while (end + 1 < b.getHeight() && b.pixelAt(x, end + 1)[0]) ++end;
    if (!out.empty()) out += ",";
    out += end == y ? std::to_string(y) : std::to_string(y) + "-" + std::to_string(end);
    y = end;
  }
  return out;
}

// The pixels whose first byte is not 0, as "(x,y)".
std::string drawnPixels(const CLinearBitmap& b) {
  std::string out;
  for (int32_t y = 0; y < b.getHeight(); ++y)
    for (int32_t x = 0; x < b.getWidth(); ++x)
      if (b.pixelAt(x, y)[0]) out += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  return out;
}

struct SShape {
  CShadeRamp ramp;
  std::vector<double> points, second;
  CShapeFillInfo info;

  explicit SShape(std::vector<double> pts, std::vector<double> pts2 = {}) : points(std::move(pts)), second(std::move(pts2)) {
    ramp.buildLinear(255, 255, 255);
    info.points = points.data();
    info.secondPoints = second.empty() ? nullptr : second.data();
    info.secondCurve = !second.empty();
    info.count = int32_t(points.size() / 2);
    info.ramp = &ramp;
    info.shadeIndex = 256;
  }
};

// A graph with one point a column from column x0, the rows given.
std::vector<double> graph(double x0, std::vector<double> rows) {
  std::vector<double> pts;
  for (size_t i = 0; i < rows.size(); ++i) pts.insert(pts.end(), {x0 + double(i), rows[i]});
  return pts;
}

TEST(CLinearBitmapHairline, GraphColumnsShareRows) {
  struct SCase {
    std::vector<double> rows;
    CBitmapRect clip;
    std::vector<std::string> columns; // columns 4, 5, 6, 7
  } cases[] = {
      {{10, 14}, {0, 0, 20, 20}, {"10-11", "12-14", "", ""}},
      {{14, 10}, {0, 0, 20, 20}, {"13-14", "10-12", "", ""}},
      {{10, 12}, {0, 0, 20, 20}, {"10", "11-12", "", ""}},
      {{12, 10}, {0, 0, 20, 20}, {"12", "10-11", "", ""}},
      {{10, 10, 10}, {0, 0, 20, 20}, {"10", "10", "10", ""}},
      {{10.4, 9.6, 9.4}, {0, 0, 20, 20}, {"10", "10", "9", ""}},
      // A point left of the clip shares with the first visible column only.
      {{10, 14, 14}, {5, 0, 10, 20}, {"", "12-14", "14", ""}},
      // Cut to the clip's rows and columns.
      {{2, 18, 18, 3}, {0, 5, 6, 10}, {"5-9", "10-14", "", ""}},
      // A single point, or points beside the clip, draw nothing.
      {{10}, {0, 0, 20, 20}, {"", "", "", ""}},
      {{10, 10}, {6, 0, 10, 20}, {"", "", "", ""}},
      {{10, 10, 10, 10}, {0, 0, 4, 20}, {"", "", "", ""}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows[0] << " clip " << c.clip.x << "," << c.clip.y);
    CLinearBitmap b;
    clear(b, 20, 20);
    SShape s(graph(4.7, c.rows));
    CLinearBitmap::drawHairGraph(b, s.info, 0, 0, c.clip);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(columnRuns(b, 4 + x), c.columns[size_t(x)]) << 4 + x;
    EXPECT_EQ(columnRuns(b, 3), "");
  }
  // dx and dy move it; half opacity blends all four bytes.
  CLinearBitmap b;
  clear(b, 20, 20);
  SShape s(graph(4, {10, 10}));
  s.info.opacity = 0.5;
  CLinearBitmap::drawHairGraph(b, s.info, 2, -3, {0, 0, 20, 20});
  EXPECT_EQ(pixel(b, 6, 7), (Bytes{128, 128, 128, 128}));
  EXPECT_EQ(columnRuns(b, 7), "7");
}

TEST(CLinearBitmapHairline, Lines) {
  struct SCase {
    int32_t w, h, x1, y1, x2, y2;
    const char* drawn;
  } cases[] = {
      {10, 5, 0, 0, 3, 1, "(0,0)(1,0)(2,1)"},
      {4, 5, 0, 0, 3, 1, "(0,0)(1,0)(2,1)(3,1)"}, // ends on the last column
      {10, 10, 3, 1, 0, 0, "(3,1)(2,1)(1,0)(0,0)"}, // ends on the first column
      {10, 10, 2, 2, 2, 2, "(2,2)"},
      {10, 10, 2, 2, 3, 2, "(2,2)"},
      {10, 10, 2, 2, 2, 6, "(2,2)(2,3)(2,4)(2,5)"},
      {10, 10, 2, 2, 2, 9, "(2,2)(2,3)(2,4)(2,5)(2,6)(2,7)(2,8)(2,9)"}, // last row
      {10, 10, 5, 5, 5, 0, "(5,1)(5,2)(5,3)(5,4)(5,5)(5,0)"},           // first row
      {10, 10, 1, 1, 3, 6, "(1,1)(1,2)(2,3)(2,4)(3,5)"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    CLinearBitmap b;
    clear(b, c.w, c.h);
    b.drawLine(c.x1, c.y1, c.x2, c.y2, 200, 100, 50);
    // drawnPixels lists in row order; compare as sets of the same text.
    std::string got = drawnPixels(b), want;
    CLinearBitmap order;
    clear(order, c.w, c.h);
    for (const char* p = c.drawn; *p;) {
      int x, y, n;
      sscanf(p, "(%d,%d)%n", &x, &y, &n);
      order.pixelAt(x, y)[0] = 1;
      p += n;
    }
    EXPECT_EQ(got, drawnPixels(order));
    EXPECT_EQ(pixel(b, c.x1, c.y1), (Bytes{200, 100, 50, 255}));
  }
  // blendLine: R, G and B at d + floor((s - d) * op / 32768), the fourth byte left.
  CLinearBitmap b;
  clear(b, 8, 8, 100);
  b.blendLine(0, 0, 5, 0, 255, 0, 100, 16384);
  EXPECT_EQ(pixel(b, 1, 0), (Bytes{177, 50, 100, 100}));
  EXPECT_EQ(pixel(b, 5, 0), (Bytes{100, 100, 100, 100}));
}

TEST(CLinearBitmapHairline, Polyline) {
  CLinearBitmap b;
  clear(b, 20, 20);
  SShape s({1.5, 1.5, 6.9, 1.2, 6.5, 5.5});
  CLinearBitmap::drawHairPolyline(b, s.info, 0, 0, {0, 0, 20, 20});
  // The last segment's end pixel too, its fourth byte untouched.
  EXPECT_EQ(drawnPixels(b), "(1,1)(2,1)(3,1)(4,1)(5,1)(6,1)(6,2)(6,3)(6,4)(6,5)");
  EXPECT_EQ(pixel(b, 6, 5), (Bytes{255, 255, 255, 0}));
  EXPECT_EQ(pixel(b, 6, 4), (Bytes{255, 255, 255, 255}));

  // Clipped to the clip; a last segment wholly outside draws no end pixel.
  clear(b, 20, 20);
  SShape c({-10, 3, 10, 3, 30, 3, 40, 3});
  c.info.opacity = 0.5;
  CLinearBitmap::drawHairPolyline(b, c.info, 0, 0, {2, 0, 10, 20});
  EXPECT_EQ(columnRuns(b, 1), "");
  EXPECT_EQ(columnRuns(b, 2), "3");
  // The second segment ends on the clip's last column, left to the next
  // segment, which lies outside.
  EXPECT_EQ(columnRuns(b, 10), "3");
  EXPECT_EQ(columnRuns(b, 11), "");
  EXPECT_EQ(pixel(b, 5, 3), (Bytes{127, 127, 127, 0}));
  // The end pixel at op as well: a second clipped segment ends on the clip.
  clear(b, 20, 20);
  SShape e({5, 3, 15, 3});
  e.info.opacity = 0.5;
  CLinearBitmap::drawHairPolyline(b, e.info, 0, 0, {0, 0, 10, 20});
  EXPECT_EQ(pixel(b, 9, 3), (Bytes{127, 127, 127, 0}));
}

TEST(CLinearBitmapHairline, Spans) {
  CLinearBitmap b;
  clear(b, 4, 8);
  const uint32_t ops[] = {0, 16384, 32767, 8192};
  b.spanOpacityTable(ops, 255, 255, 255, 1, 2, 6);
  EXPECT_EQ(columnRuns(b, 1), "3-5");
  EXPECT_EQ(pixel(b, 1, 3), (Bytes{128, 128, 128, 128}));
  EXPECT_EQ(pixel(b, 1, 5), (Bytes{64, 64, 64, 64}));
  b.spanFade(0, 32767, 255, 0, 0, 2, 1, 5); // ops 0, 10922, 21844, 32766
  EXPECT_EQ(pixel(b, 2, 2)[0], 85);
  EXPECT_EQ(pixel(b, 2, 4)[0], 255);
  b.spanOpacityRamp(ops, 32768, -8192, 0, 255, 0, 3, 0, 4); // ops 0, 12288, 16383, 2048
  EXPECT_EQ(pixel(b, 3, 1)[1], 96);
  EXPECT_EQ(pixel(b, 3, 3)[1], 16);
  const uint32_t colors[] = {0x11223344, 0xFF0000FF};
  b.spanColors(colors, 32640, 0, 6, 8);
  EXPECT_EQ(pixel(b, 0, 6), (Bytes{0x44, 0x33, 0x22, 0x11}));
  b.spanColorRamp(colors, 0, 16384, 1, 6, 8);
  EXPECT_EQ(pixel(b, 1, 6), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(pixel(b, 1, 7), (Bytes{128, 0, 0, 128}));
  // Nothing when y2 is not below y1.
  const CLinearBitmap& before = b;
  const Bytes keep(before.getPixels(), before.getPixels() + 4 * 4 * 8);
  b.spanFade(0, 100, 1, 1, 1, 0, 5, 5);
  b.spanColors(colors, 100, 0, 5, 4);
  EXPECT_EQ(Bytes(b.getPixels(), b.getPixels() + 4 * 4 * 8), keep);
}

// fillGraph into a 10 x 30 bitmap of black, white shade; column 4's runs.
struct SFill {
  SShape s;
  CLinearBitmap b;
  explicit SFill(std::vector<double> rows, std::vector<double> rows2 = {})
      : s(graph(2, rows), rows2.empty() ? std::vector<double>{} : graph(2, rows2)) {
    clear(b, 10, 30);
    s.info.areaTop = 0;
    s.info.areaHeight = 20;
    s.info.baselineFraction = 0.5;
    s.info.edgeValue = 1;
    s.info.baselineValue = 1;
  }
  SFill& fill(CBitmapRect clip = {0, 0, 10, 30}) {
    CLinearBitmap::fillGraph(b, s.info, 0, 0, clip);
    return *this;
  }
};

TEST(CLinearBitmapGraphFill, ModesAndCurves) {
  // Colour mode, one row: filled from the row below it, the curve's own run left.
  SFill flat({10, 10, 10, 10, 10});
  flat.fill();
  EXPECT_EQ(columnRuns(flat.b, 4), "11-29");
  EXPECT_EQ(pixel(flat.b, 4, 11), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(columnRuns(flat.b, 1), "");
  EXPECT_EQ(columnRuns(flat.b, 7), "");
  // Half opacity blends.
  SFill half({10, 10, 10, 10, 10});
  half.s.info.opacity = 0.5;
  half.fill();
  EXPECT_EQ(pixel(half.b, 4, 20), (Bytes{128, 128, 128, 128}));

  // Alpha mode: above the baseline (row 10) down to it, below it up from it.
  SFill above({4, 4, 4, 4, 4});
  above.s.info.alphaGradient = 1;
  EXPECT_EQ(columnRuns(above.fill().b, 4), "5-9");
  SFill below({15, 15, 15, 15, 15});
  below.s.info.alphaGradient = 1;
  EXPECT_EQ(columnRuns(below.fill().b, 4), "10-15");
  EXPECT_EQ(pixel(below.b, 4, 12), (Bytes{255, 255, 255, 255}));

  // Two curves, colour mode: from below the upper curve's top to the lower
  // curve's run end, whichever curve is upper.
  SFill two({5, 5, 5, 5, 5}, {12, 12, 12, 12, 12});
  EXPECT_EQ(columnRuns(two.fill().b, 4), "6-12");
  SFill swapped({12, 12, 12, 12, 12}, {5, 5, 5, 5, 5});
  EXPECT_EQ(columnRuns(swapped.fill().b, 4), "6-12");
  // Two curves, alpha mode: the opacity runs from Cb at curve 1 to Ce at curve 2.
  SFill fade({5, 5, 5, 5, 5}, {13, 13, 13, 13, 13});
  fade.s.info.alphaGradient = 1;
  fade.s.info.edgeValue = 0;
  fade.fill();
  EXPECT_EQ(columnRuns(fade.b, 4), "6-12");
  EXPECT_EQ(pixel(fade.b, 4, 6)[0], 255);
  for (int32_t y = 7; y <= 12; ++y) EXPECT_LT(pixel(fade.b, 4, y)[0], pixel(fade.b, 4, y - 1)[0]) << y;

  // The clip bounds every column and row.
  SFill clipped({10, 10, 10, 10, 10});
  clipped.fill({3, 12, 2, 5});
  EXPECT_EQ(columnRuns(clipped.b, 2), "");
  EXPECT_EQ(columnRuns(clipped.b, 3), "12-16");
  EXPECT_EQ(columnRuns(clipped.b, 4), "12-16");
  EXPECT_EQ(columnRuns(clipped.b, 5), "");
}

TEST(CLinearBitmapGraphFill, Gradient) {
  // Baseline fraction 0: Cb on the area top, Ce at its bottom; 1 the reverse.
  // Colour mode keeps each row's colour in the row table.
  for (double fraction : {0.0, 1.0}) {
    SFill f({25, 25, 25});
    f.s.info.areaHeight = 10;
    f.s.info.areaTop = 2;
    f.s.info.baselineFraction = fraction;
    f.s.info.baselineValue = 1;
    f.s.info.edgeValue = 0;
    f.fill();
    const uint32_t* table = f.b.getRowTable();
    auto red = [&](int32_t row) { return uint8_t(table[row] & 0xFF); };
    EXPECT_EQ(red(2), fraction == 0 ? 255 : 0);
    EXPECT_EQ(red(12), fraction == 0 ? 0 : 255);
    EXPECT_EQ(red(7), 128);
    EXPECT_EQ(table[7] >> 24, 255u);
    // Beyond the area the gradient goes on, clamped.
    EXPECT_EQ(red(0), fraction == 0 ? 255 : 0);
  }
  // Alpha mode: the entries are opacities times the info's opacity.
  SFill a({25, 25, 25});
  a.s.info.alphaGradient = 1;
  a.s.info.edgeValue = 0.5;
  a.s.info.opacity = 0.5;
  a.fill();
  EXPECT_EQ(a.b.getRowTable()[10], 16384u);
  EXPECT_EQ(a.b.getRowTable()[0], 8192u);
  // The row table grew for 30 rows (16, 27, 44) and keeps its entries.
  EXPECT_EQ(a.b.getRowTableCount(), 44);
  a.b.getRowTable()[29] = 77;
  a.b.resizeRowTable(200);
  EXPECT_EQ(a.b.getRowTable()[29], 77u);
  EXPECT_EQ(a.b.getRowTableCount(), 200);
}

TEST(CLinearBitmapGraphFill, SoftEdge) {
  // Above the baseline: the edge fades in from the row above the curve.
  SFill f({10, 10, 10, 10, 10});
  f.s.info.antiAliasedEdge = 1;
  f.s.info.baselineFraction = 1; // baseline at row 20
  f.fill();
  EXPECT_EQ(columnRuns(f.b, 4), "10-29");
  EXPECT_EQ(pixel(f.b, 4, 9)[0], 0);
  EXPECT_EQ(pixel(f.b, 4, 10)[0], 127); // step 32767 / 2
  EXPECT_EQ(pixel(f.b, 4, 11)[0], 255);
  // At or below the baseline it starts full and falls.
  SFill g({10, 10, 10, 10, 10});
  g.s.info.antiAliasedEdge = 1;
  g.s.info.baselineFraction = 0; // baseline at row 0
  g.fill();
  EXPECT_EQ(pixel(g.b, 4, 10)[0], 255);
  EXPECT_EQ(pixel(g.b, 4, 11)[0], 128); // the body starts below the edge
  EXPECT_EQ(pixel(g.b, 4, 12)[0], 255);
  EXPECT_EQ(pixel(g.b, 4, 9)[0], 0);

  // A snapshot of both modes over a wave.
  std::vector<double> rows;
  for (int i = 0; i < 120; ++i) rows.push_back(30 + 20 * std::sin(i * 0.08));
  SShape wave(graph(0, rows));
  wave.info.areaHeight = 80;
  wave.info.baselineFraction = 0.6;
  wave.info.edgeValue = 0.2;
  wave.info.baselineValue = 1;
  wave.info.antiAliasedEdge = 1;
  CLinearBitmap b;
  clear(b, 120, 80);
  CLinearBitmap::fillGraph(b, wave.info, 0, 0, {0, 0, 60, 80});
  wave.info.alphaGradient = 1;
  CLinearBitmap::fillGraph(b, wave.info, 0, 0, {60, 0, 60, 80});
  test::writePngSnapshot("GraphFillSnapshot", b.getPixels(), 120, 80, b.getStride());
}

} // namespace
} // namespace zel
