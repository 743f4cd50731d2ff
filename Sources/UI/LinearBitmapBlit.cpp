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

// Two pixels at a time in 16-bit lanes (4 channels each). The products of a
// colour difference (-255..255) and a factor below 2^15 are formed in 32
// bits, so every formula is exact.
__m128i load2(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(v)), _mm_setzero_si128());
}
void store2(uint8_t* p, __m128i v16) {
  const int64_t v = _mm_cvtsi128_si64(_mm_packus_epi16(v16, v16));
  std::memcpy(p, &v, 8);
}
__m128i pair4(const uint8_t* a, const uint8_t* b) {
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(x)), _mm_cvtsi32_si128(int32_t(y))),
                           _mm_setzero_si128());
}
// Factor lanes: f0 for the first pixel's channels, f1 for the second's; the
// fourth lanes get f0x / f1x.
__m128i factors(int32_t f0, int32_t f0x, int32_t f1, int32_t f1x) {
  return _mm_set_epi16(short(f1x), short(f1), short(f1), short(f1), short(f0x), short(f0), short(f0), short(f0));
}
// (s - d) * f + add, shifted right arithmetically, added to d.
template <int Shift, int Add>
__m128i mix(__m128i d, __m128i s, __m128i f) {
  const __m128i diff = _mm_sub_epi16(s, d);
  const __m128i lo = _mm_mullo_epi16(diff, f), hi = _mm_mulhi_epi16(diff, f);
  const __m128i add = _mm_set1_epi32(Add);
  const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), add), Shift);
  const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), add), Shift);
  return _mm_add_epi16(d, _mm_packs_epi32(a, b));
}
// d + floor((s - d) * F / 2^23) for F = high * 256 + low, high < 2^15:
// floor((P + floor(Q / 256)) / 2^15) with P = diff * high, Q = diff * low.
// floor(Q / 256) is the high half of (2 diff) (128 low), both within 16 bits.
__m128i mix23(__m128i d, __m128i s, __m128i high, __m128i low128) {
  const __m128i diff = _mm_sub_epi16(s, d);
  const __m128i pl = _mm_mullo_epi16(diff, high), ph = _mm_mulhi_epi16(diff, high);
  const __m128i q = _mm_mulhi_epi16(_mm_add_epi16(diff, diff), low128);
  const __m128i qSign = _mm_srai_epi16(q, 15);
  const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(pl, ph), _mm_unpacklo_epi16(q, qSign)), 15);
  const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(pl, ph), _mm_unpackhi_epi16(q, qSign)), 15);
  return _mm_add_epi16(d, _mm_packs_epi32(a, b));
}

// The rounded blend of all four bytes toward s by f in 1/32768.
void blend4(uint8_t* d, const uint8_t* s, int32_t f) {
  for (int c = 0; c < 4; ++c) d[c] = blendByte(d[c], s[c], f);
}
// d + floor((s - d) * f / 2^shift) for R, G, B; the fourth byte stays.
// (Products stay within 32 bits for every factor the writers pass.)
template <int Shift>
void mixRGB(uint8_t* d, const uint8_t* s, int32_t f) {
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((int32_t(s[c]) - d[c]) * f) >> Shift));
}

// The alphas of two pixels as 16-bit lanes (a0 a0 a0 0 a1 a1 a1 0): the
// R, G, B lanes take the alpha, the fourth lanes 0.
__m128i alphaPair(const uint8_t* a) {
  const __m128i rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  __m128i av = _mm_unpacklo_epi8(_mm_cvtsi32_si128(a[0] | a[1] << 8), _mm_setzero_si128());
  av = _mm_unpacklo_epi16(av, av);
  return _mm_and_si128(_mm_unpacklo_epi32(av, av), rgbMask);
}

// (d (256 - a) + s a) >> 8 in 16-bit lanes.
__m128i mixAlpha(__m128i d, __m128i s, __m128i a) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(256), a)), _mm_mullo_epi16(s, a)), 8);
}

// Format 1 blended pixels at full opacity toward one colour:
// d + floor((s - d) a / 256) = (d (256 - a) + s a) >> 8, which stays in 16 bits.
void alphaSpanFull(const uint8_t* a, uint8_t* dst, int32_t n, const uint8_t* color) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(load32(color))), zero);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i v01 = mixAlpha(_mm_unpacklo_epi8(d, zero), s, alphaPair(a + i));
    const __m128i v23 = mixAlpha(_mm_unpackhi_epi8(d, zero), s, alphaPair(a + i + 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(v01, v23));
  }
  if (i + 2 <= n) {
    store2(dst + 4 * i, mixAlpha(load2(dst + 4 * i), s, alphaPair(a + i)));
    i += 2;
  }
  if (i < n) {
    const uint8_t pair[2] = {a[i], 0};
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(dst + 4 * i))), zero);
    const __m128i v = mixAlpha(d, s, alphaPair(pair));
    const uint32_t out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    std::memcpy(dst + 4 * i, &out, 4);
  }
}

// Format 1: alpha mask in shade 255.
void f1Blended(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  const uint8_t* color = shadeOf(shades, 255);
  const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(load32(color))), _mm_setzero_si128());
  const __m128i opv = _mm_set1_epi16(short(op)), low8 = _mm_set1_epi16(255);
  // F = a op in two 16-bit halves, then split at bit 8 for mix23.
  auto mixPair = [&](__m128i d, const uint8_t* a2) {
    const __m128i a = alphaPair(a2);
    const __m128i lo = _mm_mullo_epi16(a, opv), hi = _mm_mulhi_epu16(a, opv);
    const __m128i high = _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8));
    return mix23(d, s, high, _mm_slli_epi16(_mm_and_si128(lo, low8), 7));
  };
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i v01 = mixPair(_mm_unpacklo_epi8(d, zero), data + i);
    const __m128i v23 = mixPair(_mm_unpackhi_epi8(d, zero), data + i + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(v01, v23));
  }
  if (i + 2 <= n) {
    store2(dst + 4 * i, mixPair(load2(dst + 4 * i), data + i));
    i += 2;
  }
  if (i < n) mixRGB<23>(dst + 4 * i, color, data[i] * op);
}
void f1BlendedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  alphaSpanFull(data, dst, n, shadeOf(shades, 255));
}
// R, G, B toward one colour by floor(op / 32768); the fourth byte stays.
inline __attribute__((always_inline)) void floorSpan(uint8_t* dst, int32_t n, int32_t op, const uint8_t* color) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(load32(color))), zero);
  const __m128i f = _mm_and_si128(_mm_set1_epi16(short(op)), _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i lo = mix<15, 0>(_mm_unpacklo_epi8(d, zero), s, f), hi = mix<15, 0>(_mm_unpackhi_epi8(d, zero), s, f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(lo, hi));
  }
  for (; i + 2 <= n; i += 2) store2(dst + 4 * i, mix<15, 0>(load2(dst + 4 * i), s, f));
  if (i < n) mixRGB<15>(dst + 4 * i, color, op);
}
void f1Opaque(const uint8_t*, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  floorSpan(dst, n, op, shadeOf(shades, 255));
}
void f1OpaqueFull(const uint8_t*, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  fillPixels(dst, load32(shadeOf(shades, 255)), n);
}

// The rounded blend toward each pixel's colour (colorOf(i)) by factorOf(i).
template <class Color, class Factor>
void blendSpan(uint8_t* dst, int32_t n, Color colorOf, Factor factorOf) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const int32_t f0 = factorOf(i), f1 = factorOf(i + 1);
    store2(dst + 4 * i, mix<15, 16384>(load2(dst + 4 * i), pair4(colorOf(i), colorOf(i + 1)), factors(f0, f0, f1, f1)));
  }
  for (; i < n; ++i) blend4(dst + 4 * i, colorOf(i), factorOf(i));
}

// Format 2: shade index and alpha.
void f2Blended(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  const int32_t k = op >> 8;
  blendSpan(dst, n, [&](int32_t i) { return shadeOf(shades, data[2 * i]); }, [&](int32_t i) { return data[2 * i + 1] * k; });
}
// Four pixels at a time, then two: mixRGB<8>'s d + floor((s - d) a / 256)
// as mixAlpha.
void f2BlendedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8_t* d = data + 2 * i;
    // The four (index, alpha) pairs as words: the alphas are their high bytes.
    uint64_t pairs;
    std::memcpy(&pairs, d, 8);
    const __m128i alphas = _mm_srli_epi16(_mm_cvtsi64_si128(int64_t(pairs)), 8);
    const __m128i doubled = _mm_unpacklo_epi16(alphas, alphas);
    const __m128i a01 = _mm_and_si128(_mm_unpacklo_epi32(doubled, doubled), rgbMask);
    const __m128i a23 = _mm_and_si128(_mm_unpackhi_epi32(doubled, doubled), rgbMask);
    const __m128i s = _mm_setr_epi32(int32_t(load32(shadeOf(shades, d[0]))), int32_t(load32(shadeOf(shades, d[2]))),
                                     int32_t(load32(shadeOf(shades, d[4]))), int32_t(load32(shadeOf(shades, d[6]))));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i v01 = mixAlpha(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(s, zero), a01);
    const __m128i v23 = mixAlpha(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(s, zero), a23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(v01, v23));
  }
  for (; i + 2 <= n; i += 2) {
    const uint8_t* d = data + 2 * i;
    const uint8_t alphas[2] = {d[1], d[3]};
    store2(dst + 4 * i, mixAlpha(load2(dst + 4 * i), pair4(shadeOf(shades, d[0]), shadeOf(shades, d[2])),
                                 alphaPair(alphas)));
  }
  if (i < n) mixRGB<8>(dst + 4 * i, shadeOf(shades, data[2 * i]), data[2 * i + 1]);
}
void f2Opaque(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  blendSpan(dst, n, [&](int32_t i) { return shadeOf(shades, data[i]); }, [&](int32_t) { return op; });
}
void f2OpaqueFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  for (int32_t i = 0; i < n; ++i) std::memcpy(dst + 4 * i, shadeOf(shades, data[i]), 4);
}
void f2Repeated(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t* shades) {
  floorSpan(dst, n, op, shadeOf(shades, data[0]));
}
void f2RepeatedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t* shades) {
  fillPixels(dst, load32(shadeOf(shades, data[0])), n);
}

// Format 4: R, G, B, A.
void f4Blended(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
  const int32_t k = op >> 8;
  blendSpan(dst, n, [&](int32_t i) { return data + 4 * i; }, [&](int32_t i) { return data[4 * i + 3] * k; });
}
void f4BlendedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
  blendSpan(dst, n, [&](int32_t i) { return data + 4 * i; }, [&](int32_t i) { return data[4 * i + 3] * 128; });
}
void f4Opaque(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
  blendSpan(dst, n, [&](int32_t i) { return data + 4 * i; }, [&](int32_t) { return op; });
}
void f4OpaqueFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
  std::memcpy(dst, data, size_t(n) * 4);
}
void f4Repeated(const uint8_t* data, uint8_t* dst, int32_t n, int32_t op, const uint8_t*) {
  blendSpan(dst, n, [&](int32_t) { return data; }, [&](int32_t) { return op; });
}
void f4RepeatedFull(const uint8_t* data, uint8_t* dst, int32_t n, int32_t, const uint8_t*) {
  fillPixels(dst, load32(data) | 0xFF000000u, n);
}

// [format 1, 2, 4][partial, full][kind 1, 2, 3]
constexpr SpanWriter kWriters[3][2][3] = {
    {{f1Blended, f1Opaque, f1Opaque}, {f1BlendedFull, f1OpaqueFull, f1OpaqueFull}},
    {{f2Blended, f2Opaque, f2Repeated}, {f2BlendedFull, f2OpaqueFull, f2RepeatedFull}},
    {{f4Blended, f4Opaque, f4Repeated}, {f4BlendedFull, f4OpaqueFull, f4RepeatedFull}},
};

// The rows of one blit for one format and opacity class: the writers are
// fixed here, so each run costs its header and a direct call.
template <int32_t F, int32_t Full>
void drawRows(const uint8_t* block, uint8_t* firstRow, int32_t stride, int64_t rowFrom, int64_t rowTo, int64_t skipFrom,
              int64_t visible, int32_t op, const uint8_t* shades) {
  constexpr int32_t f = F == 1 ? 0 : F == 2 ? 1 : 2;
  constexpr int32_t opaque = CImageLayerData::opaqueBytes(F);
  uint8_t* rowStart = firstRow;
  for (int64_t row = rowFrom; row < rowTo; ++row, rowStart += stride) {
    const uint32_t offset = loadU32LE(block + 2 + 4 * row);
    if (offset == 0) continue;
    const uint8_t* p = block + offset;
    int64_t skip = skipFrom, remaining = visible;
    uint8_t* dst = rowStart;
    while (remaining > 0) {
      uint32_t header = *p++;
      if (header & 4) header |= uint32_t(*p++) << 8;
      int64_t count = header >> 3;
      const uint32_t kind = header & 3;
      const uint8_t* data = p;
      const int32_t pixelBytes = kind == 1 ? F : kind == 2 ? opaque : 0;
      p += kind == 3 ? opaque : count * pixelBytes;
      if (skip > 0) {
        if (count <= skip) {
          skip -= count;
          continue;
        }
        data += skip * pixelBytes;
        count -= skip;
        skip = 0;
      }
      const int32_t n = int32_t(count < remaining ? count : remaining);
      switch (kind) {
      case 1: kWriters[f][Full][0](data, dst, n, op, shades); break;
      case 2: kWriters[f][Full][1](data, dst, n, op, shades); break;
      case 3: kWriters[f][Full][2](data, dst, n, op, shades); break;
      default: break;
      }
      dst += 4 * int64_t(n);
      remaining -= n;
    }
  }
}

using RowsDrawer = void (*)(const uint8_t*, uint8_t*, int32_t, int64_t, int64_t, int64_t, int64_t, int32_t, const uint8_t*);
constexpr RowsDrawer kDrawers[3][2] = {
    {drawRows<1, 0>, drawRows<1, 1>}, {drawRows<2, 0>, drawRows<2, 1>}, {drawRows<4, 0>, drawRows<4, 1>}};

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
  const int32_t f = blit.format == 1 ? 0 : blit.format == 2 ? 1 : 2;
  kDrawers[f][blit.partial ? 0 : 1](layer->pixelData(), pixelAt(int32_t(x0), int32_t(y0)), stride, y0 - top, y1 - top,
                                    x0 - left, x1 - x0, blit.opacity, blit.shadeTable);
}

} // namespace zel
