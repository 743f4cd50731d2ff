#pragma once
// The columns of a graph (one point a pixel column), shared by the hairline
// graph and the graph area fill: which points take part, each point's row,
// and the vertical run that joins a column to both neighbours. Pure:
// [any thread].

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "UI/CLinearBitmap.h"

namespace zel {

struct CGraphColumns {
  // Point indexes first..last take part; point first lies in column
  // firstColumn, each later one a column right.
  int64_t first = 0;
  int64_t last = -1;
  int64_t firstColumn = 0;
  // The columns walked: from the clip's left edge - 1 up to its right edge.
  int64_t clipLeft = 0;
  int64_t clipRight = 0;

  // False when nothing is drawn: point 0 right of the considered columns
  // (clip x - 1 .. clip x + clip w), or fewer than two points among them.
  bool init(const double* points, int32_t count, int32_t dx, const CBitmapRect& clip) {
    if (!points || count < 2 || !std::isfinite(points[0])) return false;
    const int64_t c0 = floorColumn(points[0]) + dx;
    clipLeft = clip.x;
    clipRight = int64_t(clip.x) + clip.w;
    if (c0 > clipRight) return false;
    first = std::max<int64_t>(0, clipLeft - 1 - c0);
    last = std::min<int64_t>(count - 1, clipRight - c0);
    if (last - first + 1 < 2 || !std::isfinite(points[2 * first])) return false;
    firstColumn = floorColumn(points[2 * first]) + dx;
    return true;
  }

  // trunc(y + 0.5) + dy, far values held where no sum overflows.
  static int64_t row(double y, int32_t dy) {
    const double v = std::trunc(y + 0.5);
    return (v >= -1e15 && v <= 1e15 ? int64_t(v) : v > 0 ? int64_t(1e15) : -int64_t(1e15)) + dy;
  }

  // The run of a column at row own between neighbours at rows prev and next
  // (its own row where it has none): of the rows joining two neighbours, the
  // half nearer the earlier column (rounded down) goes to it, the rest to the
  // later one.
  static void run(int64_t prev, int64_t own, int64_t next, int64_t& top, int64_t& bottom) {
    top = bottom = own;
    const int64_t dNext = next > own ? next - own : own - next;
    const int64_t toNext = (dNext + 1) / 2;
    if (toNext >= 1) {
      const int64_t end = own + (next > own ? toNext - 1 : 1 - toNext);
      top = std::min(top, end), bottom = std::max(bottom, end);
    }
    const int64_t dPrev = prev > own ? prev - own : own - prev;
    const int64_t fromPrev = dPrev + 1 - (dPrev + 1) / 2;
    const int64_t end = own + (prev > own ? fromPrev - 1 : 1 - fromPrev);
    top = std::min(top, end), bottom = std::max(bottom, end);
  }

  // Point i's own row and its uncut run in the curve (points), joined to
  // the neighbours that take part.
  void runAt(const double* points, int32_t dy, int64_t i, int64_t& own, int64_t& top, int64_t& bottom) const {
    own = row(points[2 * i + 1], dy);
    const int64_t prev = i > first ? row(points[2 * i - 1], dy) : own;
    const int64_t next = i < last ? row(points[2 * i + 3], dy) : own;
    run(prev, own, next, top, bottom);
  }

private:
  static int64_t floorColumn(double x) { return int64_t(std::clamp(std::floor(x), -1e15, 1e15)); }
};

// Walks the drawn columns of a graph: draw(column, point index) for each
// column inside the clip, left to right.
template <class Draw>
void walkGraphColumns(const CGraphColumns& cols, Draw&& draw) {
  for (int64_t i = cols.first; i <= cols.last; ++i) {
    const int64_t column = cols.firstColumn + (i - cols.first);
    if (column >= cols.clipRight) break;
    if (column >= cols.clipLeft) draw(int32_t(column), i);
  }
}

} // namespace zel
