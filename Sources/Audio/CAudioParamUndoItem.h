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
    auto* node = byGroup.find(group);
    return node ? node->value : nullptr;
  }
  // Takes a block for a group the item has none for.
  void addBlock(CAudioParamUndoBlock* block) {
    blocks.add(block);
    byGroup.findOrInsert(block->group)->value = block;
  }

  CArray<CAudioParamUndoBlock*> blocks; // owned, in the order added
  CTreeMap<int32_t, CAudioParamUndoBlock*> byGroup; // the same blocks
  CTreeMap<uint32_t, CAudioParam*> openEdits;
};

} // namespace zel
