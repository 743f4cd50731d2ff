#include "UI/CLinearBitmap.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Other/CShadeRamp.h"
#include "UI/LinearBitmapKernels.h"
#include "UI/LinearBitmapPixels.h"
#include "UI/CStrokeCoverage.h"

namespace zel {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

void xorPixel(uint8_t* p, uint32_t pattern) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  v ^= pattern;
  std::memcpy(p, &v, 4);
}

void xorRow(uint8_t* dst, uint32_t pattern, int32_t count) {
  int32_t i = 0;
  // Aligned vectors after a head of whole pixels, as in fillPixels.
  for (; i < count && (reinterpret_cast<uintptr_t>(dst + 4 * i) & 15) != 0; ++i) xorPixel(dst + 4 * i, pattern);
  const __m128i x = _mm_set1_epi32(int32_t(pattern));
  for (; i + 8 <= count; i += 8) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
    const __m128i a = _mm_load_si128(d), b = _mm_load_si128(d + 1);
    _mm_store_si128(d, _mm_xor_si128(a, x));
    _mm_store_si128(d + 1, _mm_xor_si128(b, x));
  }
  for (; i + 4 <= count; i += 4) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
    _mm_store_si128(d, _mm_xor_si128(_mm_load_si128(d), x));
  }
  for (; i < count; ++i) xorPixel(dst + 4 * i, pattern);
}

// Bytes below 240 (those equal to their minimum with 239) get 16.
void brightenBytes(uint8_t* p, int64_t count) {
  const __m128i limit = _mm_set1_epi8(char(239));
  const __m128i step = _mm_set1_epi8(16);
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i* d = reinterpret_cast<__m128i*>(p + i);
    const __m128i v = _mm_loadu_si128(d);
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);
    _mm_storeu_si128(d, _mm_add_epi8(v, _mm_and_si128(below, step)));
  }
  for (; i < count; ++i)
    if (p[i] < 240) p[i] = uint8_t(p[i] + 16);
}

} // namespace

CLinearBitmap::~CLinearBitmap() {
  releasePixels();
  delete coverage;
  if (rowTable != rowTableInside) poolFree(rowTable);
}

void CLinearBitmap::releasePixels() {
  if (pixels) poolFree(pixels);
  pixels = nullptr;
  width = height = stride = 0;
}

bool CLinearBitmap::storeFits(int32_t w, int32_t h) {
  return w > 0 && h > 0 && int64_t(w) * 4 * h <= INT32_MAX;
}

int32_t CLinearBitmap::fixedOpacity(double fraction) {
  const double v = fraction * 32768.0;
  if (std::isnan(v)) return 0;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

uint32_t CLinearBitmap::shadeColor(const CShadeRamp& ramp, uint32_t shadeIndex) {
  if (shadeIndex >= uint32_t(CShadeRamp::kShadeCount) || !ramp.shades) return kWhite;
  const uint8_t* s = ramp.shades + 4 * shadeIndex;
  return pixelColor(s[0], s[1], s[2]);
}

CError* CLinearBitmap::resize(int32_t w, int32_t h, bool clear) {
  if (w == width && h == height) return nullptr;
  releasePixels();
  if (!storeFits(w, h)) return nullptr;
  const size_t bytes = size_t(w) * 4 * size_t(h);
  pixels = static_cast<uint8_t*>(poolAlloc(bytes));
  if (clear) std::memset(pixels, 0, bytes);
  width = w;
  height = h;
  stride = w * 4;
  return nullptr;
}

bool CLinearBitmap::takeSizeOf(const CLinearBitmap& source) {
  if (width != source.width || height != source.height) {
    if (CError* e = resize(source.width, source.height, false)) {
      delete e;
      return false;
    }
  }
  // A size the resize refused leaves this bitmap as it was.
  return width == source.width && height == source.height;
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source) {
  if (&source == this || !takeSizeOf(source) || !pixels) return;
  if (stride == source.stride) {
    std::memcpy(pixels, source.pixels, size_t(height) * size_t(stride));
    return;
  }
  for (int32_t y = 0; y < height; ++y) std::memcpy(pixelAt(0, y), source.pixelAt(0, y), size_t(width) * 4);
}

void CLinearBitmap::copyRect(const CLinearBitmap& source, const CBitmapRect& rect) {
  if (&source == this || !takeSizeOf(source) || !pixels || rect.w < 1 || rect.h < 1) return;
  if (stride == source.stride && rect.w == width && rect.h == height) {
    std::memcpy(pixels, source.pixels, size_t(height) * size_t(stride));
    return;
  }
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    std::memcpy(pixelAt(rect.x, y), source.pixelAt(rect.x, y), size_t(rect.w) * 4);
}

void CLinearBitmap::copyRectShifted(const CLinearBitmap& source, int32_t dx, int32_t dy, const CBitmapRect& rect) {
  // Destination edges in 64 bits: offsets and rectangles may come from far off.
  int64_t left = int64_t(rect.x) + dx, top = int64_t(rect.y) + dy;
  const int64_t right = std::min<int64_t>(left + rect.w, width);
  const int64_t bottom = std::min<int64_t>(top + rect.h, height);
  int64_t sx = rect.x, sy = rect.y;
  if (left < 0) sx -= left, left = 0;
  if (top < 0) sy -= top, top = 0;
  if (left >= right || top >= bottom) return;
  const size_t rowBytes = size_t(right - left) * 4;
  const int64_t rows = bottom - top;
  // Within one bitmap, rows moving down are copied from the bottom up.
  const bool upward = &source == this && top > sy;
  for (int64_t i = 0; i < rows; ++i) {
    const int64_t r = upward ? rows - 1 - i : i;
    std::memmove(pixelAt(int32_t(left), int32_t(top + r)), source.pixelAt(int32_t(sx), int32_t(sy + r)), rowBytes);
  }
}

void CLinearBitmap::blend(const CLinearBitmap& source, double opacity) {
  if (width < 1 || width != source.width || height != source.height) return;
  const int32_t op = fixedOpacity(opacity);
  if (op < kOpacityVisible) return;
  if (op >= kOpacityOpaque) return copyFrom(source);
  const CLinearBitmapKernels& k = linearBitmapKernels();
  if (stride == source.stride && stride == width * 4) {
    k.blendRow(pixels, source.pixels, width * height, op);
    return;
  }
  for (int32_t y = 0; y < height; ++y) k.blendRow(pixelAt(0, y), source.pixelAt(0, y), width, op);
}

void CLinearBitmap::blendRect(const CLinearBitmap& source, const CBitmapRect& rect, double opacity) {
  if (rect.w < 1 || width != source.width || height != source.height) return;
  const int32_t op = fixedOpacity(opacity);
  if (op < kOpacityVisible) return;
  if (op >= kOpacityOpaque) return copyRect(source, rect);
  const CLinearBitmapKernels& k = linearBitmapKernels();
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    k.blendRow(pixelAt(rect.x, y), source.pixelAt(rect.x, y), rect.w, op);
}

void CLinearBitmap::fillRect(const CBitmapRect& rect, const CShadeRamp& ramp, uint32_t shadeIndex, double opacity) {
  const int32_t op = fixedOpacity(opacity * ramp.opacity);
  if (op < kOpacityVisible || rect.w < 1 || rect.h < 1) return;
  const uint32_t color = shadeColor(ramp, shadeIndex);
  if (op >= kOpacityOpaque) {
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y) fillPixels(pixelAt(rect.x, y), color, rect.w);
    return;
  }
  const CLinearBitmapKernels& k = linearBitmapKernels();
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) k.blendColorRow(pixelAt(rect.x, y), color, rect.w, op);
}

void CLinearBitmap::drawHLine(int32_t x1, int32_t x2, int32_t y, uint32_t r, uint32_t g, uint32_t b, int32_t op) {
  if (x2 < x1) return;
  const uint32_t color = pixelColor(r, g, b);
  const int32_t count = int32_t(int64_t(x2) - x1 + 1);
  uint8_t* p = pixelAt(x1, y);
  if (op >= kOpacityOpaque) {
    fillPixels(p, color, count);
  } else if (op >= 0) {
    linearBitmapKernels().blendColorRow(p, color, count, op);
  } else {
    for (int32_t i = 0; i < count; ++i) blendPixelColor(p + 4 * i, color, op);
  }
}

void CLinearBitmap::drawVLine(int32_t x, int32_t y1, int32_t y2, uint32_t r, uint32_t g, uint32_t b, int32_t op) {
  if (y2 < y1) return;
  const uint32_t color = pixelColor(r, g, b);
  for (int64_t y = y1; y <= y2; ++y) {
    uint8_t* p = pixelAt(x, int32_t(y));
    if (op >= kOpacityOpaque) std::memcpy(p, &color, 4);
    else blendPixelColor(p, color, op);
  }
}

void CLinearBitmap::xorRect(const CBitmapRect& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  if (rect.w < 1 || rect.h < 1) return;
  const uint8_t bytes[4] = {r, g, b, a};
  uint32_t pattern;
  std::memcpy(&pattern, bytes, 4);
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) xorRow(pixelAt(rect.x, y), pattern, rect.w);
}

void CLinearBitmap::brighten() {
  if (!pixels) return;
  if (stride == width * 4) return brightenBytes(pixels, int64_t(stride) * height);
  for (int32_t y = 0; y < height; ++y) brightenBytes(pixelAt(0, y), int64_t(width) * 4);
}

} // namespace zel
