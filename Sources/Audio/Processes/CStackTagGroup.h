#pragma once
// The records of a stack (CAudioProcessStack): per channel tag a group with
// its channel sets (one per input port that carries the tag) and its chain
// of levels, each level holding one entry per entry index, each entry one
// copy of the definition's process. All copies are owned by the stack.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioProcessBase;
struct CAudioProcessLink;

// The channels of one input port of the stack that carry a group's tag.
struct CStackChannelSet : CCheckedObject {
  static constexpr int32_t kMaxChannels = 16;

  uint32_t portIndex = 0;
  // Channel numbers in the order added.
  uint32_t channels[kMaxChannels] = {};
  int32_t channelCount = 0;
  // Scratch of a re-sync: the port still exists.
  uint8_t seen = 0;

  bool holds(uint32_t channel) const {
    for (int32_t k = 0; k < channelCount; ++k)
      if (channels[k] == channel) return true;
    return false;
  }
};

struct CStackEntry : CCheckedObject {
  // Null when the factory could not make it.
  CAudioProcessBase* copy = nullptr;
  // Level 0 only: by channel set of the group, the link through which the
  // stack feeds the copy (owned by the copy's port); null for a set
  // without channels.
  CArray<CAudioProcessLink*> feeds;
};

struct CStackLevel : CCheckedObject {
  CArray<CStackEntry*> entries; // by entry index
};

struct CStackTagGroup : CCheckedObject {
  static constexpr int32_t kMaxChannels = 16;

  int32_t tag = 0;
  CArray<CStackChannelSet*> sets;
  // By channel number: the entry that serves it (all 0 unless every channel
  // has a chain of its own).
  int32_t entryMap[kMaxChannels] = {};
  int32_t channelTotal = 0;
  int32_t useCounts[kMaxChannels] = {};
  // By entry index: the channel it was made for.
  uint32_t entryChannels[kMaxChannels] = {};
  int32_t entryCount = 0;
  CArray<CStackLevel*> levels;
};

} // namespace zel
