#pragma once
// The blend row loops, written once for both kernel sets: Mul::round(x, op)
// gives (x * op + 16384) >> 15 on eight 16-bit lanes, which with the clamp of
// the final pack is the per-byte blend of LinearBitmapPixels.h. Included only by the
// kernel files, each compiled for its own instruction set; everything here
// has internal linkage, so no copy is shared between them.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>


namespace zel {
namespace {

// d + round((s - d) * op) for 4 pixels held as two halves of 8 16-bit lanes.
template <class Mul>
inline __m128i blendFour(__m128i d, __m128i sLo, __m128i sHi, __m128i op) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(d, zero);
  __m128i hi = _mm_unpackhi_epi8(d, zero);
  lo = _mm_add_epi16(lo, Mul::round(_mm_sub_epi16(sLo, lo), op));
  hi = _mm_add_epi16(hi, Mul::round(_mm_sub_epi16(sHi, hi), op));
  return _mm_packus_epi16(lo, hi);
}

// The last 1 to 3 pixels of a row, through a register-sized copy.
template <class Mul>
inline void blendLast(uint8_t* dst, __m128i sLo, __m128i sHi, int32_t count, __m128i op) {
  alignas(16) uint8_t d[16] = {};
  std::memcpy(d, dst, size_t(count) * 4);
  const __m128i r = blendFour<Mul>(_mm_load_si128(reinterpret_cast<const __m128i*>(d)), sLo, sHi, op);
  _mm_store_si128(reinterpret_cast<__m128i*>(d), r);
  std::memcpy(dst, d, size_t(count) * 4);
}

template <class Mul>
void blendRowWith(uint8_t* dst, const uint8_t* src, int32_t count, int32_t op) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i vop = _mm_set1_epi16(int16_t(op));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
    const __m128i* s = reinterpret_cast<const __m128i*>(src + 4 * i);
    const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
    const __m128i r0 = blendFour<Mul>(_mm_loadu_si128(d), _mm_unpacklo_epi8(s0, zero), _mm_unpackhi_epi8(s0, zero), vop);
    const __m128i r1 = blendFour<Mul>(_mm_loadu_si128(d + 1), _mm_unpacklo_epi8(s1, zero), _mm_unpackhi_epi8(s1, zero), vop);
    _mm_storeu_si128(d, r0);
    _mm_storeu_si128(d + 1, r1);
  }
  if (i + 4 <= count) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    _mm_storeu_si128(d, blendFour<Mul>(_mm_loadu_si128(d), _mm_unpacklo_epi8(s0, zero), _mm_unpackhi_epi8(s0, zero), vop));
    i += 4;
  }
  if (i < count) {
    alignas(16) uint8_t s[16] = {};
    std::memcpy(s, src + 4 * i, size_t(count - i) * 4);
    const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
    blendLast<Mul>(dst + 4 * i, _mm_unpacklo_epi8(s0, zero), _mm_unpackhi_epi8(s0, zero), count - i, vop);
  }
}

template <class Mul>
void blendColorRowWith(uint8_t* dst, uint32_t color, int32_t count, int32_t op) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i vop = _mm_set1_epi16(int16_t(op));
  const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(color)), zero);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
    const __m128i r0 = blendFour<Mul>(_mm_loadu_si128(d), c, c, vop);
    const __m128i r1 = blendFour<Mul>(_mm_loadu_si128(d + 1), c, c, vop);
    _mm_storeu_si128(d, r0);
    _mm_storeu_si128(d + 1, r1);
  }
  if (i + 4 <= count) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
    _mm_storeu_si128(d, blendFour<Mul>(_mm_loadu_si128(d), c, c, vop));
    i += 4;
  }
  if (i < count) blendLast<Mul>(dst + 4 * i, c, c, count - i, vop);
}

} // namespace
} // namespace zel
