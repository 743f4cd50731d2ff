#include "Core/CObjectEventBridgeHandler.h"

namespace zel {

namespace {

const CString& textArg(CAttrMap& args, const char* key) {
  auto* entry = args.find(key);
  return entry ? entry->value.getString() : g_emptyString;
}

} // namespace

CError* CObjectEventBridgeHandler::runBridgedCall(CAttrMap& args) {
  CObject* listener = findObject(textArg(args, "listener"));
  if (!listener) return nullptr;
  auto* id = args.find("listener-id");
  if ((id ? id->value.getInt() : 0) != int32_t(listener->getLocalId())) return nullptr;
  // A copy: the handler may change the map that holds the name.
  const CString handler(textArg(args, "listener-proc"));
  // Also a copy: the handler may release this object.
  const CString ownName(getFullName());
  if (CError* e = listener->runEvent(handler, args)) return ZEL_PASS_ERROR(e, ownName);
  return nullptr;
}

} // namespace zel
