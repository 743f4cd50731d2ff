#pragma once
// A bitmap's pixels read and set in tests, byte by byte.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/CError.h"
#include "UI/CLinearBitmap.h"

namespace zel::test {

// The four bytes of pixel (x, y).
inline std::vector<uint8_t> pixel(const CLinearBitmap& b, int32_t x, int32_t y) {
  const uint8_t* p = b.pixelAt(x, y);
  return std::vector<uint8_t>(p, p + 4);
}

// Sizes the bitmap to w x h with every byte v.
inline void clear(CLinearBitmap& b, int32_t w, int32_t h, uint8_t v = 0) {
  dropError(b.resize(w, h, false));
  std::memset(b.getPixels(), v, size_t(w) * size_t(h) * 4);
}

} // namespace zel::test
