#include "Audio/CAudioParamSharedStorage.h"

namespace zel {

CError* CAudioParamSharedStorage::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  paramName = getAttrString("param");
  if (paramName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name specified.");
  dataName = getAttrString("data-name");
  if (dataName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name specified.");
  const CString& storageType = getAttrString("storage-type");
  if (!findAppDataStore(storageType, &store))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" specified.", storageType);
  if (!store)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamSharedStorage_init_NoStore The %1 settings store does not exist.",
                     storageType);
  return nullptr;
}

} // namespace zel
