#pragma once
// The pixel arithmetic every bitmap drawing operation shares: the opacity
// thresholds and the rounded per-byte blend. Pure: [any thread].

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace zel {

// Fills and blends draw nothing below this op.
inline constexpr int32_t kOpacityVisible = 129;
// From this op (not 32768) the colour or source pixel is written as it is.
inline constexpr int32_t kOpacityOpaque = 32640;

// d + ((s - d) * op + 16384) >> 15, clamped to 0..255: the byte d moved
// toward s by op in 1/32768, rounded. Static, so that the copy compiled for
// SSSE3 never serves the other files.
static inline uint8_t blendByte(uint8_t d, uint8_t s, int32_t op) {
  const int64_t v = int64_t(d) + (((int64_t(s) - d) * op + 16384) >> 15);
  return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v);
}

// count pixels set to the 4 bytes of color as they lie in memory.
static inline void fillPixels(uint8_t* dst, uint32_t color, int32_t count) {
  const __m128i c = _mm_set1_epi32(int32_t(color));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), c);
  }
  for (; i < count; ++i) std::memcpy(dst + 4 * i, &color, 4);
}

} // namespace zel
