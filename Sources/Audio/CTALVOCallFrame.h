#pragma once
// A block kernel and the parameter block of one call. Kernels run only
// through their static records and the kernel context's call protocol
// (CTALVOContext::callKernel*), which holds a reference to every operand for
// the duration of the call.

#include <cstddef>
#include <cstdint>

namespace zel {

struct CTALVOCallFrame;

using CTALVOKernelFunction = void (*)(CTALVOCallFrame* frame);

// One static, constant record per kernel.
struct CTALVOKernelRecord {
  CTALVOKernelFunction function;
  uint32_t operandCount; // 1..5; the call releases exactly this many
  uint32_t writtenMask;  // bit i: the kernel writes operand i
  const char* name;      // "TALVO_" and the operation
};

struct CTALVOCallFrame {
  static constexpr int32_t kMaxOperands = 5;
  static constexpr size_t kBlockSize = 128;

  const CTALVOKernelRecord* kernel;
  int32_t count;    // samples; coefficients for filter initialisation and update
  double parameter; // set only by calls that pass one
  double* buffers[kMaxOperands]; // references held by the call
  double* data[kMaxOperands];    // where the kernel reads and writes; operand 0 is the destination
  CTALVOCallFrame* next;         // free-list link
};
static_assert(sizeof(CTALVOCallFrame) <= CTALVOCallFrame::kBlockSize);

} // namespace zel
