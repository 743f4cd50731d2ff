#include "UI/CDynListValueList.h"

namespace zel {

CObject* CDynListValueList::create() { return createObject<CDynListValueList>(); }

void CDynListValueList::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "values-changed", CDynListValueList, onValuesChanged);
}

CError* CDynListValueList::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  valueList.init(this, g_emptyString, CString("values-changed"), nullptr, CString("value-list"));
  // Found once now, so that the first read of the items finds no change of
  // target to announce in the middle of serving them; a list that is not
  // there yet is not logged before it is needed.
  valueList.resolve();
  valueList.required = true;
  valueList.listen(CString("values-changed"), CString("values-changed"));
  return nullptr;
}

CError* CDynListValueList::onValuesChanged() {
  if (CError* e = notifyListUpdated()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CDynListValueList::getItems(int32_t listId, CStringArray& items) {
  CValueList* list = valueList.resolve();
  if (!list) return;
  const CString& separator = list->getAttrString("separator-char");
  const CStringArray& values = list->getValues();
  for (int32_t i = 0; i < values.count; ++i) {
    const CString& text = *values[i];
    int32_t value = i;
    const int32_t at = text.findLast(separator);
    if (at >= 0) {
      // The number starts after the whole separator, however long it is.
      value = text.mid(at + separator.getLength()).toInt(i);
      items.add(text.mid(0, at));
    } else {
      items.add(text);
    }
    writeItemState(listId, i).value = value;
  }
}

} // namespace zel
