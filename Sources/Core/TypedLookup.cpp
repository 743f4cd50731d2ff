#include "Core/TypedLookup.h"

#include "Core/CTreeMap.h"

namespace zel::typedlookup {

CError* findCheckedError(CObject* asker, const CString& path, bool castError) {
  const CString& fullName = asker->getFullName();
  const CString absolute = asker->resolvePath(path);
  if (castError)
    return ZEL_ERROR(nullptr, fullName,
                     "@zelstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2') at %3.", path,
                     absolute, fullName);
  return ZEL_ERROR(nullptr, fullName,
                   "@zelstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.", path,
                   absolute, fullName);
}

const CString& ownAttrText(CObject* asker, const CString& attrName) {
  auto* entry = asker->getAttributes().find(attrName);
  return entry ? entry->value.getString() : g_emptyString;
}

CError* attrEmptyError(CObject* asker, const CString& attrName) {
  const CString& fullName = asker->getFullName();
  return ZEL_ERROR(nullptr, fullName,
                   "@zelstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty at %2.",
                   attrName, fullName);
}

CError* findByAttrError(CObject* asker, const CString& attrName, const CString& path, bool castError) {
  const CString& fullName = asker->getFullName();
  const CString absolute = asker->resolvePath(path);
  if (castError)
    return ZEL_ERROR(nullptr, fullName,
                     "@zelstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of "
                     "incompatible type at %4.",
                     attrName, path, absolute, fullName);
  return ZEL_ERROR(nullptr, fullName,
                   "@zelstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object "
                   "'%2' ('%3') at %4.",
                   attrName, path, absolute, fullName);
}

CError* addTemplateChild(CObject* asker, CObject** child, const CString& templateName, const CString& childName,
                         bool templateCheck) {
  if (templateCheck && !asker->hasTemplate(templateName))
    return ZEL_ERROR(nullptr, asker->getFullName(),
                     "@zelstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", templateName);
  if (CError* e = asker->addChild(child, templateName, childName, 1)) return ZEL_PASS_ERROR(e, asker->getFullName());
  return nullptr;
}

CError* rejectChild(CObject* asker, CObject* child, const CString& templateName, const CString& childName) {
  child->release();
  return ZEL_ERROR(nullptr, asker->getFullName(),
                   "@zelstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', "
                   "child name '%2').",
                   templateName, childName);
}

CError* initCreatedChild(CObject* asker, CObject* child, CAttrMap* pendingAttributes, CAttrMap* attributes) {
  child->setPendingAttrMap(pendingAttributes);
  CError* e = nullptr;
  // Each step passes its error on with a location line of its own.
  if (attributes) {
    if (CError* inner = child->setAttributes(*attributes, 1)) e = ZEL_PASS_ERROR(inner, asker->getFullName());
  }
  if (!e) {
    if (CError* inner = child->init()) e = ZEL_PASS_ERROR(inner, asker->getFullName());
  }
  // The map is the caller's and may end when this returns.
  child->setPendingAttrMap(nullptr);
  if (!e) {
    if (CError* inner = child->initAttributes()) e = ZEL_PASS_ERROR(inner, asker->getFullName());
  }
  if (!e) {
    if (CError* inner = child->initChilds()) e = ZEL_PASS_ERROR(inner, asker->getFullName());
  }
  return e;
}

} // namespace zel::typedlookup
