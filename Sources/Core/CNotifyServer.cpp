#include "Core/CNotifyServer.h"

#include "Core/CEventRegistry.h"

namespace zel {

CError* CNotifyServer::notify(int32_t registryId, const CString& sender, const CString& event, CAttrMap& args) {
  CEventRegistry* registry = CEventRegistry::pinById(uint32_t(registryId));
  if (!registry) return nullptr;
  CError* e = registry->dispatch(sender, event, args, 1);
  registry->unpin();
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
