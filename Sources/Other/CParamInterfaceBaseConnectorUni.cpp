#include "Other/CParamInterfaceBaseConnectorUni.h"

#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceMessage.h"

namespace zel {

CObject* CParamInterfaceBaseConnectorUni::create() { return createObject<CParamInterfaceBaseConnectorUni>(); }

CError* CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector,
                                                        int32_t& clientId) {
  {
    CUnfairLockGuard lock(queueLock);
    if (lastClientId < CParamInterfaceMessage::kMaxClientId) {
      clientId = ++lastClientId;
      clients.findOrInsert(clientId)->value = connector;
      return nullptr;
    }
  }
  return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CParamInterfaceBaseConnectorUni_registerClient_NoClientId No client id is left: %1 clients have registered.",
                   CString::fromInt64(int64_t(CParamInterfaceMessage::kMaxClientId) + 1));
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int32_t clientId) {
  CUnfairLockGuard lock(queueLock);
  if (auto* node = clients.find(clientId)) clients.erase(node);
  dropQueue(clientId);
}

void CParamInterfaceBaseConnectorUni::send(int32_t clientId, CByteBuffer& message) {
  if (message.getSize() == 0) return;
  CUnfairLockGuard lock(queueLock);
  // The client wakes its poll; under the lock it cannot unregister meanwhile.
  if (clientId != CParamInterfaceMessage::kAllClients) {
    if (auto* node = clients.find(clientId)) {
      queueMessage(clientId, message);
      if (node->value) node->value->baseDataQueued();
    }
    return;
  }
  for (auto* node = clients.first(); node; node = clients.next(node)) {
    if (clients.next(node)) {
      queues.findOrInsert(node->key)->value.addCopy(message);
    } else {
      queueMessage(node->key, message);
    }
    if (node->value) node->value->baseDataQueued();
  }
}

int32_t CParamInterfaceBaseConnectorUni::getClientCount() {
  CUnfairLockGuard lock(queueLock);
  return int32_t(clients.count);
}

} // namespace zel
