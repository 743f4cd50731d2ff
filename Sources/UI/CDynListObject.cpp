#include "UI/CDynListObject.h"

#include "UI/CValueList.h"

namespace zel {

CError* CDynListObject::notifyListUpdated() {
  itemCache.clear();
  if (CError* e = sendEvent(CString("dynamic-list-updated"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* bindDynListValueList(CObject* owner, CTarget<CDynListObject*>& list, const CString& attrName,
                             const CString& handler, bool required) {
  const CString named = typedlookup::ownAttrText(owner, attrName);
  CObject* found = owner->findObject(named);
  if (auto* valueList = dynamic_cast<CValueList*>(found)) {
    CAttrMap attributes;
    attributes.findOrInsert("value-list")->value.setFromText(valueList->getFullName());
    CObject* child = nullptr;
    // The owner's values win over the template's: given as pending ones.
    if (CError* e = owner->createChild(&child, owner->getAttrString("dynlist-value-list-tag"),
                                       CString("dynlist-value-list"), true, &attributes))
      return ZEL_PASS_ERROR(e, owner->getFullName());
    list.init(owner, child->getFullName(), handler, owner);
  } else {
    list.init(owner, g_emptyString, handler, owner, attrName);
  }
  list.required = required;
  if (!list.resolve() && required)
    return ZEL_ERROR(nullptr, owner->getFullName(),
                     "@zelstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list '%2' "
                     "(in '%3').",
                     attrName, named, owner->getFullName());
  if (!handler.isEmpty()) list.listen(CString("dynamic-list-updated"), handler);
  return nullptr;
}

} // namespace zel
