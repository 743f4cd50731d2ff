#include "Platform/CUnfairLock.h"

#include <sched.h>

namespace zel {

void CUnfairLock::lockSlow() noexcept {
  // A holder that was preempted cannot finish while we burn its processor, so
  // a short burst of spinning is followed by giving the processor away.
  constexpr int kSpinsBeforeYield = 64;
  for (;;) {
    for (int i = 0; i < kSpinsBeforeYield; ++i) {
      if (tryLock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    sched_yield();
  }
}

} // namespace zel
