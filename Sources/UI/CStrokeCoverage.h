#pragma once
// The coverage rows of one bitmap's brush strokes. A stroke stamps its
// brush's precomputed disc coverage along every segment into the rows,
// combining overlaps by maximum (so joints and doubled-back curves keep the
// stroke's density), then sweeps the covered columns into the bitmap.
//
// Row r holds bitmap row r - 16 (16 guard rows above and below): bytes 0-3
// the u32 start (first covered column index, 0xFFFFFFFF when empty), 4-7 the
// u32 end (one past the last), then one coverage byte per column index X,
// which is bitmap column X - 16. Only [start, end) is meaningful.
//
// Positions are 64-bit with 20 fractional bits, so any bitmap size works.
// The rows belong to their bitmap and share its one-thread use.

#include <cstdint>

#include "Core/CZelMemAllocator.h"

namespace zel {

class CBrush;
class CLinearBitmap;
class CShadeRamp;
struct CBitmapRect;

// A clip box for segments: x from x0 to x1, y from y0 to y1.
struct CClipBox {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

// [any thread] Cohen-Sutherland clipping with outcodes left 8, right 4, top
// 2, bottom 1: 0 with the endpoints moved onto the box when part of the
// segment lies inside, non-zero when all of it lies outside (or a coordinate
// is not finite).
int32_t clipSegment(const CClipBox& box, double& x1, double& y1, double& x2, double& y2);

class CStrokeCoverage : public CZelMemAllocator {
public:
  // Guard columns and rows on every side of the bitmap.
  static constexpr int32_t kGuard = 16;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  CStrokeCoverage() = default;
  CStrokeCoverage(const CStrokeCoverage&) = delete;
  CStrokeCoverage& operator=(const CStrokeCoverage&) = delete;
  ~CStrokeCoverage();

  // Rows for a bitmap of that size: (height + 32) rows of width + 40 bytes
  // from the pools, none when both are 0; nothing changes when the rows
  // already have that size.
  void init(int32_t width, int32_t height);
  // Takes the brush's table and sizes, empties every row, then stamps the
  // polyline (count pairs of x, y moved by dx, dy), about width / 3.7 pixels
  // a stamp; segments outside the guarded rows are dropped.
  void addPolyline(const double* points, int32_t count, const CBrush& brush, double dx, double dy);
  // The brush's table and sizes for stampSegment.
  void useBrush(const CBrush& brush);
  // Marks every row empty.
  void clearRows();
  // steps stamps from (x, y), column and row index with 20 fractional bits,
  // moving by (stepX, stepY) after each. A stamp that would leave the rows
  // is moved back to their edge.
  void stampSegment(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int64_t steps);
  // Blends the covered pixels of the clip rows toward the shade colour by
  // coverage c times op128 = round(opacity * 128 * ramp opacity) in 1/32768;
  // coverage below 3 leaves a pixel alone.
  void sweep(CLinearBitmap& bitmap, const CBitmapRect& clip, const CShadeRamp& ramp, uint32_t shadeIndex, double opacity) const;

  // Row r (bitmap row r - 16): its start, its end, its coverage bytes
  // (indexed by column index).
  uint32_t rowStart(int32_t r) const;
  uint32_t rowEnd(int32_t r) const;
  const uint8_t* rowCoverage(int32_t r) const { return rows + int64_t(r) * rowStride + 8; }
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }

private:
  uint8_t* row(int32_t r) { return rows + int64_t(r) * rowStride; }
  void mergeRow(uint8_t* dst, const uint8_t* src, int64_t cx);

  const uint8_t* stampTable = nullptr;
  int32_t stampRowStride = 0;
  int32_t stampSize = 0;
  int32_t shift = 0;
  int32_t phaseMask = 0;
  int32_t positionShift = 20;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* rows = nullptr;
  int32_t rowStride = 0;
};

} // namespace zel
