#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "Audio/TALVOKernels.h"

namespace zel {

namespace {

// Each kernel is one expression written once over a lane type: a double for
// the element-by-element path, or two doubles in one register. The same
// operations in the same order give the same bits in both paths (the library
// is built without contraction into fused multiply-adds).
struct Pair {
  __m128d v;
};
inline Pair operator+(Pair x, Pair y) { return {_mm_add_pd(x.v, y.v)}; }
inline Pair operator-(Pair x, Pair y) { return {_mm_sub_pd(x.v, y.v)}; }
inline Pair operator*(Pair x, Pair y) { return {_mm_mul_pd(x.v, y.v)}; }
inline Pair operator/(Pair x, Pair y) { return {_mm_div_pd(x.v, y.v)}; }
inline Pair operator-(Pair x) { return {_mm_xor_pd(x.v, _mm_set1_pd(-0.0))}; }

// x where x > y (x < y), else y: MAXSD/MAXPD and MINSD/MINPD return their
// second operand unless the first wins the strict comparison. Both paths use
// the instructions, so that they also agree on what they return for a
// subnormal operand read as zero under denormals-are-zero, whichever code the
// compiler would have chosen for a plain comparison.
inline double greater(double x, double y) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(y))); }
inline Pair greater(Pair x, Pair y) { return {_mm_max_pd(x.v, y.v)}; }
inline double lesser(double x, double y) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(x), _mm_set_sd(y))); }
inline Pair lesser(Pair x, Pair y) { return {_mm_min_pd(x.v, y.v)}; }
// max(x, y) keeps the later operand unless the earlier is strictly greater.
template <class V>
V max2(V x, V y) {
  return greater(x, y);
}
template <class V>
V min2(V x, V y) {
  return lesser(x, y);
}

inline double clearSign(double x) { return std::fabs(x); }
inline Pair clearSign(Pair x) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), x.v)}; }
inline double squareRoot(double x) { return std::sqrt(x); }
inline Pair squareRoot(Pair x) { return {_mm_sqrt_pd(x.v)}; }

// k where x is not at most k (NaN included), -k where x is below -k, else x.
// One sequence of instructions for both paths: the lower bound is MAXPD (-k
// where -k wins the strict comparison, else x), the upper a mask select. A
// plain conditional in the element path is compiled to MAXSD or to a
// select as the optimizer likes, and the two differ for a subnormal x under
// denormals-are-zero.
inline Pair clamp(Pair x, Pair k) {
  const __m128d lo = _mm_max_pd((-k).v, x.v);
  const __m128d high = _mm_cmpnle_pd(x.v, k.v);
  return {_mm_or_pd(_mm_and_pd(high, k.v), _mm_andnot_pd(high, lo))};
}
inline double clamp(double x, double k) { return _mm_cvtsd_f64(clamp(Pair{_mm_set_sd(x)}, Pair{_mm_set_sd(k)}).v); }

// Lane access for element i: el(j) is operand j's element, at(j, m) its
// element m for every lane, k() the parameter.
struct ScalarLane {
  double* const* p;
  int32_t i;
  double parameter;
  double el(int j) const { return p[j][i]; }
  double at(int j, int m) const { return p[j][m]; }
  double k() const { return parameter; }
  static double zero() { return 0.0; }
};

struct PairLane {
  double* const* p;
  int32_t i;
  __m128d parameter;
  Pair el(int j) const { return {_mm_loadu_pd(p[j] + i)}; }
  Pair at(int j, int m) const { return {_mm_set1_pd(p[j][m])}; }
  Pair k() const { return {parameter}; }
  static Pair zero() { return {_mm_setzero_pd()}; }
};

// How much of an operand a kernel reads.
constexpr int kNone = 0;
constexpr int kAll = -1; // element i for element i
// A positive value m: the first m elements, for every element.

template <class Op>
bool pairsAllowed(double* const* p, int32_t n) {
  const auto d = reinterpret_cast<uintptr_t>(p[0]);
  const uintptr_t dEnd = d + uintptr_t(n) * 8;
  for (int j = 1; j < 5; ++j) {
    const int extent = Op::kExtent[j];
    if (extent == kNone) continue;
    const auto s = reinterpret_cast<uintptr_t>(p[j]);
    const uintptr_t sEnd = s + uintptr_t(extent == kAll ? n : extent) * 8;
    if (dEnd <= s || sEnd <= d) continue;
    // Overlapping element-wise source: groups of four are safe when every
    // element a group writes is read later than any group before it reads
    // it, that is when the destination starts at least 32 bytes after the
    // source (or anywhere before it: the unsigned distance is then huge).
    // A source read whole for every element must not overlap at all.
    if (extent == kAll && d - s >= 32) continue;
    return false;
  }
  return true;
}

template <class Op, bool kPairs>
void runKernel(CTALVOCallFrame* frame) {
  const int32_t n = frame->count;
  if (n <= 0) return;
  double* const* p = frame->data;
  double* d = p[0];
  int32_t i = 0;
  if (kPairs && n >= 4 && pairsAllowed<Op>(p, n)) {
    const __m128d k = _mm_set1_pd(frame->parameter);
    for (; i + 4 <= n; i += 4) {
      // The whole group is read before any of it is written.
      const Pair lo = Op::eval(PairLane{p, i, k});
      const Pair hi = Op::eval(PairLane{p, i + 2, k});
      _mm_storeu_pd(d + i, lo.v);
      _mm_storeu_pd(d + i + 2, hi.v);
    }
  }
  for (; i < n; ++i) d[i] = Op::eval(ScalarLane{p, i, frame->parameter});
}

// Operand extents, d first.
#define ZEL_EXTENT(d, a, b, c, e) static constexpr int kExtent[5] = {d, a, b, c, e};
#define ZEL_VECTOR_KERNEL(name, d, a, b, c, e, expression) \
  struct Op_##name {                                         \
    ZEL_EXTENT(d, a, b, c, e)                                \
    template <class L>                                       \
    static auto eval(const L& x) {                           \
      return expression;                                     \
    }                                                        \
  };

ZEL_VECTOR_KERNEL(mulc, kNone, kAll, kNone, kNone, kNone, x.el(1) * x.k())
ZEL_VECTOR_KERNEL(add2i, kAll, kAll, kNone, kNone, kNone, x.el(0) + x.el(1))
ZEL_VECTOR_KERNEL(add2, kNone, kAll, kAll, kNone, kNone, x.el(1) + x.el(2))
ZEL_VECTOR_KERNEL(copy, kNone, kAll, kNone, kNone, kNone, x.el(1))
ZEL_VECTOR_KERNEL(fill0, kNone, kNone, kNone, kNone, kNone, x.zero())
ZEL_VECTOR_KERNEL(mulci, kAll, kNone, kNone, kNone, kNone, x.el(0) * x.k())
ZEL_VECTOR_KERNEL(addc, kNone, kAll, kNone, kNone, kNone, x.el(1) + x.k())
ZEL_VECTOR_KERNEL(add1i, kAll, 1, kNone, kNone, kNone, x.el(0) + x.at(1, 0))
ZEL_VECTOR_KERNEL(add3, kNone, kAll, kAll, kAll, kNone, x.el(1) + x.el(2) + x.el(3))
ZEL_VECTOR_KERNEL(add4, kNone, kAll, kAll, kAll, kAll, x.el(1) + x.el(2) + x.el(3) + x.el(4))
ZEL_VECTOR_KERNEL(sub2, kNone, kAll, kAll, kNone, kNone, x.el(1) - x.el(2))
ZEL_VECTOR_KERNEL(mulcadd, kNone, kAll, kAll, kNone, kNone, x.el(1) * x.k() + x.el(2))
ZEL_VECTOR_KERNEL(mulcaddi, kAll, kAll, kNone, kNone, kNone, x.el(0) + x.el(1) * x.k())
ZEL_VECTOR_KERNEL(add2mulc, kNone, kAll, kAll, kNone, kNone, (x.el(1) + x.el(2)) * x.k())
ZEL_VECTOR_KERNEL(add3mulc, kNone, kAll, kAll, kAll, kNone, (x.el(1) + x.el(2) + x.el(3)) * x.k())
ZEL_VECTOR_KERNEL(mul2, kNone, kAll, kAll, kNone, kNone, x.el(1) * x.el(2))
ZEL_VECTOR_KERNEL(mul2i, kAll, kAll, kNone, kNone, kNone, x.el(0) * x.el(1))
ZEL_VECTOR_KERNEL(muladd2i, kAll, kAll, kAll, kNone, kNone, x.el(0) + x.el(1) * x.el(2))
ZEL_VECTOR_KERNEL(div2, kNone, kAll, kAll, kNone, kNone, x.el(1) / x.el(2))
ZEL_VECTOR_KERNEL(max2, kNone, kAll, kAll, kNone, kNone, max2(x.el(1), x.el(2)))
ZEL_VECTOR_KERNEL(max2i, kAll, kAll, kNone, kNone, kNone, greater(x.el(1), x.el(0)))
ZEL_VECTOR_KERNEL(max3, kNone, kAll, kAll, kAll, kNone, max2(max2(x.el(1), x.el(2)), x.el(3)))
ZEL_VECTOR_KERNEL(max4, kNone, kAll, kAll, kAll, kAll, max2(max2(max2(x.el(1), x.el(2)), x.el(3)), x.el(4)))
ZEL_VECTOR_KERNEL(min2, kNone, kAll, kAll, kNone, kNone, min2(x.el(1), x.el(2)))
ZEL_VECTOR_KERNEL(min3, kNone, kAll, kAll, kAll, kNone, min2(min2(x.el(1), x.el(2)), x.el(3)))
ZEL_VECTOR_KERNEL(min4, kNone, kAll, kAll, kAll, kAll, min2(min2(min2(x.el(1), x.el(2)), x.el(3)), x.el(4)))
ZEL_VECTOR_KERNEL(lerpc, kNone, kAll, kAll, kNone, kNone, (x.el(1) - x.el(2)) * x.k() + x.el(2))
ZEL_VECTOR_KERNEL(lerp, kNone, kAll, kAll, kAll, kNone, (x.el(1) - x.el(2)) * x.el(3) + x.el(2))
ZEL_VECTOR_KERNEL(lerpmulc, kNone, kAll, kAll, kAll, kNone, ((x.el(1) - x.el(2)) * x.el(3) + x.el(2)) * x.k())
ZEL_VECTOR_KERNEL(mix2, kNone, kAll, kAll, 2, kNone, x.el(1) * x.at(3, 0) + x.el(2) * x.at(3, 1))
ZEL_VECTOR_KERNEL(abs, kNone, kAll, kNone, kNone, kNone, clearSign(x.el(1)))
ZEL_VECTOR_KERNEL(sqrt, kNone, kAll, kNone, kNone, kNone, squareRoot(x.el(1)))
ZEL_VECTOR_KERNEL(fillc, kNone, kNone, kNone, kNone, kNone, x.k())
ZEL_VECTOR_KERNEL(fill1, kNone, 1, kNone, kNone, kNone, x.at(1, 0))
ZEL_VECTOR_KERNEL(clampc, kNone, kAll, kNone, kNone, kNone, clamp(x.el(1), x.k()))

#undef ZEL_VECTOR_KERNEL
#undef ZEL_EXTENT

} // namespace

// The entry points; the pair path is chosen per call. Where the compiler's
// own vectorisation of the element loop (behind its overlap checks) is
// faster than the pairs, the element loop is the entry, and zero-filling is
// memset.
#define ZEL_VECTOR_ENTRY(name) \
  void TALVO_##name(CTALVOCallFrame* frame) { runKernel<Op_##name, true>(frame); }
#define ZEL_COMPILER_ENTRY(name) \
  void TALVO_##name(CTALVOCallFrame* frame) { runKernel<Op_##name, false>(frame); }
ZEL_VECTOR_ENTRY(mulc)
ZEL_COMPILER_ENTRY(add2i)
ZEL_VECTOR_ENTRY(add2)
ZEL_VECTOR_ENTRY(copy)
void TALVO_fill0(CTALVOCallFrame* frame) {
  if (frame->count > 0) std::memset(frame->data[0], 0, size_t(frame->count) * sizeof(double));
}
ZEL_VECTOR_ENTRY(mulci)
ZEL_VECTOR_ENTRY(addc)
ZEL_VECTOR_ENTRY(add1i)
ZEL_COMPILER_ENTRY(add3)
ZEL_COMPILER_ENTRY(add4)
ZEL_VECTOR_ENTRY(sub2)
ZEL_VECTOR_ENTRY(mulcadd)
ZEL_VECTOR_ENTRY(mulcaddi)
ZEL_VECTOR_ENTRY(add2mulc)
ZEL_COMPILER_ENTRY(add3mulc)
ZEL_VECTOR_ENTRY(mul2)
ZEL_VECTOR_ENTRY(mul2i)
ZEL_COMPILER_ENTRY(muladd2i)
ZEL_VECTOR_ENTRY(div2)
ZEL_VECTOR_ENTRY(max2)
ZEL_VECTOR_ENTRY(max2i)
ZEL_VECTOR_ENTRY(max3)
ZEL_VECTOR_ENTRY(max4)
ZEL_VECTOR_ENTRY(min2)
ZEL_VECTOR_ENTRY(min3)
ZEL_VECTOR_ENTRY(min4)
ZEL_VECTOR_ENTRY(lerpc)
ZEL_COMPILER_ENTRY(lerp)
ZEL_COMPILER_ENTRY(lerpmulc)
ZEL_COMPILER_ENTRY(mix2)
ZEL_VECTOR_ENTRY(abs)
ZEL_VECTOR_ENTRY(sqrt)
ZEL_VECTOR_ENTRY(fillc)
ZEL_VECTOR_ENTRY(fill1)
ZEL_VECTOR_ENTRY(clampc)
#undef ZEL_VECTOR_ENTRY
#undef ZEL_COMPILER_ENTRY

#define ZEL_VECTOR_INFO(name, operands, parameter) \
  {#name, &TALVO_##name, &runKernel<Op_##name, false>, operands, parameter},
const CTALVOVectorKernelInfo g_TALVOVectorKernels[] = {
    ZEL_VECTOR_INFO(mulc, 2, true)
    ZEL_VECTOR_INFO(add2i, 2, false)
    ZEL_VECTOR_INFO(add2, 3, false)
    ZEL_VECTOR_INFO(copy, 2, false)
    ZEL_VECTOR_INFO(fill0, 1, false)
    ZEL_VECTOR_INFO(mulci, 1, true)
    ZEL_VECTOR_INFO(addc, 2, true)
    ZEL_VECTOR_INFO(add1i, 2, false)
    ZEL_VECTOR_INFO(add3, 4, false)
    ZEL_VECTOR_INFO(add4, 5, false)
    ZEL_VECTOR_INFO(sub2, 3, false)
    ZEL_VECTOR_INFO(mulcadd, 3, true)
    ZEL_VECTOR_INFO(mulcaddi, 2, true)
    ZEL_VECTOR_INFO(add2mulc, 3, true)
    ZEL_VECTOR_INFO(add3mulc, 4, true)
    ZEL_VECTOR_INFO(mul2, 3, false)
    ZEL_VECTOR_INFO(mul2i, 2, false)
    ZEL_VECTOR_INFO(muladd2i, 3, false)
    ZEL_VECTOR_INFO(div2, 3, false)
    ZEL_VECTOR_INFO(max2, 3, false)
    ZEL_VECTOR_INFO(max2i, 2, false)
    ZEL_VECTOR_INFO(max3, 4, false)
    ZEL_VECTOR_INFO(max4, 5, false)
    ZEL_VECTOR_INFO(min2, 3, false)
    ZEL_VECTOR_INFO(min3, 4, false)
    ZEL_VECTOR_INFO(min4, 5, false)
    ZEL_VECTOR_INFO(lerpc, 3, true)
    ZEL_VECTOR_INFO(lerp, 4, false)
    ZEL_VECTOR_INFO(lerpmulc, 4, true)
    ZEL_VECTOR_INFO(mix2, 4, false)
    ZEL_VECTOR_INFO(abs, 2, false)
    ZEL_VECTOR_INFO(sqrt, 2, false)
    ZEL_VECTOR_INFO(fillc, 1, true)
    ZEL_VECTOR_INFO(fill1, 2, false)
    ZEL_VECTOR_INFO(clampc, 2, true)
};
#undef ZEL_VECTOR_INFO
const size_t g_TALVOVectorKernelCount = sizeof(g_TALVOVectorKernels) / sizeof(g_TALVOVectorKernels[0]);

} // namespace zel
