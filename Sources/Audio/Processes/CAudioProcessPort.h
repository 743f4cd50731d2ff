#pragma once
// One numbered input port of a process, with the links arriving at it (in
// connection order, owned), the forwards through which a container passes
// it on, and its channel layout: slot i points at the entry holding the
// buffer of the port's i-th channel during a block.

#include <cstdint>

#include "Audio/Processes/CAudioChannelEntry.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioProcessBase;
struct CAudioProcessLink;

// A container passes one of its ports on to a port of a child.
struct CAudioProcessForward {
  CAudioProcessBase* target;
  uint32_t targetPort;
  CAudioProcessLink* link; // in the target's port
};

// One output connection of a producer.
struct CAudioProcessConnection {
  CAudioProcessBase* consumer;
  uint32_t port;
  uint32_t outputIndex;
};

struct CAudioProcessPort : CCheckedObject {
  static constexpr uint32_t kMaxChannels = 16;

  explicit CAudioProcessPort(uint32_t portIndex);
  // Deletes the links (each with its input delays), last first.
  ~CAudioProcessPort();
  CAudioProcessPort(const CAudioProcessPort&) = delete;
  CAudioProcessPort& operator=(const CAudioProcessPort&) = delete;

  uint32_t index;
  CArray<CAudioProcessLink*> links;
  CArray<CAudioProcessForward> forwards;
  CAudioChannelEntry* slots[kMaxChannels] = {};
  CAudioChannelEntry entries[kMaxChannels] = {};
  uint32_t slotCount = 0;
  uint32_t counter = 0;
};

} // namespace zel
