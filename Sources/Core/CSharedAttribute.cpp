#include "Core/CSharedAttribute.h"

namespace zel {

CSharedAttribute::CSharedAttribute() : listener(this) {}

CSharedAttribute::~CSharedAttribute() {
  // Before any field goes: a store on another thread may be notifying.
  listener.attach(nullptr, g_emptyString);
}

void CSharedAttribute::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "update", CSharedAttribute, onUpdate);
}

CError* CSharedAttribute::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  const CString& storageType = getAttrString("storage-type");
  CAppData* chosen = nullptr;
  if (!findAppDataStore(storageType, &chosen))
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                     storageType);
  if (!chosen)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CSharedAttribute_init_NoStore The %1 settings store does not exist.",
                     storageType);
  attrName = getAttrString("attribute");
  if (attrName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
  dataName = getAttrString("data-name");
  if (dataName.isEmpty()) dataName = getShortName();
  defValue = getAttrString("def-value");
  store = chosen;
  listener.attach(store, dataName);
  if (CError* e = onUpdate()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSharedAttribute::onUpdate() {
  if (!store) return nullptr;
  // Settings text is stored as it is: braces in it are not expanded.
  if (CError* e = setAttrString(attrName, store->readString(dataName, defValue), 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSharedAttribute::setValue(const CString& text) {
  if (!store) return nullptr;
  if (CError* e = store->writeString(dataName, text, this)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

void CSharedAttribute::postUpdate() {
  CAttrMap args;
  postToBridge(getFixedFullName(), CString("update"), args);
}

void CSharedAttribute::unlinkAll() {
  listener.attach(nullptr, g_emptyString);
  CObject::unlinkAll();
}

} // namespace zel
