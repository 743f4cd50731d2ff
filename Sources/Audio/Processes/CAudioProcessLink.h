#pragma once
// One link from an output of a producer into an input port of a consumer.
// The port owns it; the producer's output-link array and a container's
// forwards only point at it. It carries a copy of the producer's whole
// output format (both outputs) and, during a block, one buffer per channel.

#include <cstdint>

#include "Audio/Processes/CAudioChannelEntry.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioInputDelay;

struct CAudioProcessLink : CCheckedObject {
  static constexpr uint32_t kMaxEntries = 32; // 16 channels in each of 2 outputs

  uint32_t outputIndex = 0;
  uint32_t* counter = nullptr; // the consumer's change counter
  double rate = 1.0;
  uint32_t channelCount = 0;
  CAudioChannelEntry entries[kMaxEntries] = {};
  // By packed identifier: where the producer writes each output buffer.
  CAudioChannelEntry* slots[kMaxEntries] = {};
  uint32_t blockLength = 0;
  // The latency compensation of this link's channels.
  CArray<CAudioInputDelay*> delays;

  // Deletes the input delays and drops the buffers it still holds.
  ~CAudioProcessLink();

  // Takes a format whose entries carry packed identifiers in their channel
  // word; when anything differs the consumer's counter is raised. Entries
  // beyond kMaxEntries are ignored.
  void copyFormat(double newRate, const CAudioChannelEntry* format, uint32_t count);
};

} // namespace zel
