// Built with -mavx2; runs only where the processor has AVX2.
#include <immintrin.h>

#include "Audio/TALVOFilterLanes.h"

namespace zel {

namespace {

// Four doubles per instruction.
struct Quad {
  static constexpr int kWidth = 4;
  __m256d v;
  static Quad load(const double* p) { return {_mm256_loadu_pd(p)}; }
  static Quad all(double x) { return {_mm256_set1_pd(x)}; }
  void store(double* p) const { _mm256_storeu_pd(p, v); }
};
inline Quad operator+(Quad x, Quad y) { return {_mm256_add_pd(x.v, y.v)}; }
inline Quad operator-(Quad x, Quad y) { return {_mm256_sub_pd(x.v, y.v)}; }
inline Quad operator*(Quad x, Quad y) { return {_mm256_mul_pd(x.v, y.v)}; }
inline Quad operator*(double x, Quad y) { return Quad::all(x) * y; }

} // namespace

extern const CTALVOLaneKernel* const g_TALVOLaneKernelsAVX2;
const CTALVOLaneKernel* const g_TALVOLaneKernelsAVX2 = LaneKernels<Quad>::kernels;

} // namespace zel
