#pragma once
// The block kernels: element-wise vector kernels and the biquad and one-pole
// filter kernels. Every kernel takes one call frame and processes `count`
// 64-bit samples between its operand data (operand 0 is the destination, or
// the filter state for initialisation and update); a count of 0 touches
// nothing. Kernels allocate nothing, lock nothing and report nothing.
//
// Modules run kernels only through the records below and the context's call
// protocol; the lane kernels at the end, which run one filter stage on
// several channels at once, are called directly by the filter module on the
// buffers it holds. Kernels run on the thread that calls them: [audio thread].
//
// Vector kernels compute element i from the elements i of their operands in
// ascending order, so that any overlap of destination and sources gives what
// element-by-element evaluation gives. Two doubles per instruction, in groups
// of four, are used only when the destination cannot overlap a source in a
// way that changes the result; both paths give identical bits.
//
// Coefficient buffers hold the numerator, then the denominator without a0,
// divided by a0: b0, b1, b2, a1, a2 for a biquad, b0, b1, a1 for a one-pole.

#include <cstddef>
#include <cstdint>

#include "Audio/CTALVOCallFrame.h"

namespace zel {

// --- recorded kernels
extern const CTALVOKernelRecord g_TALVO_fltlphp1i;    // one-pole init: state, coefficients; parameter = fs
extern const CTALVOKernelRecord g_TALVO_fltlphp1u;    // one-pole update: state, coefficients
extern const CTALVOKernelRecord g_TALVO_fltlp1;       // output, state, input
extern const CTALVOKernelRecord g_TALVO_flthp1;
extern const CTALVOKernelRecord g_TALVO_flthp1g;
extern const CTALVOKernelRecord g_TALVO_fltbiqi;      // biquad init: state, coefficients; parameter = fs
extern const CTALVOKernelRecord g_TALVO_fltbiqu;      // biquad update: state, coefficients
extern const CTALVOKernelRecord g_TALVO_fltbiqcommon; // output, state, input
extern const CTALVOKernelRecord g_TALVO_fltbiqlp;
extern const CTALVOKernelRecord g_TALVO_fltbiqhp;
extern const CTALVOKernelRecord g_TALVO_fltbiqbp;
extern const CTALVOKernelRecord g_TALVO_fltbiqnotch;
extern const CTALVOKernelRecord g_TALVO_mulc;         // d = a * k
extern const CTALVOKernelRecord g_TALVO_add2i;        // d = d + a
extern const CTALVOKernelRecord g_TALVO_add2;         // d = a + b
extern const CTALVOKernelRecord g_TALVO_copy;         // d = a
extern const CTALVOKernelRecord g_TALVO_fill0;        // d = 0
extern const CTALVOKernelRecord g_TALVO_mulci;        // d = d * k

// --- filter kernels
void TALVO_fltlphp1i(CTALVOCallFrame* frame);
void TALVO_fltlphp1u(CTALVOCallFrame* frame);
void TALVO_fltlp1(CTALVOCallFrame* frame);
void TALVO_flthp1(CTALVOCallFrame* frame);
void TALVO_flthp1g(CTALVOCallFrame* frame);
void TALVO_fltbiqi(CTALVOCallFrame* frame);
void TALVO_fltbiqu(CTALVOCallFrame* frame);
void TALVO_fltbiqcommon(CTALVOCallFrame* frame);
void TALVO_fltbiqlp(CTALVOCallFrame* frame);
void TALVO_fltbiqhp(CTALVOCallFrame* frame);
void TALVO_fltbiqbp(CTALVOCallFrame* frame);
void TALVO_fltbiqnotch(CTALVOCallFrame* frame);

// --- vector kernels (d is operand 0; a, b, c, e operands 1 to 4; k the parameter)
void TALVO_mulc(CTALVOCallFrame* frame);     // d = a * k
void TALVO_add2i(CTALVOCallFrame* frame);    // d = d + a
void TALVO_add2(CTALVOCallFrame* frame);     // d = a + b
void TALVO_copy(CTALVOCallFrame* frame);     // d = a
void TALVO_fill0(CTALVOCallFrame* frame);    // d = 0
void TALVO_mulci(CTALVOCallFrame* frame);    // d = d * k
void TALVO_addc(CTALVOCallFrame* frame);     // d = a + k
void TALVO_add1i(CTALVOCallFrame* frame);    // d = d + a[0]
void TALVO_add3(CTALVOCallFrame* frame);     // d = a + b + c
void TALVO_add4(CTALVOCallFrame* frame);     // d = a + b + c + e
void TALVO_sub2(CTALVOCallFrame* frame);     // d = a - b
void TALVO_mulcadd(CTALVOCallFrame* frame);  // d = a * k + b
void TALVO_mulcaddi(CTALVOCallFrame* frame); // d = d + a * k
void TALVO_add2mulc(CTALVOCallFrame* frame); // d = (a + b) * k
void TALVO_add3mulc(CTALVOCallFrame* frame); // d = (a + b + c) * k
void TALVO_mul2(CTALVOCallFrame* frame);     // d = a * b
void TALVO_mul2i(CTALVOCallFrame* frame);    // d = d * a
void TALVO_muladd2i(CTALVOCallFrame* frame); // d = d + a * b
void TALVO_div2(CTALVOCallFrame* frame);     // d = a / b
void TALVO_max2(CTALVOCallFrame* frame);     // d = max(a, b)
void TALVO_max2i(CTALVOCallFrame* frame);    // d = a where a > d
void TALVO_max3(CTALVOCallFrame* frame);     // d = max(a, b, c)
void TALVO_max4(CTALVOCallFrame* frame);     // d = max(a, b, c, e)
void TALVO_min2(CTALVOCallFrame* frame);     // d = min(a, b)
void TALVO_min3(CTALVOCallFrame* frame);     // d = min(a, b, c)
void TALVO_min4(CTALVOCallFrame* frame);     // d = min(a, b, c, e)
void TALVO_lerpc(CTALVOCallFrame* frame);    // d = (a - b) * k + b
void TALVO_lerp(CTALVOCallFrame* frame);     // d = (a - b) * c + b
void TALVO_lerpmulc(CTALVOCallFrame* frame); // d = ((a - b) * c + b) * k
void TALVO_mix2(CTALVOCallFrame* frame);     // d = a * c[0] + b * c[1]
void TALVO_abs(CTALVOCallFrame* frame);      // d = a without its sign bit
void TALVO_sqrt(CTALVOCallFrame* frame);     // d = sqrt(a)
void TALVO_fillc(CTALVOCallFrame* frame);    // d = k
void TALVO_fill1(CTALVOCallFrame* frame);    // d = a[0]
void TALVO_clampc(CTALVOCallFrame* frame);   // d = k where !(a <= k), -k where a < -k, else a
// max keeps the later operand unless the earlier is strictly greater; min
// likewise with strictly less.

// Every vector kernel with its element-by-element path alone, for the tests
// and benchmarks that compare the two paths.
struct CTALVOVectorKernelInfo {
  const char* name; // without "TALVO_"
  CTALVOKernelFunction kernel;
  CTALVOKernelFunction scalarOnly;
  uint32_t operandCount;
  bool takesParameter;
};
extern const CTALVOVectorKernelInfo g_TALVOVectorKernels[];
extern const size_t g_TALVOVectorKernelCount;

// Biquad state (kernel sets declare 224 bytes). Feedback coefficients are
// stored negated: b0, b1, b2, -a1, -a2.
struct CTALVOBiquadState {
  double current[5];
  double w[2];     // w1, w2 of the running filter
  double fadeW[2]; // w1, w2 of the outgoing filter during a fade
  double target[5];
  double h;        // fade oscillator
  double hPrevious;
  double factor;   // 2 cos(pi / N)
  int32_t remaining; // samples left in the running fade; 0 when none runs
  double pending[5];
  uint8_t pendingFlag;
  int32_t fadeLength; // N
};
static_assert(sizeof(CTALVOBiquadState) <= 224);

// One-pole state (kernel sets declare 128 bytes): k = 1 + a1, g = b1 / a1.
struct CTALVOOnePoleState {
  double k, g;
  double s;
  double targetK, targetG;
  double h, hPrevious;
  double factor;
  int32_t remaining;
  double pendingK, pendingG;
  uint8_t pendingFlag;
  int32_t fadeLength;
};
static_assert(sizeof(CTALVOOnePoleState) <= 128);

// --- filter stages across channels
// One filter stage run on up to kMaxLanes channels whose states are in step
// (TALVO_statesInStep: the same coefficients and the same fade), each
// channel a lane of 2 (SSE2) or 4 (AVX2) doubles per instruction, stage by
// stage. The samples are interleaved: sample i of lane l at
// data[i * stride + l], stride = TALVO_laneStride(lanes, width); what the
// padding lanes hold afterwards means nothing. Every lane gives the bits
// the stage's process kernel gives for its channel alone, and its state ends
// as that kernel leaves it.
struct CTALVOLaneFrame {
  static constexpr int32_t kMaxLanes = 8;
  int32_t count;  // samples
  int32_t lanes;  // 1..kMaxLanes
  double* data;   // filtered in place
  double* states[kMaxLanes];
};
using CTALVOLaneKernel = void (*)(CTALVOLaneFrame* frame);
// Two stages on the same lanes and data, the second after the first: false,
// nothing touched, when either runs a fade.
using CTALVOLanePairKernel = bool (*)(CTALVOLaneFrame* first, CTALVOLaneFrame* second);
using CTALVOLaneInterleave = void (*)(double* data, const double* const* in, int32_t lanes, int32_t count);
using CTALVOLaneDeinterleave = void (*)(double* const* out, const double* data, int32_t lanes, int32_t count);

// The width the machine runs best: 4 where the processor has AVX2 (asked
// of the processor once per process), else 2.
int32_t TALVO_laneWidth();
// Whether the processor runs that width (2 always; 4 with AVX2).
bool TALVO_laneWidthSupported(int32_t width);
// Doubles per interleaved sample: the lanes rounded up to the width.
inline int32_t TALVO_laneStride(int32_t lanes, int32_t width) { return (lanes + width - 1) / width * width; }
// The lane kernel of a stage's process kernel at a width; null for a
// kernel without one or a width the processor lacks.
CTALVOLaneKernel TALVO_laneKernelOf(const CTALVOKernelRecord* process, int32_t width);
// The kernel that runs two steady stages of a biquad process kernel in one
// pass, giving the bits of the two lane kernels in turn; null where
// TALVO_laneKernelOf is, and for the one-pole kernels.
CTALVOLanePairKernel TALVO_lanePairKernelOf(const CTALVOKernelRecord* process, int32_t width);
// The samples 0..count-1 of each lane's channel into the interleaved form
// (the padding lanes get copies of a real lane), and back into the lanes'
// channels, at a width the processor runs (null otherwise).
CTALVOLaneInterleave TALVO_laneInterleaveOf(int32_t width);
CTALVOLaneDeinterleave TALVO_laneDeinterleaveOf(int32_t width);
// Whether two states of stages with that process kernel can run as lanes of
// one call: the same coefficients and, while a fade runs, the same fade and
// the same queued coefficients, bit for bit.
bool TALVO_statesInStep(const CTALVOKernelRecord* process, const double* a, const double* b);
// Samples left in the coefficient fade of a stage state with that process
// kernel: 0 when none runs, -1 for a kernel whose state is not known here.
int32_t TALVO_fadeRemaining(const CTALVOKernelRecord* process, const double* state);

} // namespace zel
