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

// (r, g, b, 255) as the 4 bytes lie in memory (low bytes used).
static inline uint32_t pixelColor(uint32_t r, uint32_t g, uint32_t b) {
  const uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
  uint32_t color;
  std::memcpy(&color, bytes, 4);
  return color;
}

// One pixel's four bytes toward the colour's at any op (blendByte); within
// 0..32767 no byte leaves 0..255, so the clamp is needed only outside.
static inline void blendPixelColor(uint8_t* p, uint32_t color, int32_t op) {
  uint8_t c[4];
  std::memcpy(c, &color, 4);
  if (op < 0 || op > 32767) {
    for (int i = 0; i < 4; ++i) p[i] = blendByte(p[i], c[i], op);
    return;
  }
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(p[i] + (((int32_t(c[i]) - p[i]) * op + 16384) >> 15));
}

// count pixels set to the 4 bytes of color as they lie in memory.
static inline void fillPixels(uint8_t* dst, uint32_t color, int32_t count) {
  int32_t i = 0;
  // Whole pixels up to a 16-byte boundary first: an unaligned store that
  // crosses a cache line costs two, and rows start anywhere.
  for (; i < count && (reinterpret_cast<uintptr_t>(dst + 4 * i) & 15) != 0; ++i) std::memcpy(dst + 4 * i, &color, 4);
  const __m128i c = _mm_set1_epi32(int32_t(color));
  for (; i + 8 <= count; i += 8) {
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + 4 * i), c);
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), c);
  }
  for (; i < count; ++i) std::memcpy(dst + 4 * i, &color, 4);
}

} // namespace zel
