#include "UI/LinearBitmapKernels.h"

#include <atomic>

#include "Core/CpuFeatures.h"

namespace zel {

namespace {

std::atomic<const CLinearBitmapKernels*> s_kernels{nullptr};

} // namespace

bool linearBitmapKernelsSupported(const CLinearBitmapKernels& kernels) {
  if (&kernels != &g_linearBitmapKernelsSSSE3) return true;
  return cpuHasSSSE3();
}

const CLinearBitmapKernels& linearBitmapKernels() {
  const CLinearBitmapKernels* k = s_kernels.load(std::memory_order_acquire);
  if (!k) {
    k = linearBitmapKernelsSupported(g_linearBitmapKernelsSSSE3) ? &g_linearBitmapKernelsSSSE3
                                                                 : &g_linearBitmapKernelsSSE2;
    s_kernels.store(k, std::memory_order_release);
  }
  return *k;
}

bool useLinearBitmapKernels(const CLinearBitmapKernels& kernels) {
  if (!linearBitmapKernelsSupported(kernels)) return false;
  s_kernels.store(&kernels, std::memory_order_release);
  return true;
}

} // namespace zel
