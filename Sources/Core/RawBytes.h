#pragma once
// Helpers over raw byte memory: little-endian u32 fields and range overlap.

#include <cstddef>
#include <cstdint>

namespace zel {

// [any thread]
inline uint32_t loadU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// [any thread]
inline void storeU32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// [any thread] True when [a, a + an) and [b, b + bn) share a byte.
inline bool rangesOverlap(const void* a, size_t an, const void* b, size_t bn) {
  const auto ua = reinterpret_cast<uintptr_t>(a);
  const auto ub = reinterpret_cast<uintptr_t>(b);
  return ua < ub + bn && ub < ua + an;
}

} // namespace zel
