#pragma once
// One parameter in an undo entry: a block per group the action touched, in
// the order first touched, and the open edits the parameter interface pairs
// begin-edit and end-edit notifications with (key element << 8 | group).

#include <cstdint>

#include "Audio/CAudioParamUndoBlock.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioParam;

struct CAudioParamUndoItem {
  CAudioParamUndoItem() = default;
  ~CAudioParamUndoItem() {
    for (CAudioParamUndoBlock* block : blocks) delete block;
  }
  CAudioParamUndoItem(const CAudioParamUndoItem&) = delete;
  CAudioParamUndoItem& operator=(const CAudioParamUndoItem&) = delete;

  // The block of the group; null when the action did not touch it.
  CAudioParamUndoBlock* findBlock(int32_t group) const {
    for (CAudioParamUndoBlock* block : blocks)
      if (block->group == group) return block;
    return nullptr;
  }

  CArray<CAudioParamUndoBlock*> blocks; // owned
  CTreeMap<uint32_t, CAudioParam*> openEdits;
};

} // namespace zel
