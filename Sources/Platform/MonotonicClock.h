#pragma once
// The raw monotonic clock: hardware time since an arbitrary start, not slewed
// by time synchronisation and never stepped. Interval timing and time stamps
// of the framework read it in nanoseconds.

#include <cstdint>

namespace zel {

// [any thread] Nanoseconds of CLOCK_MONOTONIC_RAW.
uint64_t monotonicRawNs() noexcept;

} // namespace zel
