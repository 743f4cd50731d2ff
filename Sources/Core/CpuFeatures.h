#pragma once
// What the processor runs beyond the build's baseline, asked once.
//
// [any thread]

namespace zel {

// The processor runs AVX2 (kernels built for it with target("avx2")).
inline bool cpuHasAVX2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

// The processor runs SSSE3.
inline bool cpuHasSSSE3() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
#else
  return false;
#endif
}

} // namespace zel
