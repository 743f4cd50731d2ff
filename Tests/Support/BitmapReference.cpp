#include "Support/BitmapReference.h"

#include <cmath>
#include <cstring>

#include "Other/CShadeRamp.h"

namespace zel::test {

RefBitmap refOf(const CLinearBitmap& bitmap) {
  RefBitmap ref(bitmap.getWidth(), bitmap.getHeight());
  for (int32_t y = 0; y < ref.height; ++y) std::memcpy(ref.at(0, y), bitmap.pixelAt(0, y), size_t(ref.width) * 4);
  return ref;
}

bool sameBytes(const CLinearBitmap& bitmap, const RefBitmap& ref) {
  if (bitmap.getWidth() != ref.width || bitmap.getHeight() != ref.height) return false;
  for (int32_t y = 0; y < ref.height; ++y)
    if (std::memcmp(ref.at(0, y), bitmap.pixelAt(0, y), size_t(ref.width) * 4) != 0) return false;
  return true;
}

int32_t refOpacity(double fraction) {
  const double v = fraction * 32768;
  return int32_t(v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

uint8_t refBlendByte(int32_t d, int32_t s, int32_t op) {
  // >> of a negative value is floor division by 32768.
  const int64_t v = d + ((int64_t(s - d) * op + 16384) >> 15);
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

namespace {

// Every byte of the pixel toward s, or set to s from the opaque threshold.
void blendPixel(uint8_t* d, const uint8_t* s, int32_t op) {
  for (int i = 0; i < 4; ++i) d[i] = op >= 32640 ? s[i] : refBlendByte(d[i], s[i], op);
}

} // namespace

void refFillRect(RefBitmap& dst, const CBitmapRect& rect, const CShadeRamp& ramp, uint32_t shadeIndex, double opacity) {
  const int32_t op = refOpacity(opacity * ramp.opacity);
  if (op < 129 || rect.w < 1 || rect.h < 1) return;
  uint8_t color[4] = {255, 255, 255, 255};
  if (shadeIndex < 256 && ramp.shades) {
    for (int i = 0; i < 3; ++i) color[i] = ramp.shades[shadeIndex * 4 + i];
  }
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) blendPixel(dst.at(x, y), color, op);
}

void refBlend(RefBitmap& dst, const RefBitmap& src, double opacity) {
  if (dst.width < 1 || dst.width != src.width || dst.height != src.height) return;
  refBlendRect(dst, src, {0, 0, dst.width, dst.height}, opacity);
}

void refBlendRect(RefBitmap& dst, const RefBitmap& src, const CBitmapRect& rect, double opacity) {
  if (rect.w < 1 || dst.width != src.width || dst.height != src.height) return;
  const int32_t op = refOpacity(opacity);
  if (op < 129) return;
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) blendPixel(dst.at(x, y), src.at(x, y), op);
}

void refCopyRect(RefBitmap& dst, const RefBitmap& src, const CBitmapRect& rect) {
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x)
      for (int i = 0; i < 4; ++i) dst.at(x, y)[i] = src.at(x, y)[i];
}

void refCopyRectShifted(RefBitmap& dst, const RefBitmap& src, int32_t dx, int32_t dy, const CBitmapRect& rect) {
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
      const int64_t tx = int64_t(x) + dx, ty = int64_t(y) + dy;
      if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
      for (int i = 0; i < 4; ++i) dst.at(int32_t(tx), int32_t(ty))[i] = src.at(x, y)[i];
    }
  }
}

void refDrawHLine(RefBitmap& dst, int32_t x1, int32_t x2, int32_t y, uint32_t r, uint32_t g, uint32_t b, int32_t op) {
  const uint8_t color[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
  for (int32_t x = x1; x <= x2; ++x) blendPixel(dst.at(x, y), color, op);
}

void refDrawVLine(RefBitmap& dst, int32_t x, int32_t y1, int32_t y2, uint32_t r, uint32_t g, uint32_t b, int32_t op) {
  const uint8_t color[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
  for (int32_t y = y1; y <= y2; ++y) blendPixel(dst.at(x, y), color, op);
}

void refXorRect(RefBitmap& dst, const CBitmapRect& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t pattern[4] = {r, g, b, a};
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x)
      for (int i = 0; i < 4; ++i) dst.at(x, y)[i] ^= pattern[i];
}

void refBrighten(RefBitmap& dst) {
  for (uint8_t& v : dst.bytes)
    if (v < 240) v = uint8_t(v + 16);
}

} // namespace zel::test
