#pragma once
// "ui:dynlist-value-list": serves the items of a value list ("value-list",
// required) as a dynamic list, every list id the same items. The number
// after the last occurrence of the value list's separator becomes the
// item's value and is cut from its text; an item without it, or whose rest
// is no number, takes its index as value. Each "values-changed" of the value
// list forgets the cached states and announces "dynamic-list-updated".
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CValueList.h"

namespace zel {

class CDynListValueList : public CDynListObject {
public:
  CDynListValueList() = default;
  static CObject* create();
  // CObject's table, then the event "values-changed".
  static void registerHandlers(CClassTable& table);

  // Binds the value list and follows its "values-changed".
  [[nodiscard]] CError* init() override;
  [[nodiscard]] virtual CError* onValuesChanged();
  void getItems(int32_t listId, CStringArray& items) override;

protected:
  ~CDynListValueList() override = default;

private:
  CTarget<CValueList*> valueList;
};

} // namespace zel
