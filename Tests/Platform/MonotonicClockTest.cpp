/*
 * Brackets each monotonicRawNs() reading between two direct reads of CLOCK_MONOTONIC_RAW. Equal
 * values pass, since neighbouring reads may return the same nanosecond count.
 */
#include <gtest/gtest.h>

#include <time.h>

#include "Platform/MonotonicClock.h"

namespace zel {
namespace {

uint64_t rawNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

TEST(MonotonicClock, ReadsTheRawClockInNanoseconds) {
  for (int i = 0; i < 100; ++i) {
    const uint64_t before = rawNow();
    const uint64_t t = monotonicRawNs();
    const uint64_t after = rawNow();
    ASSERT_LE(before, t);
    ASSERT_LE(t, after);
  }
}

} // namespace
} // namespace zel
