#pragma once
// One undo history: its entries, oldest first, and the position, the number
// of entries in effect. Entries before the position are done; entries from
// the position on were undone and can be redone. A history belongs to its
// CAudioParamUndo (guarded by its mutex) or to whoever holds it in a slot.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParamUndoData;

struct CAudioParamUndoHistory : CCheckedObject {
  CAudioParamUndoHistory() = default;
  CAudioParamUndoHistory(const CAudioParamUndoHistory&) = delete;
  CAudioParamUndoHistory& operator=(const CAudioParamUndoHistory&) = delete;
  // Deletes the entries, the last first.
  ~CAudioParamUndoHistory();

  // A deep copy: the position and a copy of every entry.
  CAudioParamUndoHistory* clone() const;
  // Deletes the entries from index on, the last first.
  void truncate(int32_t index);

  CArray<CAudioParamUndoData*> entries; // owned
  int32_t position = 0;
};

} // namespace zel
