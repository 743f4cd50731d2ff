#pragma once
// A chain of audio-side change records, and the operations on chains. The
// collector's audio-side queue is one; a change context may carry another
// that collects the changes of a whole operation (a preset, an undo step)
// and is handed to the queue in one piece.
//
// No lock: a chain belongs to one thread at a time (the collector's queue is
// guarded by the audio environment's lock).

#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParam;
class CAudioParamChange;
class CAudioParamValueBlock;

struct CAudioParamChangeList : CCheckedObject {
  CAudioParamChange* head = nullptr;
  CAudioParamChange* tail = nullptr;

  bool isEmpty() const { return head == nullptr; }
  // Appends one record at the tail.
  void append(CAudioParamChange* change);
};

// [any thread] Frees every record with its values and items; the list is
// left empty.
void destroyParamChangeList(CAudioParamChangeList& list);

// [any thread] Folds the block into the latest record of the same parameter
// and group that follows the parameter's last all-groups record; false when
// there is none or it cannot take the block. All-groups blocks never merge.
bool mergeParamChange(CAudioParamChangeList& list, CAudioParam* param, const CAudioParamValueBlock& block);

// [any thread] Merges every record of source, in order, into the latest
// record of destination for its parameter and group when that can take it,
// else appends it. source is left empty.
void mergeParamChangeLists(CAudioParamChangeList& destination, CAudioParamChangeList& source);

// [any thread] Splices source after destination's tail; source is left empty.
void appendParamChangeList(CAudioParamChangeList& destination, CAudioParamChangeList& source);

} // namespace zel
