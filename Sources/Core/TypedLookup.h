#pragma once
// Typed lookup and creation: the CObject member templates findObjectChecked,
// findObjectByAttr and createChild, and the checked conversions between
// CObject and a target class. The templates do only the class tests; the
// rest, and every message, lives in TypedLookup.cpp, so that success does no
// formatting and each instance stays small.
//
// Like every tree operation, these run on the thread that builds or uses the
// tree and take no lock.

#include <type_traits>

#include "Core/CObject.h"

namespace zel {

// The object as a T, null when it is not one: none for T = CObject, a
// checked down-conversion for classes derived from CObject, a checked
// cross-conversion for interfaces that are not (a mix-in beside CObject).
template <class T>
T* objectAs(CObject* object) {
  if constexpr (std::is_same_v<T, CObject>)
    return object;
  else
    return dynamic_cast<T*>(object);
}

// The way back: the CObject of a T, null when a mix-in's object is no
// object of the tree.
template <class T>
CObject* asObject(T* target) {
  if constexpr (std::is_base_of_v<CObject, T>)
    return target;
  else
    return dynamic_cast<CObject*>(target);
}

namespace typedlookup {

// findObjectChecked's FindError or (castError) CastError, naming the path,
// its absolute form and the asking object.
[[nodiscard]] CError* findCheckedError(CObject* asker, const CString& path, bool castError);
// The text form of the asking object's own attribute, cached in the value;
// empty when absent or without a text form.
const CString& ownAttrText(CObject* asker, const CString& attrName);
// findObjectByAttr's AttrEmpty.
[[nodiscard]] CError* attrEmptyError(CObject* asker, const CString& attrName);
// findObjectByAttr's FindError or (castError) CastError.
[[nodiscard]] CError* findByAttrError(CObject* asker, const CString& attrName, const CString& path, bool castError);
// createChild up to the class check: the template check and addChild.
[[nodiscard]] CError* addTemplateChild(CObject* asker, CObject** child, const CString& templateName, const CString& childName,
                         bool templateCheck);
// Releases a child of the wrong class and returns InvalidObjectClass.
[[nodiscard]] CError* rejectChild(CObject* asker, CObject* child, const CString& templateName, const CString& childName);
// createChild after the class check: the pending map handed over, the
// attribute map applied, the child's initialisation; errors passed on with
// the asking object's full name.
[[nodiscard]] CError* initCreatedChild(CObject* asker, CObject* child, CAttrMap* pendingAttributes, CAttrMap* attributes);

} // namespace typedlookup

template <class T>
[[nodiscard]] CError* CObject::findObjectChecked(T** result, const CString& path) {
  CObject* found = findObject(path);
  if (!found) return typedlookup::findCheckedError(this, path, false);
  *result = objectAs<T>(found);
  if (*result) return nullptr;
  return typedlookup::findCheckedError(this, path, true);
}

template <class T>
[[nodiscard]] CError* CObject::findObjectByAttr(T** result, const CString& attrName, bool required) {
  const CString& path = typedlookup::ownAttrText(this, attrName);
  if (path.isEmpty()) {
    *result = nullptr;
    return required ? typedlookup::attrEmptyError(this, attrName) : nullptr;
  }
  CObject* found = findObject(path);
  if (!found) return typedlookup::findByAttrError(this, attrName, path, false);
  *result = objectAs<T>(found);
  if (*result) return nullptr;
  return typedlookup::findByAttrError(this, attrName, path, true);
}

template <class T>
[[nodiscard]] CError* CObject::createChild(T** result, const CString& templateName, const CString& childName, bool templateCheck,
                             CAttrMap* pendingAttributes, CAttrMap* attributes) {
  *result = nullptr;
  CObject* child = nullptr;
  if (CError* e = typedlookup::addTemplateChild(this, &child, templateName, childName, templateCheck)) return e;
  *result = objectAs<T>(child);
  if (!*result) return typedlookup::rejectChild(this, child, templateName, childName);
  return typedlookup::initCreatedChild(this, child, pendingAttributes, attributes);
}

} // namespace zel
