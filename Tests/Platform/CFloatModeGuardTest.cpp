#include "Platform/CFloatModeGuard.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zel {
namespace {

constexpr uint32_t kDefault = 0x1F80; // all exceptions masked, round to nearest
constexpr uint32_t kRoundDown = 0x2000;

// Restores the thread's MXCSR whatever a case leaves behind.
struct RestoreMxcsr {
  ~RestoreMxcsr() { _mm_setcsr(saved); }
  uint32_t saved = _mm_getcsr();
};

TEST(CFloatModeGuard, SetsBothBitsInsideAndRestoresTheOldWord) {
  RestoreMxcsr restore;
  for (uint32_t start : {kDefault, kDefault | 0x8000u, kDefault | 0x0040u}) {
    SCOPED_TRACE(start);
    _mm_setcsr(start);
    {
      CFloatModeGuard guard;
      EXPECT_EQ(_mm_getcsr() & 0xFFFF, start | 0x8040);
      volatile double tiny = 1e-310; // subnormal: read as zero under DAZ
      EXPECT_EQ(tiny * 1.0, 0.0);
    }
    EXPECT_EQ(_mm_getcsr() & 0xFFFF, start);
  }
}

// With both bits set the guard writes nothing: a change made inside its scope
// survives it, where a restore would have undone it.
TEST(CFloatModeGuard, WritesNothingWhenBothBitsAreSet) {
  RestoreMxcsr restore;
  _mm_setcsr(kDefault | 0x8040);
  {
    CFloatModeGuard guard;
    EXPECT_EQ(_mm_getcsr() & 0xFFFF, kDefault | 0x8040);
    _mm_setcsr(kDefault | 0x8040 | kRoundDown);
  }
  EXPECT_EQ(_mm_getcsr() & 0xFFFF, kDefault | 0x8040 | kRoundDown);
}

} // namespace
} // namespace zel
