#include "Platform/MonotonicClock.h"

#include <time.h>

namespace zel {

uint64_t monotonicRawNs() noexcept {
  timespec ts;
  // Cannot fail for a clock id the kernel has had since 2.6.28.
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

} // namespace zel
