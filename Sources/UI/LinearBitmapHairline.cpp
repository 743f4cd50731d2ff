// The one-pixel lines of CLinearBitmap: Bresenham lines, the hairline
// polyline and the hairline graph.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"
#include "UI/CStrokeCoverage.h"
#include "UI/LinearBitmapGraphColumns.h"
#include "UI/LinearBitmapPixels.h"

namespace zel {

namespace {

// R, G and B of p toward the colour at op (0..32768, floor), the fourth
// byte left.
void blendRGB(uint8_t* p, const uint8_t* color, int32_t op) {
  for (int i = 0; i < 3; ++i) p[i] = uint8_t(p[i] + (((int32_t(color[i]) - p[i]) * op) >> 15));
}

// The Bresenham walk from (x1, y1) to (x2, y2); plot(x, y) for each pixel
// drawn, the end pixel only on the bitmap's edge on the stepping axis.
template <class Plot>
void bresenham(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height, Plot&& plot) {
  const int64_t adx = std::abs(int64_t(x2) - x1), ady = std::abs(int64_t(y2) - y1);
  const int32_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
  const bool alongY = adx <= ady;
  const int64_t major = alongY ? ady : adx, minor = alongY ? adx : ady;
  plot(x1, y1);
  int64_t e = 2 * minor - major;
  int32_t x = x1, y = y1;
  for (int64_t k = 1; k < major; ++k) {
    const bool across = e >= 0;
    if (alongY) {
      y += sy;
      if (across) x += sx;
    } else {
      x += sx;
      if (across) y += sy;
    }
    plot(x, y);
    e += 2 * minor;
    if (across) e -= 2 * major;
  }
  const bool onEdge = alongY ? (y2 == 0 || y2 == height - 1) : (x2 == 0 || x2 == width - 1);
  if (major >= 1 && onEdge) plot(x2, y2);
}

void colorBytes(const CShapeFillInfo& info, uint8_t* color) {
  const uint32_t c = CLinearBitmap::shadeColor(*info.ramp, info.shadeIndex);
  std::memcpy(color, &c, 4);
}

} // namespace

void CLinearBitmap::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t r, uint32_t g, uint32_t b) {
  const uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
  bresenham(x1, y1, x2, y2, width, height, [&](int32_t x, int32_t y) { std::memcpy(pixelAt(x, y), bytes, 4); });
}

void CLinearBitmap::blendLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t r, uint32_t g, uint32_t b, int32_t op) {
  const uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
  op = std::clamp(op, 0, 32768);
  bresenham(x1, y1, x2, y2, width, height, [&](int32_t x, int32_t y) { blendRGB(pixelAt(x, y), bytes, op); });
}

void CLinearBitmap::drawHairPolyline(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy,
                                     const CBitmapRect& clip) {
  if (!bitmap.getPixels() || !info.points || !info.ramp || info.count < 2 || clip.w < 1 || clip.h < 1) return;
  uint8_t color[4];
  colorBytes(info, color);
  const int32_t op = fixedOpacity(info.opacity);
  constexpr double kEdge = 0.00001;
  const CClipBox box{clip.x + kEdge, clip.y + kEdge, clip.x + clip.w - kEdge, clip.y + clip.h - kEdge};
  bool lastSurvived = false;
  int32_t endX = 0, endY = 0;
  const double* p = info.points;
  for (int32_t i = 0; i + 1 < info.count; ++i) {
    double x1 = p[2 * i] + dx, y1 = p[2 * i + 1] + dy, x2 = p[2 * i + 2] + dx, y2 = p[2 * i + 3] + dy;
    lastSurvived = clipSegment(box, x1, y1, x2, y2) == 0;
    if (!lastSurvived) continue;
    // The clipped ends lie inside the clip, so their pixels do.
    auto pixel = [&](double v, int32_t lo, int32_t extent) {
      return std::clamp(int32_t(std::floor(v)), lo, lo + extent - 1);
    };
    const int32_t ax = pixel(x1, clip.x, clip.w), ay = pixel(y1, clip.y, clip.h);
    endX = pixel(x2, clip.x, clip.w), endY = pixel(y2, clip.y, clip.h);
    if (op >= kOpacityOpaque) bitmap.drawLine(ax, ay, endX, endY, color[0], color[1], color[2]);
    else bitmap.blendLine(ax, ay, endX, endY, color[0], color[1], color[2], op);
  }
  if (!lastSurvived) return;
  uint8_t* end = bitmap.pixelAt(endX, endY);
  if (op >= kOpacityOpaque) std::memcpy(end, color, 3);
  else blendRGB(end, color, std::max(op, 0));
}

void CLinearBitmap::drawHairGraph(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy,
                                  const CBitmapRect& clip) {
  CGraphColumns cols;
  if (!bitmap.getPixels() || !info.ramp || clip.w < 1 || clip.h < 1 || !cols.init(info.points, info.count, dx, clip)) return;
  uint8_t color[4];
  colorBytes(info, color);
  const int32_t op = fixedOpacity(info.opacity);
  const int64_t clipTop = clip.y, clipBottom = int64_t(clip.y) + clip.h - 1;
  walkGraphColumns(cols, [&](int32_t x, int64_t i) {
    int64_t own, top, bottom;
    cols.runAt(info.points, dy, i, own, top, bottom);
    top = std::max(top, clipTop), bottom = std::min(bottom, clipBottom);
    if (top <= bottom) bitmap.drawVLine(x, int32_t(top), int32_t(bottom), color[0], color[1], color[2], op);
  });
}

} // namespace zel
