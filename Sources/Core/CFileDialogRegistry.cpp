#include "Core/CFileDialogRegistry.h"

namespace zel {

template class CTreeMap<int32_t, CFileDialogRequest>;

CFileDialogRegistry::CFileDialogRegistry() = default;

CFileDialogRegistry::~CFileDialogRegistry() = default;

CError* clearObjectRefHook(CFileDialogRegistry* registry, const CString& identity) {
  (void)identity; // nothing on this system keys its dialogs by it
  if (!registry)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileDialogRegistry_clearObjectRefHook_NoRegistry The file-dialog registry does not exist.");
  std::lock_guard lock(registry->mutex);
  registry->defaultRequest.dialog = nullptr;
  return nullptr;
}

} // namespace zel
