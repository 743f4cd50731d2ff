#include "UI/CValueList.h"

namespace zel {

namespace {

bool sameItems(const CStringArray& a, const CStringArray& b) {
  if (a.count != b.count) return false;
  for (int32_t i = 0; i < a.count; ++i)
    if (a[i]->getLength() != b[i]->getLength() || a[i]->compare(*b[i]) != 0) return false;
  return true;
}

bool startsWith(const CString& text, const char* prefix) {
  const CString p(prefix);
  return text.getLength() >= p.getLength() && text.mid(0, p.getLength()).compare(p) == 0;
}

} // namespace

bool isSelectableItemText(const CString& text) {
  return text.compare(CString(kSeparatorItemText)) != 0 && !startsWith(text, kUnavailableMark);
}

CString setItemTextAvailable(const CString& text, bool available) {
  if (!available) return isSelectableItemText(text) ? CString(kUnavailableMark) + text : text;
  return startsWith(text, kUnavailableMark) ? text.mid(CString(kUnavailableMark).getLength()) : text;
}

CObject* CValueList::create() { return createObject<CValueList>(); }

void CValueList::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "max-capacity", CValueList, attrMaxCapacity);
  ZEL_EVENT_HANDLER(table, "update-values", CValueList, onUpdateValues);
}

CError* CValueList::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  isAddEmptyValue = getAttrBool("add-empty-value");
  isAddManualItems = getAttrBool("is-add-manual-items");
  separator = getAttrString("separator-char");
  return nullptr;
}

CError* CValueList::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = sendEvent(CString("value-list-ready"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueList::attrMaxCapacity(CAttrValue& value) {
  const int32_t capacity = value.getInt();
  if (capacity == maxCapacity) return nullptr;
  maxCapacity = capacity;
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueList::onUpdateValues() {
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueList::fillValues(CStringArray& items) {
  if (!isAddManualItems) fillParagraphs(this, items);
  return nullptr;
}

void CValueList::fillParagraphs(CObject* source, CStringArray& items) {
  CString pending;
  for (CObject* child : source->getChildren()) {
    const CString& tag = child->getTag();
    if (tag.equals("content")) {
      pending += child->getAttrString("value");
    } else if (tag.equals("ui:textview-br")) {
      pending += "[BR]";
    } else if (tag.equals("ui:textview-p")) {
      pending += child->getAttrString("content");
      if (!pending.isEmpty()) {
        items.add(pending);
        pending = CString();
      }
      fillParagraphs(child, items);
    }
  }
  if (!pending.isEmpty()) items.add(pending);
}

CError* CValueList::updateValues() {
  CStringArray items;
  if (isAddEmptyValue) items.add(kEmptyItemText);
  if (isAddManualItems) fillParagraphs(this, items);
  fixedCount = items.count;
  if (CError* e = fillValues(items)) return ZEL_PASS_ERROR(e, getFullName());
  if (maxCapacity > 0 && items.count > maxCapacity + fixedCount) items.setCount(maxCapacity + fixedCount);
  CStringArray full(items);
  if (!separator.isEmpty())
    for (CString* item : items) {
      const int32_t at = item->findLast(separator);
      if (at >= 0) *item = item->mid(0, at);
    }
  if (sameItems(items, titles) && sameItems(full, values)) return nullptr;
  titles.assign(items);
  values.assign(full);
  if (CError* e = sendEvent(CString("values-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueList::setValues(const CStringArray& texts) {
  titles.assign(texts);
  values.assign(titles);
  if (CError* e = sendEvent(CString("values-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
