// The graph area fill of CLinearBitmap, its span operations and row table.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CMemPool.h"
#include "Core/RoundSaturated.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"
#include "UI/CShapeFillInfo.h"
#include "UI/LinearBitmapGraphColumns.h"
#include "UI/LinearBitmapPixels.h"

namespace zel {

namespace {

uint8_t channel(double v) { return uint8_t(std::clamp<int32_t>(roundSaturated<int32_t>(v), 0, 255)); }

int32_t opacity15(double v) { return std::clamp<int32_t>(roundSaturated<int32_t>(v), 0, 32767); }

} // namespace

void CLinearBitmap::spanOpacityTable(const uint32_t* table, uint32_t r, uint32_t g, uint32_t b, int32_t x, int32_t y1, int32_t y2) {
  const uint32_t color = pixelColor(r, g, b);
  for (int32_t y = y1; y < y2; ++y) blendPixelColor(pixelAt(x, y), color, int32_t(table[y - y1]));
}

void CLinearBitmap::spanOpacityRamp(const uint32_t* table, int32_t start, int32_t step, uint32_t r, uint32_t g, uint32_t b,
                                    int32_t x, int32_t y1, int32_t y2) {
  const uint32_t color = pixelColor(r, g, b);
  for (int32_t y = y1; y < y2; ++y) {
    const int64_t i = y - y1;
    blendPixelColor(pixelAt(x, y), color, int32_t((int64_t(table[i]) * (start + i * step)) >> 15));
  }
}

void CLinearBitmap::spanColorRamp(const uint32_t* table, int32_t start, int32_t step, int32_t x, int32_t y1, int32_t y2) {
  for (int32_t y = y1; y < y2; ++y) {
    const int64_t i = y - y1;
    blendPixelColor(pixelAt(x, y), table[i], int32_t(start + i * step));
  }
}

void CLinearBitmap::spanFade(int32_t start, int32_t end, uint32_t r, uint32_t g, uint32_t b, int32_t x, int32_t y1, int32_t y2) {
  if (y2 <= y1) return;
  const uint32_t color = pixelColor(r, g, b);
  const int64_t step = (int64_t(end) - start) / std::max<int64_t>(int64_t(y2) - y1 - 1, 1);
  for (int32_t y = y1; y < y2; ++y) blendPixelColor(pixelAt(x, y), color, int32_t(start + (y - y1) * step));
}

void CLinearBitmap::spanColors(const uint32_t* table, int32_t op, int32_t x, int32_t y1, int32_t y2) {
  for (int32_t y = y1; y < y2; ++y) {
    if (op >= kOpacityOpaque) std::memcpy(pixelAt(x, y), &table[y - y1], 4);
    else blendPixelColor(pixelAt(x, y), table[y - y1], op);
  }
}

void CLinearBitmap::resizeRowTable(int32_t count) {
  if (count > rowTableCapacity) {
    auto* entries = static_cast<uint32_t*>(poolAlloc(size_t(count) * 4));
    std::memcpy(entries, rowTable, size_t(rowTableCount) * 4);
    if (rowTable != rowTableInside) poolFree(rowTable);
    rowTable = entries;
    rowTableCapacity = count;
  }
  rowTableCount = std::max(count, 0);
}

void CLinearBitmap::fillGraph(CLinearBitmap& bitmap, const CShapeFillInfo& info, int32_t dx, int32_t dy, const CBitmapRect& clip) {
  CGraphColumns cols;
  if (!bitmap.getPixels() || !info.ramp || clip.w < 1 || clip.h < 1 || !cols.init(info.points, info.count, dx, clip)) return;
  const bool twoCurves = info.secondCurve && info.secondPoints;
  const bool alpha = info.alphaGradient;
  uint8_t color[4];
  const uint32_t shade = shadeColor(*info.ramp, info.shadeIndex);
  std::memcpy(color, &shade, 4);

  // The gradient: Ce at the area's edges, Cb on its baseline (row k from
  // the clip top).
  const double H = info.areaHeight, F = info.baselineFraction, Ce = info.edgeValue, Cb = info.baselineValue;
  const int64_t k = int64_t(dy) - clip.y + roundSaturated<int32_t>(info.areaTop + H * F);
  double s1 = F > 0 ? (Cb - Ce) / (H * F) : 0;
  double s2 = F < 1 ? (Ce - Cb) / ((1 - F) * H) : 0;
  if (!std::isfinite(s1)) s1 = 0;
  if (!std::isfinite(s2)) s2 = 0;
  const int64_t K = clip.y + std::clamp<int64_t>(k, 0, clip.h);
  const int32_t base = opacity15(info.opacity * 32768);
  const int32_t edgeMax = alpha ? 32767 : base;

  int64_t count = bitmap.rowTableCount;
  while (count < clip.h) count = count + count * 10 / 16 + 1;
  if (count != bitmap.rowTableCount) bitmap.resizeRowTable(int32_t(count));
  uint32_t* table = bitmap.rowTable;
  for (int32_t r = 0; r < clip.h; ++r) {
    const double g = r < k ? Cb - s1 * double(k - r) : Cb + s2 * double(r - k);
    table[r] = alpha ? uint32_t(opacity15(g * info.opacity * 32768))
                     : pixelColor(channel(color[0] * g), channel(color[1] * g), channel(color[2] * g));
  }

  const int64_t clipTop = clip.y, clipEnd = int64_t(clip.y) + clip.h;
  auto cut = [&](int64_t& a, int64_t& b) {
    a = std::max(a, clipTop), b = std::min(b, clipEnd);
    return a < b;
  };
  walkGraphColumns(cols, [&](int32_t x, int64_t i) {
    int64_t own, T, bottom;
    cols.runAt(info.points, dy, i, own, T, bottom);
    int64_t N = bottom - T + 1;
    int64_t own2 = 0, T2 = 0, N2 = 0;
    if (twoCurves) {
      int64_t bottom2;
      cols.runAt(info.secondPoints, dy, i, own2, T2, bottom2);
      N2 = bottom2 - T2 + 1;
    }
    if (info.antiAliasedEdge) {
      // N + 1 rows fading in toward the baseline from above, or out from it.
      const bool above = own < K;
      if (above) --T;
      ++N;
      const int64_t step = edgeMax / N;
      for (int64_t j = 0; j < N; ++j) {
        const int64_t y = T + j;
        if (y < clipTop || y >= clipEnd) continue;
        const int32_t op = int32_t(above ? j * step : edgeMax - j * step);
        uint8_t* p = bitmap.pixelAt(x, int32_t(y));
        if (alpha) blendPixelColor(p, shade, int32_t((int64_t(table[y - clipTop]) * op) >> 15));
        else blendPixelColor(p, table[y - clipTop], op);
      }
    }
    const bool firstUpper = T <= T2;
    int64_t a, b;
    if (!alpha) {
      if (twoCurves) a = (firstUpper ? T : T2) + 1, b = firstUpper ? T2 + N2 : T + N;
      else a = T + N, b = clipEnd;
      if (cut(a, b)) bitmap.spanColors(table + (a - clipTop), base, x, int32_t(a), int32_t(b));
    } else if (!twoCurves) {
      if (own >= K) a = K, b = T + 1;
      else a = T + N, b = K;
      if (cut(a, b)) bitmap.spanOpacityTable(table + (a - clipTop), color[0], color[1], color[2], x, int32_t(a), int32_t(b));
    } else {
      // Linear between the curves: Cb at curve 1, Ce at curve 2.
      const int64_t U = firstUpper ? T : T2, L = firstUpper ? T2 + N2 : T + N, r0 = U + 1;
      const double p = firstUpper ? Cb : Ce, q = firstUpper ? Ce : Cb;
      const double span = double(std::max<int64_t>(L - U - 2, 1));
      auto w = [&](int64_t r) { return p + double(r - r0) * (q - p) / span; };
      a = r0, b = L;
      if (cut(a, b))
        bitmap.spanFade(opacity15(w(a) * base), opacity15(w(b) * base), color[0], color[1], color[2], x, int32_t(a), int32_t(b));
    }
  });
}

} // namespace zel
