#pragma once
// The row kernels of the software bitmap's blends: two sets that give the
// same bytes, SSSE3 (the rounded 16-bit multiply in one instruction) and
// SSE2 (the same product from its high and low halves). The bitmap uses the
// SSSE3 set when the processor has it; tests and benchmarks may choose.

#include <cstdint>

namespace zel {

struct CLinearBitmapKernels {
  const char* name;
  // count pixels of dst, every byte moved toward the byte of src; 0 <= op < 32768.
  void (*blendRow)(uint8_t* dst, const uint8_t* src, int32_t count, int32_t op);
  // count pixels of dst, every byte moved toward the colour's (4 bytes as
  // they lie in memory); 0 <= op < 32768.
  void (*blendColorRow)(uint8_t* dst, uint32_t color, int32_t count, int32_t op);
};

extern const CLinearBitmapKernels g_linearBitmapKernelsSSE2;
extern const CLinearBitmapKernels g_linearBitmapKernelsSSSE3;

// [any thread] The set the bitmaps use.
const CLinearBitmapKernels& linearBitmapKernels();
// [any thread] Whether this processor runs the set.
bool linearBitmapKernelsSupported(const CLinearBitmapKernels& kernels);
// [main thread, while no bitmap draws] Makes the bitmaps use the set; false
// (and no change) when the processor lacks it. For tests and benchmarks.
bool useLinearBitmapKernels(const CLinearBitmapKernels& kernels);

} // namespace zel
