#pragma once
// One entry of the undo history: one user-level action, holding for every
// parameter and group it touched the values before and after. The starter
// of the action creates the entry and passes it in the change context of
// its writes; the parameters fill it while they change. An entry is used by
// one action (one thread) at a time until it is handed to the history, so
// it takes no lock.

#include <cstdint>

#include "Audio/CAudioParamUndoItem.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioParamStorage;

class CAudioParamUndoData : public CCheckedObject {
public:
  CAudioParamUndoData() = default;
  CAudioParamUndoData(const CAudioParamUndoData&) = delete;
  CAudioParamUndoData& operator=(const CAudioParamUndoData&) = delete;

  // The item of the parameter, created empty when absent.
  CAudioParamUndoItem* findOrAddItem(const CString& fullName);
  // Null when absent.
  CAudioParamUndoItem* findItem(const CString& fullName) const;

  // Before a group changes: the first capture of a group in the entry wins.
  // The before values are a copy of the group's values (none when
  // groupIsNew, or the group is absent or empty), items copied.
  void recordBefore(const CString& fullName, int32_t group, const CAudioParamStorage& storage, bool groupIsNew);
  // After the change: replaces the after values of the group's block by a
  // copy of the group's values now (none when groupRemoved, or the group is
  // absent or empty). Nothing without a block, or when the storage's format
  // no longer matches it.
  void recordAfter(const CString& fullName, int32_t group, const CAudioParamStorage& storage, bool groupRemoved);

  // One pointer per item, in key order, to the item's open-edit map.
  void collectItemMaps(CArray<CTreeMap<uint32_t, CAudioParam*>*>& out);

  int32_t getItemCount() const { return itemCount; }
  // The blocks of every item together.
  int32_t getBlockCount() const;

  // A deep copy: name, merge fields, items with their blocks, block items
  // and open-edit maps.
  CAudioParamUndoData* clone() const;
  // Folds a newer entry of the same action into this one: it succeeds only
  // when both touch the same parameters with blocks of the same shape; then
  // this entry takes the newer after values and keeps its before values.
  // On failure neither changes.
  bool merge(const CAudioParamUndoData& newer);

  CString name;
  uint8_t mergeFlag = 0;
  int32_t mergeId = -1;
  CTreeMap<CString, CAudioParamUndoItem> items; // by full name
  int32_t itemCount = 0;
};

} // namespace zel
