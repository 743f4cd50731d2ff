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
  item->blocks.add(block);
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

void CAudioParamUndoData::collectItemMaps(CArray<CTreeMap<uint32_t, CAudioParam*>*>& out) {
  for (auto* node = items.first(); node; node = items.next(node)) out.add(&node->value.openEdits);
}

} // namespace zel
