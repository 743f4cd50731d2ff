#pragma once
// One link between a parameter and a process that follows it: when an
// audio-side change of the parameter reaches the group and element the link
// follows, the process's changed byte is set and the change's group bits are
// added to its dirty mask word. Records come from the collector's link pool
// and live from the building of the process to its teardown.

#include <cstdint>

namespace zel {

class CAudioParam;
class CAudioParamValueBlock;

struct CAudioParamLink {
  CAudioParam* param;
  uint8_t* changed;    // the process's changed flag
  uint32_t* dirtyMask; // the process's mask word of changed groups
  int32_t group;       // -1: every group
  int32_t element;     // -1: every element
  // The process runs its part of a block in the block's pieces and takes
  // the changes due at each itself (see CAudioBlockSchedule).
  uint8_t followsPieces;
  // Set by such a process that took this block's changes itself.
  uint8_t tookPieces;
  CAudioParamLink* prev;
  CAudioParamLink* next; // also links the pool's free list
  CAudioParamLink* processNext; // the process's own chain of its links; the process's business

  // [audio thread] Whether a change written with this block concerns the
  // group and element the link follows.
  bool isReachedBy(const CAudioParamValueBlock& block) const;
  // [audio thread] Sets the changed flag and adds the block's group bits
  // (every bit for the all-groups block 9999) to the mask word. The bits of
  // the changes of one block accumulate; the reader clears them.
  void markChanged(const CAudioParamValueBlock& block) const;
};

} // namespace zel
