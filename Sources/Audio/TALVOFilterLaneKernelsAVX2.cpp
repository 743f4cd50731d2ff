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
  // Rows of lanes into columns.
  static void transpose(Quad* r) {
    const __m256d t0 = _mm256_unpacklo_pd(r[0].v, r[1].v), t1 = _mm256_unpackhi_pd(r[0].v, r[1].v);
    const __m256d t2 = _mm256_unpacklo_pd(r[2].v, r[3].v), t3 = _mm256_unpackhi_pd(r[2].v, r[3].v);
    r[0].v = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[1].v = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[2].v = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[3].v = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
};
inline Quad operator+(Quad x, Quad y) { return {_mm256_add_pd(x.v, y.v)}; }
inline Quad operator-(Quad x, Quad y) { return {_mm256_sub_pd(x.v, y.v)}; }
inline Quad operator*(Quad x, Quad y) { return {_mm256_mul_pd(x.v, y.v)}; }
inline Quad operator*(double x, Quad y) { return Quad::all(x) * y; }

} // namespace

extern const CTALVOLaneKernel* const g_TALVOLaneKernelsAVX2;
extern const CTALVOLanePairKernel* const g_TALVOLanePairKernelsAVX2;
extern const CTALVOLaneInterleave g_TALVOLaneInterleaveAVX2;
extern const CTALVOLaneDeinterleave g_TALVOLaneDeinterleaveAVX2;
const CTALVOLaneKernel* const g_TALVOLaneKernelsAVX2 = LaneKernels<Quad>::kernels;
const CTALVOLanePairKernel* const g_TALVOLanePairKernelsAVX2 = LaneKernels<Quad>::pairs;
const CTALVOLaneInterleave g_TALVOLaneInterleaveAVX2 = LaneKernels<Quad>::interleave;
const CTALVOLaneDeinterleave g_TALVOLaneDeinterleaveAVX2 = LaneKernels<Quad>::deinterleave;

} // namespace zel
