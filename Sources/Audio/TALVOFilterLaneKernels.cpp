#include <cstring>

#include "Audio/TALVOFilterLanes.h"
#include "Audio/TALVOKernels.h"
#include "Core/CpuFeatures.h"

namespace zel {

// The AVX2 kernels, in their own file built for that instruction set.
extern const CTALVOLaneKernel* const g_TALVOLaneKernelsAVX2;
extern const CTALVOLanePairKernel* const g_TALVOLanePairKernelsAVX2;
extern const CTALVOLaneInterleave g_TALVOLaneInterleaveAVX2;
extern const CTALVOLaneDeinterleave g_TALVOLaneDeinterleaveAVX2;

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

// Bit for bit: -0.0 is not 0.0 here, and a NaN equals the same NaN.
bool same(const double* a, const double* b, int n) {
  uint64_t differ = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

bool biquadsInStep(const CTALVOBiquadState& a, const CTALVOBiquadState& b) {
  if (a.remaining != b.remaining || a.fadeLength != b.fadeLength || !same(a.current, b.current, 5)) return false;
  if (a.remaining <= 0) return true;
  if (a.pendingFlag != b.pendingFlag || !same(a.target, b.target, 5) || !same(&a.h, &b.h, 1) ||
      !same(&a.hPrevious, &b.hPrevious, 1) || !same(&a.factor, &b.factor, 1))
    return false;
  return !a.pendingFlag || same(a.pending, b.pending, 5);
}

bool onePolesInStep(const CTALVOOnePoleState& a, const CTALVOOnePoleState& b) {
  if (a.remaining != b.remaining || a.fadeLength != b.fadeLength || !same(&a.k, &b.k, 1) || !same(&a.g, &b.g, 1))
    return false;
  if (a.remaining <= 0) return true;
  if (a.pendingFlag != b.pendingFlag || !same(&a.targetK, &b.targetK, 1) ||
      !same(&a.targetG, &b.targetG, 1) || !same(&a.h, &b.h, 1) ||
      !same(&a.hPrevious, &b.hPrevious, 1) || !same(&a.factor, &b.factor, 1))
    return false;
  return !a.pendingFlag || (same(&a.pendingK, &b.pendingK, 1) && same(&a.pendingG, &b.pendingG, 1));
}

} // namespace

int32_t TALVO_laneWidth() { return cpuHasAVX2() ? 4 : 2; }

bool TALVO_laneWidthSupported(int32_t width) { return width == 2 || (width == 4 && cpuHasAVX2()); }

CTALVOLaneKernel TALVO_laneKernelOf(const CTALVOKernelRecord* process, int32_t width) {
  const int kind = kindOf(process);
  if (kind < 0 || !TALVO_laneWidthSupported(width)) return nullptr;
  return width == 4 ? g_TALVOLaneKernelsAVX2[kind] : LaneKernels<Pair>::kernels[kind];
}

CTALVOLanePairKernel TALVO_lanePairKernelOf(const CTALVOKernelRecord* process, int32_t width) {
  const int kind = kindOf(process);
  if (kind < 0 || kind >= kFirstOnePole || !TALVO_laneWidthSupported(width)) return nullptr;
  return width == 4 ? g_TALVOLanePairKernelsAVX2[kind] : LaneKernels<Pair>::pairs[kind];
}

CTALVOLaneInterleave TALVO_laneInterleaveOf(int32_t width) {
  if (!TALVO_laneWidthSupported(width)) return nullptr;
  return width == 4 ? g_TALVOLaneInterleaveAVX2 : LaneKernels<Pair>::interleave;
}

CTALVOLaneDeinterleave TALVO_laneDeinterleaveOf(int32_t width) {
  if (!TALVO_laneWidthSupported(width)) return nullptr;
  return width == 4 ? g_TALVOLaneDeinterleaveAVX2 : LaneKernels<Pair>::deinterleave;
}

bool TALVO_statesInStep(const CTALVOKernelRecord* process, const double* a, const double* b) {
  const int kind = kindOf(process);
  if (kind < 0) return false;
  if (kind < kFirstOnePole)
    return biquadsInStep(*reinterpret_cast<const CTALVOBiquadState*>(a), *reinterpret_cast<const CTALVOBiquadState*>(b));
  return onePolesInStep(*reinterpret_cast<const CTALVOOnePoleState*>(a), *reinterpret_cast<const CTALVOOnePoleState*>(b));
}

int32_t TALVO_fadeRemaining(const CTALVOKernelRecord* process, const double* state) {
  const int kind = kindOf(process);
  if (kind < 0) return -1;
  if (kind < kFirstOnePole) return reinterpret_cast<const CTALVOBiquadState*>(state)->remaining;
  return reinterpret_cast<const CTALVOOnePoleState*>(state)->remaining;
}

} // namespace zel
