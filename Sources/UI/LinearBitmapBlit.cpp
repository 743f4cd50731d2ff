// CLinearBitmap::blitImage and its span writers: one writer per pixel format,
// run kind and opacity class (full from 32640), chosen once per blit.

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "Core/RawBytes.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayerData.h"
#include "UI/CLinearBitmap.h"
#include "UI/LinearBitmapPixels.h"

namespace zel {

namespace {

// data, first destination pixel, pixel count, opacity, shade table.
using SpanWriter = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, const uint8_t*);

const uint8_t* shadeOf(const uint8_t* shades, uint8_t index) { return shades + 4 * index; }

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void fill32(uint8_t* dst, uint32_t color, int32_t n) {
  const __m128i c = _mm_set1_epi32(int32_t(color));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), c);
  for (; i < n; ++i) std::memcpy(dst + 4 * i, &color, 4);
}

// d + floor((s - d) * f / 2^shift) for R, G, B; the fourth byte stays.
template <int Shift>
void mixRGB(uint8_t* d, const uint8_t* s, int64_t f) {
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((int64_t(s[c]) - d[c]) * f) >> Shift));
}

// The rounded blend of all four bytes toward s by f in 1/32768.
void blend4(uint8_t* d, const uint8_t* s, int32_t f) {
  for (int c = 0; c < 4; ++c) d[c] = blendByte(d[c], s[c], f);
}

// Format 1 blended pixels at full opacity toward one colour:
// d + floor((s - d) a / 256) = (d (256 - a) + s a) >> 8, which stays in 16 bits.
void alphaSpanFull(const uint8_t* a, uint8_t* dst, int32_t n, const uint8_t* color) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(load32(color))), zero);
  const __m128i k256 = _mm_set1_epi16(256);
  // RGB lanes take the alpha, the fourth lane 0 (d stays).
  const __m128i rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128i av = _mm_and_si128(
        _mm_unpacklo_epi64(_mm_set1_epi16(short(a[i])), _mm_set1_epi16(short(a[i + 1]))), rgbMask);
    uint64_t raw;
    std::memcpy(&raw, dst + 4 * i, 8);
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(raw)), zero);
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k256, av)), _mm_mullo_epi16(s, av)), 8);
    const int64_t out = _mm_cvtsi128_si64(_mm_packus_epi16(v, v));
    std::memcpy(dst + 4 * i, &out, 8);
  }
  for (; i < n; ++i) mixRGB<8>(dst + 4 * i, color, a[i]);
}

// Format 1: alpha mask in shade 255.
void f1Blended(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  const uint8_t* s = shadeOf(shades, 255);
  for (int32_t i = 0; i < n; ++i) mixRGB<23>(dst + 4 * i, s, int64_t(data[i]) * op);
}
void f1BlendedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  alphaSpanFull(data, dst, n, shadeOf(shades, 255));
}
void f1Opaque(const uint8_t*, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  const uint8_t* s = shadeOf(shades, 255);
  for (int32_t i = 0; i < n; ++i) mixRGB<15>(dst + 4 * i, s, op);
}
void f1OpaqueFull(const uint8_t*, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  fill32(dst, load32(shadeOf(shades, 255)), n);
}

// Format 2: shade index and alpha.
void f2Blended(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  const int32_t k = op >> 8;
  for (int32_t i = 0; i < n; ++i) blend4(dst + 4 * i, shadeOf(shades, data[2 * i]), data[2 * i + 1] * k);
}
void f2BlendedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  for (int32_t i = 0; i < n; ++i) mixRGB<8>(dst + 4 * i, shadeOf(shades, data[2 * i]), data[2 * i + 1]);
}
void f2Opaque(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  for (int32_t i = 0; i < n; ++i) blend4(dst + 4 * i, shadeOf(shades, data[i]), op);
}
void f2OpaqueFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  for (int32_t i = 0; i < n; ++i) std::memcpy(dst + 4 * i, shadeOf(shades, data[i]), 4);
}
void f2Repeated(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  const uint8_t* s = shadeOf(shades, data[0]);
  for (int32_t i = 0; i < n; ++i) mixRGB<15>(dst + 4 * i, s, op);
}
void f2RepeatedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  fill32(dst, load32(shadeOf(shades, data[0])), n);
}

// Format 4: R, G, B, A.
void f4Blended(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
  const int32_t k = op >> 8;
  for (int32_t i = 0; i < n; ++i) blend4(dst + 4 * i, data + 4 * i, data[4 * i + 3] * k);
}
void f4BlendedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
  for (int32_t i = 0; i < n; ++i) blend4(dst + 4 * i, data + 4 * i, data[4 * i + 3] * 128);
}
void f4Opaque(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
  for (int32_t i = 0; i < n; ++i) blend4(dst + 4 * i, data + 4 * i, op);
}
void f4OpaqueFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
  std::memcpy(dst, data, size_t(n) * 4);
}
void f4Repeated(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
  for (int32_t i = 0; i < n; ++i) blend4(dst + 4 * i, data, op);
}
void f4RepeatedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
  fill32(dst, load32(data) | 0xFF000000u, n);
}

// [format 1, 2, 4][partial, full][kind 1, 2, 3]
constexpr SpanWriter kWriters[3][2][3] = {
    {{f1Blended, f1Opaque, f1Opaque}, {f1BlendedFull, f1OpaqueFull, f1OpaqueFull}},
    {{f2Blended, f2Opaque, f2Repeated}, {f2BlendedFull, f2OpaqueFull, f2RepeatedFull}},
    {{f4Blended, f4Opaque, f4Repeated}, {f4BlendedFull, f4OpaqueFull, f4RepeatedFull}},
};

} // namespace

void CLinearBitmap::blitImage(const CImageBlit& blit, int32_t x, int32_t y, const CBitmapRect& clip) {
  const CImageLayerData* layer = blit.layer;
  if (blit.opacity < 1 || !layer || !layer->coded || !pixels || !blit.shadeTable) return;
  const int64_t left = int64_t(x) + blit.xOffset, top = int64_t(y) + blit.yOffset;
  const int64_t clipLeft = std::max<int64_t>(clip.x, 0), clipTop = std::max<int64_t>(clip.y, 0);
  const int64_t clipRight = std::min<int64_t>(int64_t(clip.x) + clip.w, width);
  const int64_t clipBottom = std::min<int64_t>(int64_t(clip.y) + clip.h, height);
  const int64_t x0 = std::max(clipLeft, left), x1 = std::min(left + blit.width, clipRight);
  const int64_t y0 = std::max(clipTop, top), y1 = std::min(top + blit.height, clipBottom);
  if (x0 >= x1 || y0 >= y1) return;

  const int32_t format = blit.format;
  const int32_t f = format == 1 ? 0 : format == 2 ? 1 : 2;
  const int32_t storedFormat = f == 0 ? 1 : f == 1 ? 2 : 4;
  const SpanWriter* writers = kWriters[f][blit.partial ? 0 : 1];
  // Bytes a pixel of each kind takes in a run (kind 3 keeps its one pixel).
  const int32_t pixelBytes[4] = {0, storedFormat, CImageLayerData::opaqueBytes(storedFormat), 0};
  const int32_t opaqueSize = CImageLayerData::opaqueBytes(storedFormat);
  const uint8_t* block = layer->pixelData();
  const int32_t op = blit.opacity;
  const uint8_t* shades = blit.shadeTable;
  const int64_t visible = x1 - x0;

  for (int64_t row = y0; row < y1; ++row) {
    const uint32_t offset = loadU32LE(block + 2 + 4 * (row - top));
    if (offset == 0) continue;
    const uint8_t* p = block + offset;
    int64_t skip = x0 - left, remaining = visible;
    uint8_t* dst = pixelAt(int32_t(x0), int32_t(row));
    while (remaining > 0) {
      uint32_t header = *p++;
      if (header & 4) header |= uint32_t(*p++) << 8;
      int64_t count = header >> 3;
      const uint32_t kind = header & 3;
      const uint8_t* data = p;
      p += kind == 3 ? opaqueSize : count * pixelBytes[kind];
      if (skip > 0) {
        if (count <= skip) {
          skip -= count;
          continue;
        }
        data += skip * pixelBytes[kind];
        count -= skip;
        skip = 0;
      }
      const int32_t n = int32_t(std::min(count, remaining));
      if (kind != 0) writers[kind - 1](data, dst, n, op, shades);
      dst += 4 * int64_t(n);
      remaining -= n;
    }
  }
}

} // namespace zel
