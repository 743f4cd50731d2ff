// The brush-stroke fill routines of CLinearBitmap.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Other/CBrush.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"
#include "UI/CStrokeCoverage.h"

namespace zel {

namespace {

bool canStroke(const CLinearBitmap& bitmap, const CShapeFillInfo& info) {
  return bitmap.getPixels() && info.brush && info.ramp && info.points && info.count >= 2 && info.brush->getTable() &&
         info.brush->getStampSize() >= 1;
}

// The stamp of the brush at pixel (sx, sy) with phases (px, py), cut to the
// clip, blended into R, G and B by its coverage at op.
void blendStamp(CLinearBitmap& bitmap, const CBrush& brush, int64_t sx, int64_t sy, int32_t px, int32_t py,
                const uint8_t* color, int32_t op, const CBitmapRect& clip) {
  const int32_t size = int32_t(brush.getStampSize()), shift = int32_t(brush.getShift());
  const int64_t x0 = std::max<int64_t>(sx, clip.x), x1 = std::min<int64_t>(sx + size, int64_t(clip.x) + clip.w);
  const int64_t y0 = std::max<int64_t>(sy, clip.y), y1 = std::min<int64_t>(sy + size, int64_t(clip.y) + clip.h);
  if (x0 >= x1 || y0 >= y1) return;
  const uint8_t* table = brush.getTable() + ((int64_t(py) * size) << shift) * size + int64_t(px) * size;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* src = table + (y - sy) * brush.getStampRowStride() + (x0 - sx);
    uint8_t* p = bitmap.pixelAt(int32_t(x0), int32_t(y));
    for (int64_t x = x0; x < x1; ++x, p += 4) {
      const int64_t c = *src++;
      for (int i = 0; i < 3; ++i) {
        const int64_t d = p[i], s = color[i];
        p[i] = uint8_t(op >= 32640 ? d + (((s - d) * c) >> 8) : d + (((s - d) * c * op) >> 23));
      }
    }
  }
}

void stampAt(CLinearBitmap& bitmap, const CBrush& brush, double x, double y, const uint8_t* color, int32_t op,
             const CBitmapRect& clip) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t phases = 1 << brush.getShift();
  blendStamp(bitmap, brush, int64_t(fx), int64_t(fy), int32_t((x - fx) * phases), int32_t((y - fy) * phases), color, op,
             clip);
}

} // namespace

void CLinearBitmap::fillNothing(CLinearBitmap&, const CShapeFillInfo&, int32_t, int32_t, const CBitmapRect&) {}

CStrokeCoverage& CLinearBitmap::strokeCoverage() {
  if (!coverage) coverage = new CStrokeCoverage;
  coverage->init(width, height);
  return *coverage;
}

void CLinearBitmap::strokePolyline(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy,
                                   const CBitmapRect& clip) {
  if (!canStroke(bitmap, info)) return;
  CStrokeCoverage& rows = bitmap.strokeCoverage();
  rows.addPolyline(info.points, info.count, *info.brush, dx, dy);
  rows.sweep(bitmap, clip, *info.ramp, info.shadeIndex, info.opacity);
}

void CLinearBitmap::strokeGraph(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy,
                                const CBitmapRect& clip) {
  if (!canStroke(bitmap, info) || !std::isfinite(info.points[0])) return;
  // Point i counts as lying in column c0 + i + dx; the run within the stamp
  // size of the clip's columns is stroked.
  const int64_t size = info.brush->getStampSize();
  const int64_t c0 = int64_t(std::clamp(std::floor(info.points[0]), -4e18, 4e18)) + dx;
  const int64_t right = int64_t(clip.x) + clip.w + size;
  if (c0 >= right) return;
  const int64_t first = std::max<int64_t>(0, clip.x - size - c0);
  const int64_t last = std::min<int64_t>(info.count - 1, right - 1 - c0);
  if (last - first + 1 < 2) return;
  CStrokeCoverage& rows = bitmap.strokeCoverage();
  rows.addPolyline(info.points + 2 * first, int32_t(last - first + 1), *info.brush, dx, dy);
  rows.sweep(bitmap, clip, *info.ramp, info.shadeIndex, info.opacity);
}

void CLinearBitmap::stampPolyline(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy,
                                  const CBitmapRect& clip) {
  if (!canStroke(bitmap, info)) return;
  const CBrush& brush = *info.brush;
  const int32_t op = std::clamp(fixedOpacity(info.opacity * info.ramp->opacity), 0, 32768);
  if (op == 0) return;
  uint8_t color[4];
  const uint32_t c = shadeColor(*info.ramp, info.shadeIndex);
  std::memcpy(color, &c, 4);
  const double o = brush.getStampOffset();
  constexpr double kWiden = 15.99999;
  const CClipBox box{clip.x - kWiden, clip.y - kWiden, clip.x + clip.w + kWiden, clip.y + clip.h + kWiden};
  const double* p = info.points;
  for (int32_t i = 0; i + 1 < info.count; ++i) {
    double x1 = p[2 * i] + dx - o, y1 = p[2 * i + 1] + dy - o;
    double x2 = p[2 * i + 2] + dx - o, y2 = p[2 * i + 3] + dy - o;
    if (clipSegment(box, x1, y1, x2, y2)) continue;
    const double ddx = x2 - x1, ddy = y2 - y1;
    const double length = std::sqrt(ddx * ddx + ddy * ddy);
    double n = std::floor(length * 3 / brush.getWidth());
    if (!(n >= 1)) n = 1;
    n = std::min(n, std::floor(length * 16) + 1);
    for (int64_t k = 0; k < int64_t(n); ++k) stampAt(bitmap, brush, x1 + ddx * k / n, y1 + ddy * k / n, color, op, clip);
  }
  const double lx = p[2 * info.count - 2] + dx - o, ly = p[2 * info.count - 1] + dy - o;
  if (lx >= box.x0 && lx <= box.x1 && ly >= box.y0 && ly <= box.y1) stampAt(bitmap, brush, lx, ly, color, op, clip);
}

} // namespace zel
