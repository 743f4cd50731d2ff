#pragma once
// The software bitmap's operations written plainly from their per-byte
// formulas, one byte at a time: what the optimised bitmap is compared with,
// byte for byte, and the benchmarks' anchor (built there without
// vectorisation). Rectangles lie inside the bitmap, as the callers of the
// bitmap guarantee; only the shifted copy clips.

#include <cstdint>
#include <vector>

#include "UI/CLinearBitmap.h"

namespace zel {
class CShadeRamp;
}

namespace zel::test {

struct RefBitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes; // rows of width * 4 bytes

  RefBitmap() = default;
  RefBitmap(int32_t w, int32_t h) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4) {}
  uint8_t* at(int32_t x, int32_t y) { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
  const uint8_t* at(int32_t x, int32_t y) const { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// A copy of the bitmap's pixels; whether the bitmap holds the same bytes.
RefBitmap refOf(const CLinearBitmap& bitmap);
bool sameBytes(const CLinearBitmap& bitmap, const RefBitmap& ref);

// fraction * 32768, rounded half away from zero.
int32_t refOpacity(double fraction);
// clamp(d + floor(((s - d) * op + 16384) / 32768), 0, 255), one byte.
uint8_t refBlendByte(int32_t d, int32_t s, int32_t op);

void refFillRect(RefBitmap& dst, const CBitmapRect& rect, const CShadeRamp& ramp, uint32_t shadeIndex, double opacity);
void refBlend(RefBitmap& dst, const RefBitmap& src, double opacity);
void refBlendRect(RefBitmap& dst, const RefBitmap& src, const CBitmapRect& rect, double opacity);
void refCopyRect(RefBitmap& dst, const RefBitmap& src, const CBitmapRect& rect);
void refCopyRectShifted(RefBitmap& dst, const RefBitmap& src, int32_t dx, int32_t dy, const CBitmapRect& rect);
void refDrawHLine(RefBitmap& dst, int32_t x1, int32_t x2, int32_t y, uint32_t r, uint32_t g, uint32_t b, int32_t op);
void refDrawVLine(RefBitmap& dst, int32_t x, int32_t y1, int32_t y2, uint32_t r, uint32_t g, uint32_t b, int32_t op);
void refXorRect(RefBitmap& dst, const CBitmapRect& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b);
void refBrighten(RefBitmap& dst);

} // namespace zel::test
