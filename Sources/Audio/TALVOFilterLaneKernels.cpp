#include <cstring>

#include "Audio/TALVOFilterLanes.h"
#include "Audio/TALVOKernels.h"

namespace zel {

// The AVX2 kernels, in their own file built for that instruction set.
extern const CTALVOLaneKernel* const g_TALVOLaneKernelsAVX2;

namespace {

// The process kernels with lane kernels, in the order of LaneKernels.
const CTALVOKernelRecord* const kLaneKinds[8] = {&g_TALVO_fltbiqcommon, &g_TALVO_fltbiqlp,  &g_TALVO_fltbiqhp,
                                                 &g_TALVO_fltbiqbp,     &g_TALVO_fltbiqnotch, &g_TALVO_fltlp1,
                                                 &g_TALVO_flthp1,       &g_TALVO_flthp1g};
constexpr int kFirstOnePole = 5;

int kindOf(const CTALVOKernelRecord* process) {
  for (int k = 0; k < 8; ++k)
    if (kLaneKinds[k] == process) return k;
  return -1;
}

// Asked again at every call: the processor's answer is read once and kept
// by the compiler's runtime, and a cached copy of our own would depend on
// the order in which libraries and files start.
bool hasAVX2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool same(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

bool biquadsInStep(const CTALVOBiquadState& a, const CTALVOBiquadState& b) {
  if (!same(a.current, b.current, sizeof(a.current)) || a.remaining != b.remaining || a.fadeLength != b.fadeLength)
    return false;
  if (a.remaining <= 0) return true;
  if (!same(a.target, b.target, sizeof(a.target)) || !same(&a.h, &b.h, sizeof(double)) ||
      !same(&a.hPrevious, &b.hPrevious, sizeof(double)) || !same(&a.factor, &b.factor, sizeof(double)) ||
      a.pendingFlag != b.pendingFlag)
    return false;
  return !a.pendingFlag || same(a.pending, b.pending, sizeof(a.pending));
}

bool onePolesInStep(const CTALVOOnePoleState& a, const CTALVOOnePoleState& b) {
  if (!same(&a.k, &b.k, sizeof(double)) || !same(&a.g, &b.g, sizeof(double)) || a.remaining != b.remaining ||
      a.fadeLength != b.fadeLength)
    return false;
  if (a.remaining <= 0) return true;
  if (!same(&a.targetK, &b.targetK, sizeof(double)) || !same(&a.targetG, &b.targetG, sizeof(double)) ||
      !same(&a.h, &b.h, sizeof(double)) || !same(&a.hPrevious, &b.hPrevious, sizeof(double)) ||
      !same(&a.factor, &b.factor, sizeof(double)) || a.pendingFlag != b.pendingFlag)
    return false;
  return !a.pendingFlag ||
         (same(&a.pendingK, &b.pendingK, sizeof(double)) && same(&a.pendingG, &b.pendingG, sizeof(double)));
}

} // namespace

int32_t TALVO_laneWidth() { return hasAVX2() ? 4 : 2; }

bool TALVO_laneWidthSupported(int32_t width) { return width == 2 || (width == 4 && hasAVX2()); }

CTALVOLaneKernel TALVO_laneKernelOf(const CTALVOKernelRecord* process, int32_t width) {
  const int kind = kindOf(process);
  if (kind < 0 || !TALVO_laneWidthSupported(width)) return nullptr;
  return width == 4 ? g_TALVOLaneKernelsAVX2[kind] : LaneKernels<Pair>::kernels[kind];
}

bool TALVO_statesInStep(const CTALVOKernelRecord* process, const double* a, const double* b) {
  const int kind = kindOf(process);
  if (kind < 0) return false;
  if (kind < kFirstOnePole)
    return biquadsInStep(*reinterpret_cast<const CTALVOBiquadState*>(a), *reinterpret_cast<const CTALVOBiquadState*>(b));
  return onePolesInStep(*reinterpret_cast<const CTALVOOnePoleState*>(a), *reinterpret_cast<const CTALVOOnePoleState*>(b));
}

} // namespace zel
