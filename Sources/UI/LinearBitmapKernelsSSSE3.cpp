// Built with -mssse3; runs only where the processor has SSSE3.
#include <tmmintrin.h>

#include "UI/LinearBitmapKernels.h"
#include "UI/LinearBitmapRows.h"

namespace zel {

namespace {

// _mm_mulhrs_epi16 is exactly (x * op + 16384) >> 15.
struct CMulSSSE3 {
  static __m128i round(__m128i x, __m128i op) { return _mm_mulhrs_epi16(x, op); }
};

} // namespace

const CLinearBitmapKernels g_linearBitmapKernelsSSSE3 = {"SSSE3", &blendRowWith<CMulSSSE3>, &blendColorRowWith<CMulSSSE3>};

} // namespace zel
