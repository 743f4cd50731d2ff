#pragma once
// The interface of dynamic item-list sources: a mix-in beside CObject, so
// that a reference to one reaches it by a checked cross-conversion.
//
// A source serves item texts (paragraph mark-up) by a numeric list id; an
// item may open a sub-list, and list -1 is the root of the tree, whose item
// opens the list shown first. Beside the texts a source may write item
// states (a value, an unavailable flag) into the item cache while it serves
// a list; consumers read them with getItemValue and isItemUnavailable.
//
// The cache is refilled by whoever refreshes a list (refillItems); a reader
// fills only a list that has no entry at all, and leaves an entry (empty
// when the source wrote no state), so that reading the states of n items
// serves the list once, not n times.
//
// [main thread] Everything; the cache has no lock.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "UI/CItemState.h"

namespace zel {

class CDynList : public CCheckedObject {
public:
  // The index of the list's current item; -1 (the default) for none.
  virtual int32_t getSelectedItem(int32_t listId);
  // The parameters a consumer adds to the event it raises when the item is
  // chosen; the default clears the map.
  [[nodiscard]] virtual CError* getItemEventParams(int32_t listId, int32_t item, CTreeMap<CString, CString>& params);
  // The list the item opens, -1 for none; by default the root's items open
  // list 0.
  virtual int32_t getSubListId(int32_t listId, int32_t item);
  // Appends the list's item texts (without clearing, unless the source says
  // so) and may write the list's item states.
  virtual void getItems(int32_t listId, CStringArray& items) = 0;
  // Has the source fill the list's item states; the texts are dropped.
  virtual void updateList(int32_t listId);
  // Drops the list's cached states and appends its texts to items, keeping
  // the states the source wrote meanwhile: a consumer's fill per open or
  // change (the first reader fills a list the source wrote nothing for).
  void refillItems(int32_t listId, CStringArray& items);

  // The cached state of an item; a list without an entry is filled first
  // (updateList). -1 and false for an item the source did not write.
  int32_t getItemValue(int32_t listId, int32_t item);
  bool isItemUnavailable(int32_t listId, int32_t item);
  // The lowest item whose cached value equals value; -1 when none does. A
  // list without an entry is filled first.
  int32_t findItemByValue(int32_t listId, int32_t value);

  // Set by a user just before it asks for items; no source here reads it.
  uint8_t hint = 0;
  // List id -> item states; a list a reader filled has an entry.
  CTreeMap<int32_t, CItemStateMap> itemCache;

protected:
  virtual ~CDynList() = default;
  // The state of an item, created (value -1, available) when absent: for
  // sources writing while they serve a list.
  CItemState& writeItemState(int32_t listId, int32_t item);

private:
  // The list's cached states; fills a list without an entry first.
  const CItemStateMap& filledStates(int32_t listId);
  // The cached state, or null; fills a list without an entry first.
  const CItemState* findItemState(int32_t listId, int32_t item);
};

// The text of one item of the list, the empty text for an index out of
// range. The hint goes to the list's hint flag first.
CString getDynListItemText(CDynList* list, int32_t listId, int32_t item, bool hint);

} // namespace zel
