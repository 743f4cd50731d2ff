#pragma once
// "audio:cctable": the instance's controller table ("plugin.cctable"), 128
// slots each naming one parameter, loaded once from the local store's item
// "ccmap" ("adat"): a u32 count, then per entry a u32 slot and a stream
// string holding the parameter's object path, resolved from this object.
// The item is a user file: an entry whose slot has no place in the table is
// passed over, and a damaged item is printed while the instance goes on with
// the slots read before the damage. A later store of the item is heard but
// does not reload the table.

#include <mutex>

#include "Core/CAppDataListener.h"
#include "Core/CObject.h"

namespace zel {

class CAudioParam;

class CAudioCCTable : public CObject, public CAppDataListener<CObject> {
public:
  static constexpr uint32_t kSlotCount = 128;

  CAudioCCTable() : CAppDataListener<CObject>(this) {}

  // Follows "ccmap" in the local store and loads the table; a load error is
  // printed, not returned.
  [[nodiscard]] CError* initChilds() override;
  // Leaves the store first.
  void unlinkAll() override;
  // [any thread] A store of "ccmap": the table stays as loaded.
  void onUpdate(const CUpdate* update) override;

  // Empties every slot, then reads "ccmap". An absent or empty item is no
  // error; a read error ends the load, the slots filled before it staying.
  [[nodiscard]] CError* loadTable();

  // [any thread] The parameter of a slot; null when empty or out of range.
  CAudioParam* getSlot(uint32_t slot);

protected:
  ~CAudioCCTable() override;

private:
  std::recursive_mutex m_tableMutex;
  CAudioParam* m_slots[kSlotCount] = {};
};

} // namespace zel
