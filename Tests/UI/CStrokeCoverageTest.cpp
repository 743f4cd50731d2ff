// The coverage rows of brush strokes: segment clipping from a table of
// cases, the five ways a stamp row merges into a coverage row, and the rule
// of the end stamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Other/CBrush.h"
#include "Support/TableBrush.h"
#include "UI/CStrokeCoverage.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

// Coverage row r as (start, end, bytes start..end - 1); empty rows give {}.
Bytes rowOf(const CStrokeCoverage& c, int32_t r) {
  if (c.rowStart(r) == CStrokeCoverage::kEmpty) return {};
  Bytes b{uint8_t(c.rowStart(r)), uint8_t(c.rowEnd(r))};
  for (uint32_t x = c.rowStart(r); x < c.rowEnd(r); ++x) b.push_back(c.rowCoverage(r)[x]);
  return b;
}

TEST(CStrokeCoverage, ClipSegment) {
  const CClipBox box{0, 0, 10, 10};
  const double nan = std::nan("");
  struct SCase {
    double in[4];
    bool kept;
    double out[4];
  } cases[] = {
      {{1, 2, 3, 4}, true, {1, 2, 3, 4}},
      {{-5, 5, 5, 5}, true, {0, 5, 5, 5}},
      {{5, 5, 15, 5}, true, {5, 5, 10, 5}},
      {{-5, -5, 15, 15}, true, {0, 0, 10, 10}},
      {{5, -10, 5, 20}, true, {5, 0, 5, 10}},
      {{-5, 1, -1, 9}, false, {}},  // both left
      {{11, 1, 12, 9}, false, {}},  // both right
      {{1, -3, 9, -1}, false, {}},  // both above
      {{1, 13, 9, 11}, false, {}},  // both below
      {{-5, 4, 4, -5}, false, {}},  // past the corner
      {{nan, 1, 2, 3}, false, {}},
      {{1, 1, 1e150, -1e150}, true, {}}, // far ends: kept, pulled onto the box
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in[0] << "," << c.in[1] << " " << c.in[2] << "," << c.in[3]);
    double x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
    const int32_t result = clipSegment(box, x1, y1, x2, y2);
    EXPECT_EQ(result == 0, c.kept);
    if (c.kept) {
      for (double v : {x1, y1, x2, y2}) EXPECT_TRUE(v >= 0 && v <= 10) << v;
    }
    if (!c.kept || c.in[2] == 1e150) continue;
    EXPECT_DOUBLE_EQ(x1, c.out[0]);
    EXPECT_DOUBLE_EQ(y1, c.out[1]);
    EXPECT_DOUBLE_EQ(x2, c.out[2]);
    EXPECT_DOUBLE_EQ(y2, c.out[3]);
  }
  // Outcodes: left 8, right 4, top 2, bottom 1.
  double x1 = -1, y1 = -1, x2 = -2, y2 = 12;
  EXPECT_EQ(clipSegment(box, x1, y1, x2, y2), 8);
  x1 = 11, y1 = 11, x2 = 12, y2 = 12;
  EXPECT_EQ(clipSegment(box, x1, y1, x2, y2), 5);
}

TEST(CStrokeCoverage, MergeCases) {
  const test::TableBrush ta({100, 50, 100, 50}), tb({30, 200, 30, 200}), tfull({255, 255, 255, 255});
  const CBrush &a = ta.brush, &b = tb.brush, &full = tfull.brush;
  CStrokeCoverage c;
  c.init(40, 8);
  auto stamp = [&](const CBrush& brush, int64_t x) {
    c.useBrush(brush);
    c.stampSegment(x << 20, int64_t(4) << 20, 0, 0, 1);
  };
  // Stale bytes from an earlier stroke at columns 8 and 9.
  stamp(full, 8);
  c.clearRows();
  EXPECT_EQ(rowOf(c, 4), Bytes());
  stamp(a, 11); // empty row: copied
  EXPECT_EQ(rowOf(c, 4), (Bytes{11, 13, 100, 50}));
  stamp(b, 11); // inside: maximum
  EXPECT_EQ(rowOf(c, 4), (Bytes{11, 13, 100, 200}));
  stamp(a, 15); // past the end: the gap is zeroed
  EXPECT_EQ(rowOf(c, 4), (Bytes{11, 17, 100, 200, 0, 0, 100, 50}));
  stamp(b, 16); // over the end: maximum, then copied
  EXPECT_EQ(rowOf(c, 4), (Bytes{11, 18, 100, 200, 0, 0, 100, 50, 200}));
  stamp(a, 9); // before the start: the stale bytes 9 and 10 count as 0
  EXPECT_EQ(rowOf(c, 4), (Bytes{9, 18, 100, 50, 100, 200, 0, 0, 100, 50, 200}));
  stamp(b, 8); // overlapping the start
  EXPECT_EQ(rowOf(c, 4), (Bytes{8, 18, 30, 200, 50, 100, 200, 0, 0, 100, 50, 200}));
  EXPECT_EQ(rowOf(c, 5), (Bytes{8, 18, 30, 200, 50, 100, 200, 0, 0, 100, 50, 200}));
  EXPECT_EQ(rowOf(c, 3), Bytes());

  // A stamp that would leave the rows is held at their edge.
  c.clearRows();
  stamp(a, 1000);
  EXPECT_EQ(rowOf(c, 4), (Bytes{70, 72, 100, 50}));
}

TEST(CStrokeCoverage, EndStamp) {
  CBrush brush;
  brush.build(4, 3.0);
  // Rows as a list of (row, start, end) of every non-empty row.
  auto stroke = [&](std::vector<double> points) {
    CStrokeCoverage c;
    c.init(64, 64);
    c.addPolyline(points.data(), int32_t(points.size() / 2), brush, 0, 0);
    std::vector<Bytes> rows;
    for (int32_t r = 0; r < 96; ++r) rows.push_back(rowOf(c, r));
    return rows;
  };
  // The last segment lies wholly outside: no end stamp, so the stroke ends
  // short of where the clipped second segment does with its end stamp.
  const auto without = stroke({10, 10, 30, 10, 200, 10, 300, 10});
  const auto with = stroke({10, 10, 30, 10, 200, 10});
  EXPECT_NE(without, with);
  int32_t r = 16 + 10;
  EXPECT_EQ(with[r][1], 64 + 31); // the last stamp column the box allows, plus its size
  // One point: every row empty.
  for (const Bytes& row : stroke({10, 10})) EXPECT_TRUE(row.empty());
  // A short segment: one stamp at its start (phase 0) and the end stamp
  // half a pixel on (phase 8), merged by maximum.
  CStrokeCoverage c;
  c.init(64, 64);
  const double tiny[] = {10, 10, 10.5, 10};
  c.addPolyline(tiny, 2, brush, 0, 0);
  uint8_t first[16], second[16];
  renderDiscStamp(4, first, 4, 3.0, 1.5, 1.5);
  renderDiscStamp(4, second, 4, 3.0, 2.0, 1.5);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(c.rowStart(25 + k), 25u);
    EXPECT_EQ(c.rowEnd(25 + k), 29u);
    for (int32_t j = 0; j < 4; ++j)
      EXPECT_EQ(c.rowCoverage(25 + k)[25 + j], std::max(first[4 * k + j], second[4 * k + j])) << k << j;
  }
  EXPECT_EQ(c.rowStart(24), CStrokeCoverage::kEmpty);
  EXPECT_EQ(c.rowStart(29), CStrokeCoverage::kEmpty);
}

TEST(CStrokeCoverage, RowsFollowTheSize) {
  CStrokeCoverage c;
  c.init(0, 0);
  EXPECT_EQ(c.getWidth(), 0);
  c.init(10, 5);
  EXPECT_EQ(c.getWidth(), 10);
  for (int32_t r = 0; r < 5 + 32; ++r) EXPECT_EQ(c.rowStart(r), CStrokeCoverage::kEmpty);
  c.init(20, 7);
  EXPECT_EQ(c.getHeight(), 7);
  for (int32_t r = 0; r < 7 + 32; ++r) EXPECT_EQ(c.rowStart(r), CStrokeCoverage::kEmpty);
}

} // namespace
} // namespace zel
