#pragma once
// Flush-to-zero and denormals-are-zero for a scope: the audio blocks run
// under it so that decaying filter tails never reach the slow subnormal path.
// Writes MXCSR only when one of the two bits is missing, and then restores
// the whole word on exit; with both bits already set it writes nothing, so a
// host that set them itself keeps every other bit it chose.

#include <xmmintrin.h>

#include <cstdint>

namespace zel {

class CFloatModeGuard {
public:
  static constexpr uint32_t kFlushBits = 0x8040; // FTZ (bit 15) and DAZ (bit 6)

  // [any thread] Affects the calling thread only.
  CFloatModeGuard() noexcept : m_saved(_mm_getcsr()), m_changed((m_saved & kFlushBits) != kFlushBits) {
    if (m_changed) _mm_setcsr(m_saved | kFlushBits);
  }
  ~CFloatModeGuard() {
    if (m_changed) _mm_setcsr(m_saved);
  }
  CFloatModeGuard(const CFloatModeGuard&) = delete;
  CFloatModeGuard& operator=(const CFloatModeGuard&) = delete;

private:
  uint32_t m_saved;
  bool m_changed;
};

} // namespace zel
