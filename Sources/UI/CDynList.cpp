#include "UI/CDynList.h"

namespace zel {

template class CTreeMap<int32_t, CItemState>;
template class CTreeMap<int32_t, CItemStateMap>;

int32_t CDynList::getSelectedItem(int32_t) { return -1; }

CError* CDynList::getItemEventParams(int32_t, int32_t, CTreeMap<CString, CString>& params) {
  params.clear();
  return nullptr;
}

int32_t CDynList::getSubListId(int32_t listId, int32_t) { return listId == -1 ? 0 : -1; }

void CDynList::updateList(int32_t listId) {
  CStringArray scratch;
  getItems(listId, scratch);
}

void CDynList::refillItems(int32_t listId, CStringArray& items) {
  if (auto* entry = itemCache.find(listId)) itemCache.erase(entry);
  // No entry is made here: a source may write its states in updateList.
  getItems(listId, items);
}

const CItemStateMap& CDynList::filledStates(int32_t listId) {
  if (const auto* entry = itemCache.find(listId)) return entry->value;
  updateList(listId);
  return itemCache.findOrInsert(listId)->value;
}

const CItemState* CDynList::findItemState(int32_t listId, int32_t item) {
  const auto* state = filledStates(listId).find(item);
  return state ? &state->value : nullptr;
}

int32_t CDynList::getItemValue(int32_t listId, int32_t item) {
  const CItemState* state = findItemState(listId, item);
  return state ? state->value : -1;
}

bool CDynList::isItemUnavailable(int32_t listId, int32_t item) {
  const CItemState* state = findItemState(listId, item);
  return state && state->unavailable;
}

int32_t CDynList::findItemByValue(int32_t listId, int32_t value) {
  const CItemStateMap& states = filledStates(listId);
  for (auto* node = states.first(); node; node = states.next(node))
    if (node->value.value == value) return node->key;
  return -1;
}

CItemState& CDynList::writeItemState(int32_t listId, int32_t item) {
  return itemCache.findOrInsert(listId)->value.findOrInsert(item)->value;
}

CString getDynListItemText(CDynList* list, int32_t listId, int32_t item, bool hint) {
  list->hint = hint ? 1 : 0;
  CStringArray items;
  list->getItems(listId, items);
  if (item < 0 || item >= items.count) return CString();
  return *items[item];
}

} // namespace zel
