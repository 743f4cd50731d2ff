#pragma once
// "audio:fltgen-array": the generators of its "audio:fltgen-array-item"
// children by their "index". A later item with the same index replaces an
// earlier one; negative indexes and other children are ignored.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArrayItem.h"

namespace zel {

class CAudioFilterGenArray : public CObject {
public:
  CAudioFilterGenArray() = default;

  // Base initChilds, then fills the index table.
  [[nodiscard]] CError* initChilds() override;
  // [any thread] The generator at that index; null for a negative index, one
  // past the table or a slot no item claims.
  CAudioFilterGen* getGen(int32_t index) const;
  int32_t getCount() const { return m_items.count; }

protected:
  ~CAudioFilterGenArray() override = default;

private:
  CArray<CAudioFilterGenArrayItem*> m_items; // by index; children, not owned
};

} // namespace zel
