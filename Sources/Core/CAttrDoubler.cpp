#include "Core/CAttrDoubler.h"

namespace zel {

void CAttrDoubler::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "value", CAttrDoubler, attrValue);
}

CError* CAttrDoubler::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  CStringArray parts;
  getAttrString("target").split(parts, ' ', true, true);
  if (parts.count == 0)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAttrDoubler_init_NoTargets No target objects specified.");
  for (const CString* part : parts) {
    if (!findObject(*part))
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", *part);
    targets.add(*part);
  }
  attrName = getAttrString("attr");
  return nullptr;
}

CError* CAttrDoubler::attrValue(CAttrValue& value) {
  // A copy: a target may be this object, whose "value" the loop may replace.
  const CString text = value.getString();
  for (const CString* path : targets) {
    CObject* target = findObject(*path);
    if (!target) continue;
    if (CError* e = target->setAttribute(attrName, text, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

} // namespace zel
