#include "Other/CParamInterfaceBaseConnectorUni.h"

#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceMessage.h"
#include "Platform/CMainLoop.h"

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

namespace {

// The main loops whose wake-ups the clients owe, made once the queue lock is
// let go (a woken main thread would wait out the wake-up on it); beyond the
// few kept, at once.
class CWakeList {
public:
  void add(CMainLoop* loop) {
    if (!loop) return;
    for (int32_t i = 0; i < count; ++i)
      if (loops[i] == loop) return;
    if (count < kKept) loops[count++] = loop;
    else loop->wakeForSignal();
  }
  ~CWakeList() {
    for (int32_t i = 0; i < count; ++i) loops[i]->wakeForSignal();
  }

private:
  static constexpr int32_t kKept = 4;
  CMainLoop* loops[kKept] = {};
  int32_t count = 0;
};

} // namespace

void CParamInterfaceBaseConnectorUni::send(int32_t clientId, CByteBuffer& message) {
  if (message.getSize() == 0) return;
  // Declared first: it wakes after the guard has let go.
  CWakeList wake;
  CUnfairLockGuard lock(queueLock);
  // The client marks its poll awake; under the lock it cannot unregister
  // meanwhile, and the loop it names outlives it.
  if (clientId != CParamInterfaceMessage::kAllClients) {
    if (auto* node = clients.find(clientId)) {
      queueMessage(clientId, message);
      if (node->value) wake.add(node->value->baseDataQueued());
    }
    return;
  }
  for (auto* node = clients.first(); node; node = clients.next(node)) {
    if (clients.next(node)) {
      queues.findOrInsert(node->key)->value.addCopy(message);
    } else {
      queueMessage(node->key, message);
    }
    if (node->value) wake.add(node->value->baseDataQueued());
  }
}

int32_t CParamInterfaceBaseConnectorUni::getClientCount() {
  CUnfairLockGuard lock(queueLock);
  return int32_t(clients.count);
}

} // namespace zel
