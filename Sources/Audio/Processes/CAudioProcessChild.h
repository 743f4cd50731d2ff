#pragma once
// A container's entry for one sub-definition, and the counted connections
// into it (or into the container's own output).

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace zel {

class CAudioProcessBase;
class CAudioProcessDefBase;
struct CAudioProcessChild;

// One connection that the current links ask for: from a child's output port
// (none: the container's input port) into an input port of the destination.
struct CAudioProcessInputEntry {
  CAudioProcessChild* source;
  uint32_t sourcePort;
  uint32_t destPort;
  int32_t count;         // links of this rebuild that ask for it
  int32_t previousCount; // of the rebuild before
};

struct CAudioProcessChild : CCheckedObject {
  // The container's full name, '.', and the short name; the child's process
  // keeps a reference to it.
  CString fullName;
  uint8_t active = 1;
  // A node passes its inputs through to what it feeds and gets no process.
  uint8_t node = 0;
  CAudioProcessDefBase* definition = nullptr;
  // Owned; none until the child is first used, and none when its creation
  // failed.
  CAudioProcessBase* process = nullptr;
  CArray<CAudioProcessInputEntry> inputs;
  // Order of addition: keys the uses map, so that sorting is repeatable.
  int32_t serial = 0;
  int32_t index = 0; // scratch of the serial links and the sort
};

} // namespace zel
