#include "Core/CSeedCounter.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(CSeedCounter, DrawsConsecutiveValuesFromADistinctSeed) {
  CSeedCounter a, b;
  initSeedCounter(a);
  initSeedCounter(b); // same moment, but another probe block and field address
  EXPECT_NE(a.value, b.value);
  const uint64_t first = a.draw();
  EXPECT_EQ(a.draw(), first + 1);
  a.releaseProbe();
  b.releaseProbe();
  EXPECT_EQ(a.heapProbe, nullptr);
}

} // namespace
} // namespace zel
