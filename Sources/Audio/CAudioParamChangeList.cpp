#include "Audio/CAudioParamChangeList.h"

#include "Audio/CAudioParamChange.h"
#include "Core/CTreeMap.h"

namespace zel {

void CAudioParamChangeList::append(CAudioParamChange* change) {
  change->next = nullptr;
  if (tail)
    tail->next = change;
  else
    head = change;
  tail = change;
}

void destroyParamChangeList(CAudioParamChangeList& list) {
  for (CAudioParamChange* change = list.head; change;) {
    CAudioParamChange* next = change->next;
    delete change;
    change = next;
  }
  list.head = list.tail = nullptr;
}

bool mergeParamChange(CAudioParamChangeList& list, CAudioParam* param, const CAudioParamValueBlock& block) {
  if (block.group == CAudioParamValueBlock::kAllGroups) return false;
  CAudioParamChange* candidate = nullptr;
  for (CAudioParamChange* change = list.head; change; change = change->next) {
    if (change->param != param) continue;
    if (change->block.group == CAudioParamValueBlock::kAllGroups)
      candidate = nullptr;
    else if (change->block.group == block.group)
      candidate = change;
  }
  return candidate && candidate->merge(block);
}

namespace {

// Per parameter and group, the latest record that may take merges.
using CMergeIndex = CTreeMap<CAudioParam*, CTreeMap<int32_t, CAudioParamChange*>>;

void enterChange(CMergeIndex& index, CAudioParamChange* change) {
  if (change->block.group == CAudioParamValueBlock::kAllGroups) {
    if (auto* node = index.find(change->param)) index.erase(node);
    return;
  }
  index.findOrInsert(change->param)->value.findOrInsert(change->block.group)->value = change;
}

} // namespace

void mergeParamChangeLists(CAudioParamChangeList& destination, CAudioParamChangeList& source) {
  CMergeIndex index;
  for (CAudioParamChange* change = destination.head; change; change = change->next) enterChange(index, change);
  CAudioParamChange* change = source.head;
  source.head = source.tail = nullptr;
  while (change) {
    CAudioParamChange* next = change->next;
    CAudioParamChange* target = nullptr;
    if (change->block.group != CAudioParamValueBlock::kAllGroups) {
      if (auto* node = index.find(change->param))
        if (auto* groupNode = node->value.find(change->block.group)) target = groupNode->value;
    }
    if (target && target->merge(change->block)) {
      delete change;
    } else {
      destination.append(change);
      enterChange(index, change);
    }
    change = next;
  }
}

void appendParamChangeList(CAudioParamChangeList& destination, CAudioParamChangeList& source) {
  if (!source.head) return;
  if (destination.tail)
    destination.tail->next = source.head;
  else
    destination.head = source.head;
  destination.tail = source.tail;
  source.head = source.tail = nullptr;
}

} // namespace zel
