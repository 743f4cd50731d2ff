#include "UI/CURLOpener.h"

#include <string>

#include "Platform/CWindowSystem.h"

namespace zel {

CObject* CURLOpener::create() { return createObject<CURLOpener>(); }

void CURLOpener::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "open-url", CURLOpener, onOpenUrl);
}

CError* CURLOpener::onOpenUrl() {
  CString url = getAttrString("url");
  url.replaceAll(" ", "%20");
  const CByteBuffer bytes = url.toUTF8();
  const std::string address = bytes.getSize() ? reinterpret_cast<const char*>(bytes.getData()) : "";
  if (!CWindowSystem::isOpenableUrl(address))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CURLOpener_onOpenUrl_Refused Only http, https and mailto addresses can be opened: '%1'.",
                     url);
  const CWindowStatus status = CWindowSystem::get().openUrl(address);
  if (!status.ok()) {
    CString reason;
    reason.fromUTF8(status.reason.c_str());
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CURLOpener_onOpenUrl_Failed Unable to open '%1': %2.", url, reason);
  }
  return nullptr;
}

} // namespace zel
