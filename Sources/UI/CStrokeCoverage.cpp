#include "UI/CStrokeCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CMemPool.h"
#include "Other/CBrush.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/LinearBitmapPixels.h"

namespace zel {

namespace {

constexpr double kOne = 1 << 20;
// Keeps clipped stamps off the box's very edges.
constexpr double kEdge = 0.00001;

enum : int32_t { kLeft = 8, kRight = 4, kTop = 2, kBottom = 1 };

int32_t outcode(const CClipBox& box, double x, double y) {
  int32_t code = 0;
  if (x < box.x0) code |= kLeft;
  else if (x > box.x1) code |= kRight;
  if (y < box.y0) code |= kTop;
  else if (y > box.y1) code |= kBottom;
  return code;
}

// Moves (x, y) of the segment toward (ox, oy) onto the first edge its code
// names, in the order 8, 4, 2, 1.
void moveOntoBox(const CClipBox& box, int32_t code, double& x, double& y, double ox, double oy) {
  if (code & kLeft) {
    y += (oy - y) * (box.x0 - x) / (ox - x);
    x = box.x0;
  } else if (code & kRight) {
    y += (oy - y) * (box.x1 - x) / (ox - x);
    x = box.x1;
  } else if (code & kTop) {
    x += (ox - x) * (box.y0 - y) / (oy - y);
    y = box.y0;
  } else {
    x += (ox - x) * (box.y1 - y) / (oy - y);
    y = box.y1;
  }
}

uint32_t loadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void storeU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// floor(v * 2^20), v finite and inside the rows.
int64_t fixedFloor(double v) { return int64_t(std::floor(v * kOne)); }

} // namespace

int32_t clipSegment(const CClipBox& box, double& x1, double& y1, double& x2, double& y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return -1;
  int32_t c1 = outcode(box, x1, y1), c2 = outcode(box, x2, y2);
  // Each move clears one bit for good, so at most four a point; the bound
  // only guards against rounding that brings a bit back.
  for (int32_t moves = 0; c1 | c2; ++moves) {
    if (moves == 8) return -1;
    if (c1 & c2) return c1 & c2;
    if (c1) {
      moveOntoBox(box, c1, x1, y1, x2, y2);
      c1 = outcode(box, x1, y1);
    } else {
      moveOntoBox(box, c2, x2, y2, x1, y1);
      c2 = outcode(box, x2, y2);
    }
    // Rounding or extreme spans can leave a point a hair outside or make it
    // NaN: NaN is a miss, a hair is pulled in.
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return -1;
  }
  return 0;
}

CStrokeCoverage::~CStrokeCoverage() {
  if (rows) poolFree(rows);
}

void CStrokeCoverage::init(int32_t w, int32_t h) {
  if (rows && w == width && h == height) return;
  if (rows) poolFree(rows);
  rows = nullptr;
  width = std::max(w, 0);
  height = std::max(h, 0);
  rowStride = width + 2 * kGuard + 8;
  if (width == 0 && height == 0) return;
  rows = static_cast<uint8_t*>(poolAlloc(size_t(height + 2 * kGuard) * size_t(rowStride)));
  clearRows();
}

uint32_t CStrokeCoverage::rowStart(int32_t r) const { return loadU32(rows + int64_t(r) * rowStride); }
uint32_t CStrokeCoverage::rowEnd(int32_t r) const { return loadU32(rows + int64_t(r) * rowStride + 4); }

void CStrokeCoverage::clearRows() {
  if (!rows) return;
  for (int32_t r = 0; r < height + 2 * kGuard; ++r) storeU32(row(r), kEmpty);
}

void CStrokeCoverage::useBrush(const CBrush& brush) {
  stampTable = brush.getTable();
  stampSize = int32_t(brush.getStampSize());
  shift = int32_t(brush.getShift());
  phaseMask = (1 << shift) - 1;
  positionShift = 20 - shift;
  stampRowStride = brush.getStampRowStride();
}

void CStrokeCoverage::addPolyline(const double* points, int32_t count, const CBrush& brush, double dx, double dy) {
  useBrush(brush);
  clearRows();
  if (count < 2 || !rows || !stampTable || stampSize < 1 || stampSize > 2 * kGuard) return;
  const double g = kGuard - brush.getStampOffset();
  const CClipBox box{kEdge, kEdge, width - stampSize + 2 * kGuard - kEdge, height - stampSize + 2 * kGuard - kEdge};
  const double penWidth = brush.getWidth();
  bool lastSurvived = false;
  double endX = 0, endY = 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    double x1 = points[2 * i] + dx + g, y1 = points[2 * i + 1] + dy + g;
    double x2 = points[2 * i + 2] + dx + g, y2 = points[2 * i + 3] + dy + g;
    lastSurvived = clipSegment(box, x1, y1, x2, y2) == 0;
    if (!lastSurvived) continue;
    const double ddx = x2 - x1, ddy = y2 - y1;
    const double length = std::sqrt(ddx * ddx + ddy * ddy);
    double n = std::floor(length * 3.7 / penWidth);
    if (!(n >= 2)) n = 1;
    // Past 16 stamps a pixel (pens thinner than 0.23 pixels) no stamp lands
    // on a new phase.
    n = std::min(n, std::floor(length * 16) + 1);
    stampSegment(fixedFloor(x1), fixedFloor(y1), std::llround(ddx * kOne / n), std::llround(ddy * kOne / n), int64_t(n));
    endX = x2;
    endY = y2;
  }
  if (lastSurvived) stampSegment(fixedFloor(endX), fixedFloor(endY), 0, 0, 1);
}

void CStrokeCoverage::mergeRow(uint8_t* dst, const uint8_t* src, int64_t cx) {
  const uint32_t x = uint32_t(cx), size = uint32_t(stampSize);
  uint32_t start = loadU32(dst), end = loadU32(dst + 4);
  uint8_t* cov = dst + 8;
  if (start == kEmpty) {
    storeU32(dst, x);
    storeU32(dst + 4, x + size);
    std::memcpy(cov + x, src, size);
    return;
  }
  if (x >= end) {
    std::memset(cov + end, 0, x - end);
    std::memcpy(cov + x, src, size);
    storeU32(dst + 4, x + size);
    return;
  }
  if (x < start) {
    // From cx itself: its byte is stale too, and a maximum with it would
    // bring an earlier stroke back.
    std::memset(cov + x, 0, start - x);
    storeU32(dst, x);
    start = x;
  }
  // Here start <= x < end: merge by maximum up to end, copy past it.
  const uint32_t overlap = std::min(end, x + size) - x;
  for (uint32_t j = 0; j < overlap; ++j) cov[x + j] = std::max(cov[x + j], src[j]);
  if (x + size > end) {
    std::memcpy(cov + end, src + overlap, x + size - end);
    storeU32(dst + 4, x + size);
  }
}

void CStrokeCoverage::stampSegment(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int64_t steps) {
  if (!rows || !stampTable) return;
  const int64_t maxX = width + 2 * kGuard - stampSize, maxY = height + 2 * kGuard - stampSize;
  for (int64_t n = 0; n < steps; ++n, x += stepX, y += stepY) {
    const int64_t cx = std::clamp<int64_t>(x >> 20, 0, maxX), cy = std::clamp<int64_t>(y >> 20, 0, maxY);
    const int32_t px = int32_t((x >> positionShift) & phaseMask), py = int32_t((y >> positionShift) & phaseMask);
    const uint8_t* src = stampTable + ((int64_t(py) * stampSize) << shift) * stampSize + int64_t(px) * stampSize;
    for (int32_t k = 0; k < stampSize; ++k, src += stampRowStride) mergeRow(row(int32_t(cy) + k), src, cx);
  }
}

void CStrokeCoverage::sweep(CLinearBitmap& bitmap, const CBitmapRect& clip, const CShadeRamp& ramp, uint32_t shadeIndex,
                            double opacity) const {
  if (!rows || !bitmap.getPixels()) return;
  uint8_t color[4];
  const uint32_t c = CLinearBitmap::shadeColor(ramp, shadeIndex);
  std::memcpy(color, &c, 4);
  const double scaled = std::round(opacity * 128 * ramp.opacity);
  const int32_t op128 = scaled >= 128 ? 128 : scaled > 0 ? int32_t(scaled) : 0;
  if (op128 == 0) return;
  const int32_t rowsEnd = std::min(clip.y + clip.h, height);
  for (int32_t y = std::max(clip.y, 0); y < rowsEnd; ++y) {
    const uint8_t* r = rows + int64_t(y + kGuard) * rowStride;
    const uint32_t start = loadU32(r);
    if (start == kEmpty) continue;
    const int64_t x0 = std::max<int64_t>({int64_t(start) - kGuard, clip.x, 0});
    const int64_t x1 = std::min<int64_t>({int64_t(loadU32(r + 4)) - kGuard, int64_t(clip.x) + clip.w, width});
    const uint8_t* cov = r + 8 + kGuard;
    uint8_t* p = bitmap.pixelAt(int32_t(x0), y);
    for (int64_t x = x0; x < x1; ++x, p += 4) {
      const int32_t v = cov[x];
      if (v < 3) continue;
      const int32_t factor = v * op128;
      for (int i = 0; i < 4; ++i) p[i] = blendByte(p[i], color[i], factor);
    }
  }
}

} // namespace zel
