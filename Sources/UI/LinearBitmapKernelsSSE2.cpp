#include <emmintrin.h>

#include "UI/LinearBitmapKernels.h"
#include "UI/LinearBitmapRows.h"

namespace zel {

namespace {

// (x * op + 16384) >> 15 from the product's halves: with a = 2x the high
// half of a * op is (x * op) >> 15, and the top bit of its low half is bit
// 14 of x * op, the rounding carry. x is -255..255, so 2x fits 16 bits.
struct CMulSSE2 {
  static __m128i round(__m128i x, __m128i op) {
    const __m128i a = _mm_add_epi16(x, x);
    return _mm_add_epi16(_mm_mulhi_epi16(a, op), _mm_srli_epi16(_mm_mullo_epi16(a, op), 15));
  }
};

} // namespace

const CLinearBitmapKernels g_linearBitmapKernelsSSE2 = {"SSE2", &blendRowWith<CMulSSE2>, &blendColorRowWith<CMulSSE2>};

} // namespace zel
