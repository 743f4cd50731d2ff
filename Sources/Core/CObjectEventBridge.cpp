#include "Core/CObjectEventBridge.h"

namespace zel {

CObjectEventBridge::~CObjectEventBridge() = default;

void CObjectEventBridge::setCallTarget(CAttrMap& args, const CString& listener, uint32_t listenerId,
                                       const CString& handler) {
  args.findOrInsert("listener")->value.setFromText(listener);
  // Stored as an int, not typed from text, so the id reads back exactly.
  args.findOrInsert("listener-id")->value.setInt(int32_t(listenerId));
  args.findOrInsert("listener-proc")->value.setFromText(handler);
}

} // namespace zel
