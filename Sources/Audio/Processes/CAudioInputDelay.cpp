#include "Audio/Processes/CAudioInputDelay.h"

#include <cmath>

namespace zel {

uint32_t CAudioInputDelay::fadeLengthOf(double rate) {
  const double n = std::round(rate * kFadeSeconds);
  // A rate no host gives must still leave a usable line.
  if (!(n >= 1.0)) return 1;
  if (n > 1e6) return 1000000;
  return uint32_t(n);
}

CAudioInputDelay::CAudioInputDelay(CTALVOBufferPool* pool, double rate, bool fillFromInput)
    : line(pool, kChunkSize, fadeLengthOf(rate), 0.0, fillFromInput, fadeLengthOf(rate)) {}

} // namespace zel
