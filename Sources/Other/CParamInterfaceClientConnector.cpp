#include "Other/CParamInterfaceClientConnector.h"

#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceMessage.h"

namespace zel {

void CParamInterfaceClientConnector::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "process-base-data", CParamInterfaceClientConnector, onProcessBaseData);
}

CParamInterfaceClientConnector::~CParamInterfaceClientConnector() { delete pending; }

CError* CParamInterfaceClientConnector::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  listenObject(getFullName(), CString("process-base-data-proxy"), CString("process-base-data"));
  return nullptr;
}

int32_t CParamInterfaceClientConnector::attachClient(CParamInterfaceClient* newClient) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  client = newClient;
  return clientId;
}

void CParamInterfaceClientConnector::detachClient() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  client = nullptr;
}

void CParamInterfaceClientConnector::postBaseData(CByteBuffer& message) {
  {
    CUnfairLockGuard lock(pendingLock);
    if (!pending) pending = new CParamMessageQueue();
    pending->add(message);
  }
  // On the tree's own thread the updates run at once, as the listener
  // would run them, without a dispatch by name per poll.
  pthread_t thread{};
  CObjectEventBridge* bridge = nullptr;
  if (findBridgeOwner(&thread, &bridge) && pthread_equal(thread, pthread_self())) {
    dropError(onProcessBaseData());
    return;
  }
  if (CError* e = sendEvent(CString("process-base-data-proxy"))) {
    printError(e);
    delete e;
  }
}

CError* CParamInterfaceClientConnector::onProcessBaseData() {
  CParamMessageQueue* taken;
  {
    CUnfairLockGuard lock(pendingLock);
    taken = pending;
    pending = nullptr;
  }
  if (!taken) return nullptr;
  CError* error = nullptr;
  {
    std::lock_guard<std::recursive_mutex> connectorLock(mutex);
    if (!client) {
      error = ZEL_ERROR(nullptr, getFullName(), "@zelstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");
    } else {
      std::lock_guard<std::recursive_mutex> clientLock(client->getUpdateLock());
      CMemoryReader& update = client->getUpdateReader();
      for (int32_t i = 0; i < taken->getCount() && !error; ++i) {
        const CByteBuffer& message = taken->at(i);
        update = CMemoryReader(message.getData(), int32_t(message.getSize()));
        CString name;
        error = CParamInterfaceMessage::readName(update, name);
        if (!error) error = client->runEvent(name);
      }
      update = CMemoryReader(nullptr, 0);
      if (error) error = ZEL_PASS_ERROR(error, getFullName());
    }
  }
  delete taken;
  return error;
}

} // namespace zel
