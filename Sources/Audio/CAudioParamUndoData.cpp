#include "Audio/CAudioParamUndoData.h"

#include "Audio/CAudioParamStorage.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

// Copies the group's values into values, items into data.
int32_t copyGroup(const CAudioParamStorage& storage, int32_t group, CArray<double>& values, CAudioParamData& data) {
  values.count = 0;
  const int32_t count = storage.getElementCount(group);
  const double* source = storage.getGroupValues(group);
  if (count <= 0 || !source) return 0;
  const int64_t n = int64_t(count) * storage.format.elementSize;
  values.setCapacity(uint32_t(n));
  for (int64_t i = 0; i < n; ++i)
    values.add(storage.format.holdsItems() ? data.copyItem(roundSaturated<int32_t>(source[i]), storage.data) : source[i]);
  return count;
}

} // namespace

CAudioParamUndoItem* CAudioParamUndoData::findOrAddItem(const CString& fullName) {
  auto* node = items.find(fullName);
  if (!node) {
    node = items.findOrInsert(fullName);
    ++itemCount;
  }
  return &node->value;
}

CAudioParamUndoItem* CAudioParamUndoData::findItem(const CString& fullName) const {
  auto* node = items.find(fullName);
  return node ? &node->value : nullptr;
}

void CAudioParamUndoData::recordBefore(const CString& fullName, int32_t group, const CAudioParamStorage& storage,
                                       bool groupIsNew) {
  CAudioParamUndoItem* item = findOrAddItem(fullName);
  if (item->findBlock(group)) return;
  auto* block = new CAudioParamUndoBlock();
  block->group = group;
  block->elementSize = storage.format.elementSize;
  block->dataType = storage.format.dataType;
  block->singleGroup = storage.format.singleGroup;
  block->singleElement = storage.format.singleElement;
  block->beforeCount = groupIsNew ? 0 : copyGroup(storage, group, block->before, block->data);
  item->addBlock(block);
}

void CAudioParamUndoData::recordAfter(const CString& fullName, int32_t group, const CAudioParamStorage& storage,
                                      bool groupRemoved) {
  CAudioParamUndoItem* item = findItem(fullName);
  CAudioParamUndoBlock* block = item ? item->findBlock(group) : nullptr;
  if (!block || block->elementSize != storage.format.elementSize || block->dataType != storage.format.dataType ||
      block->singleGroup != storage.format.singleGroup || block->singleElement != storage.format.singleElement)
    return;
  if (block->dataType != 0)
    for (double id : block->after) block->data.removeItem(roundSaturated<int32_t>(id));
  block->after.count = 0;
  block->afterCount = groupRemoved ? 0 : copyGroup(storage, group, block->after, block->data);
}

int32_t CAudioParamUndoData::getBlockCount() const {
  int32_t n = 0;
  for (auto* node = items.first(); node; node = items.next(node)) n += node->value.blocks.count;
  return n;
}

namespace {

// The values of one side of source as ids of target's data (copies of
// source's items) or plain numbers.
void copySide(const CAudioParamUndoBlock& source, const CArray<double>& from, CAudioParamUndoBlock& target,
              CArray<double>& to) {
  to.count = 0;
  to.setCapacity(uint32_t(from.count));
  for (double v : from) to.add(source.dataType != 0 ? target.data.copyItem(roundSaturated<int32_t>(v), source.data) : v);
}

bool sameShape(const CAudioParamUndoBlock& a, const CAudioParamUndoBlock& b) {
  return a.group == b.group && a.elementSize == b.elementSize && a.dataType == b.dataType &&
         a.singleGroup == b.singleGroup && a.singleElement == b.singleElement && a.afterCount == b.afterCount;
}

} // namespace

CAudioParamUndoData* CAudioParamUndoData::clone() const {
  auto* copy = new CAudioParamUndoData();
  copy->name = name;
  copy->mergeFlag = mergeFlag;
  copy->mergeId = mergeId;
  for (auto* node = items.first(); node; node = items.next(node)) {
    CAudioParamUndoItem* item = copy->findOrAddItem(node->key);
    for (const CAudioParamUndoBlock* b : node->value.blocks) {
      auto* block = new CAudioParamUndoBlock();
      block->group = b->group;
      block->elementSize = b->elementSize;
      block->dataType = b->dataType;
      block->singleGroup = b->singleGroup;
      block->singleElement = b->singleElement;
      block->beforeCount = b->beforeCount;
      block->afterCount = b->afterCount;
      block->data.assign(b->data);
      for (double v : b->before) block->before.add(v);
      for (double v : b->after) block->after.add(v);
      item->addBlock(block);
    }
    for (auto* edit = node->value.openEdits.first(); edit; edit = node->value.openEdits.next(edit))
      item->openEdits.findOrInsert(edit->key)->value = edit->value;
  }
  return copy;
}

bool CAudioParamUndoData::merge(const CAudioParamUndoData& newer) {
  // The newer item of the same parameter when every block has the same shape.
  auto counterpart = [&](const CString& key, const CAudioParamUndoItem& item) -> const CAudioParamUndoItem* {
    const CAudioParamUndoItem* other = newer.findItem(key);
    if (!other || other->blocks.count != item.blocks.count) return nullptr;
    for (int32_t i = 0; i < other->blocks.count; ++i)
      if (!sameShape(*item.blocks[i], *other->blocks[i])) return nullptr;
    return other;
  };
  int32_t passing = 0;
  for (auto* node = items.first(); node; node = items.next(node))
    if (counterpart(node->key, node->value)) ++passing;
  if (passing != newer.itemCount) return false;
  for (auto* node = items.first(); node; node = items.next(node)) {
    const CAudioParamUndoItem* other = counterpart(node->key, node->value);
    if (!other) continue;
    for (int32_t i = 0; i < other->blocks.count; ++i) {
      CAudioParamUndoBlock& mine = *node->value.blocks[i];
      const CAudioParamUndoBlock& theirs = *other->blocks[i];
      if (mine.dataType != 0)
        for (double id : mine.after) mine.data.removeItem(roundSaturated<int32_t>(id));
      copySide(theirs, theirs.after, mine, mine.after);
    }
  }
  return true;
}

void CAudioParamUndoData::collectItemMaps(CArray<CTreeMap<uint32_t, CAudioParam*>*>& out) {
  for (auto* node = items.first(); node; node = items.next(node)) out.add(&node->value.openEdits);
}

} // namespace zel
