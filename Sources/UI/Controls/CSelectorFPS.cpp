#include "UI/Controls/CSelectorFPS.h"

#include "Core/CSharedAttribute.h"

namespace zel {

CObject* CSelectorFPS::create() { return createObject<CSelectorFPS>(); }

void CSelectorFPS::registerHandlers(CClassTable& table) {
  CSelector::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "value", CSelectorFPS, attrValue);
}

CError* CSelectorFPS::initChilds() {
  if (CError* e = CSelector::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  sharedAttribute.init(this, CString(), g_emptyString, nullptr, CString("shared-attribute"));
  if (CError* e = updateFromValue()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorFPS::attrValue(CAttrValue&) {
  if (CError* e = updateFromValue()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorFPS::updateFromValue() {
  const int32_t v = getAttrInt("value");
  int32_t found = -1;
  for (int32_t i = 0; i < buttons.count && found < 0; ++i)
    if (buttons[i]->getAttrString("title").toInt(0) == v) found = i;
  if (CError* e = setAttrInt(CString("active-button"), found, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorFPS::setActiveButton(int32_t index, bool byUser) {
  const int32_t before = activeIndex;
  if (CError* e = CSelector::setActiveButton(index, byUser)) return ZEL_PASS_ERROR(e, getFullName());
  if (activeIndex == before || !byUser) return nullptr;
  CSharedAttribute* shared = sharedAttribute.resolve();
  if (!shared || index < 0 || index >= buttons.count) return nullptr;
  if (CError* e = shared->setValue(buttons[index]->getAttrString("title"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
