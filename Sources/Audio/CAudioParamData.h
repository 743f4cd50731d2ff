#pragma once
// The items of one storage, value block or change record: owned texts and
// byte arrays under i32 ids. Every add takes the next id (the counter plus
// one, stored back), replacing an item that already had it. No lock: every
// member runs on [any thread] for data that thread owns.

#include <cstdint>

#include "Audio/CAudioParamDataItem.h"
#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/COwned.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioParamData : public CCheckedObject {
public:
  using CItemMap = CTreeMap<int32_t, COwned<CAudioParamDataItem>>;

  CAudioParamData() = default;
  CAudioParamData(const CAudioParamData&) = delete;
  CAudioParamData& operator=(const CAudioParamData&) = delete;

  int32_t addString(const CString& text);
  // Takes over the array's buffer; bytes is left empty.
  int32_t addRaw(CByteBuffer& bytes);
  int32_t addRawCopy(const CByteBuffer& bytes);
  int32_t addEmptyRaw();
  // Adds a clone of source's item id (source may be this data) and returns
  // the new id; 0, adding nothing, when source has no such item.
  int32_t copyItem(int32_t id, const CAudioParamData& source);
  // A missing id is ignored.
  void removeItem(int32_t id);
  // Deletes every item and sets the counter to 0.
  void clear();

  // Null when missing.
  CAudioParamDataItem* findItem(int32_t id) const;
  // The text of a string item; the empty text for a missing id or a raw item.
  const CString& getString(int32_t id) const;
  // The bytes of a raw item; a shared empty array for a missing id or a
  // string item.
  const CByteBuffer& getRaw(int32_t id) const;

  // Takes other's counter and a clone of each of its items under the same id.
  void assign(const CAudioParamData& other);
  // Exchanges the items and the counters.
  void swap(CAudioParamData& other);

  // The data-item stream: u32 item count, then per item in ascending id
  // order u32 id, u32 type (1 string, 2 raw) and the item's payload.
  [[nodiscard]] CError* save(COutputStream& out) const;
  // Replaces every item by the stream's, each under its stored id, the
  // counter raised to the largest id read. A failed load leaves the data as
  // it was.
  [[nodiscard]] CError* load(CInputStream& in);

  uint32_t idCounter = 0;
  CItemMap items;

private:
  int32_t addItem(CAudioParamDataItem* item);
};

} // namespace zel
