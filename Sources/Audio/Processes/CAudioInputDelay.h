#pragma once
// The latency compensation of one link channel: a delay line that delays
// the link entry's buffer, in place when nobody else holds it. Owned by its
// link; made, retargeted and destroyed by the consumer's input alignment.
//
// Every member is [audio thread] (or the thread that builds the instance).

#include <cstdint>

#include "Audio/CDSPModDelay.h"
#include "Core/CCheckedObject.h"

namespace zel {

struct CAudioChannelEntry;
class CTALVOBufferPool;

class CAudioInputDelay : public CCheckedObject {
public:
  static constexpr uint32_t kChunkSize = 1024;
  // Delay changes fade over the input rate times this many seconds.
  static constexpr double kFadeSeconds = 0.015;

  // A fresh line at delay 0 whose fades last the rate's fade length.
  CAudioInputDelay(CTALVOBufferPool* pool, double rate, bool fillFromInput);

  // The fade length for a rate, rounded half away from zero.
  static uint32_t fadeLengthOf(double rate);

  uint32_t channel = 0;
  uint32_t tag = 0;
  CAudioChannelEntry* entry = nullptr;
  CDSPModDelay line;
};

} // namespace zel
