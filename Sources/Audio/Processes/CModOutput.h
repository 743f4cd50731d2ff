#pragma once
// "audio:modOutput": the sink of an instance's graph. The plug-in wrapper
// gathers its inputs and copies them into the host's output buffers as the
// three fields below describe; the process itself only publishes the
// graph's latency to the audio environment.
//
// Threads: [audio thread].

#include <cstdint>

#include "Audio/Processes/CAudioProcessBase.h"

namespace zel {

class CModOutput : public CAudioProcessBase {
public:
  // When the input format changed: the input latency becomes the
  // instance's latency.
  void update() override;

  // Written by the wrapper before every block.
  bool m_sample64 = false;   // the host's buffers hold 64-bit samples
  bool m_interleaved = false; // one buffer with the channels interleaved
  uint32_t m_hostChannelCount = 0;
};

} // namespace zel
