#include "Other/CParamInterfaceBaseConnector.h"

#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceMessage.h"

namespace zel {

void CParamInterfaceBaseConnector::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CError* CParamInterfaceBaseConnector::processClientData(CMemoryReader& reader) {
  std::lock_guard<std::recursive_mutex> connectorLock(mutex);
  if (!base)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
  std::lock_guard<std::recursive_mutex> baseLock(base->getRequestLock());
  CMemoryReader& request = base->getRequestReader();
  request = reader;
  CString name;
  CError* e = CParamInterfaceMessage::readName(request, name);
  if (!e) e = base->runEvent(name);
  // The message's bytes belong to the sender and go when it returns.
  request = CMemoryReader(nullptr, 0);
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* newBase) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  base = newBase;
}

void CParamInterfaceBaseConnector::queueMessage(int32_t clientId, CByteBuffer& message) {
  if (message.getSize() == 0) return;
  queues.findOrInsert(clientId)->value.add(message);
}

bool CParamInterfaceBaseConnector::popMessage(int32_t clientId, CByteBuffer& out) {
  CUnfairLockGuard lock(queueLock);
  auto* node = queues.find(clientId);
  return node && node->value.takeFirst(out);
}

int32_t CParamInterfaceBaseConnector::getQueuedCount(int32_t clientId) {
  CUnfairLockGuard lock(queueLock);
  auto* node = queues.find(clientId);
  return node ? node->value.getCount() : 0;
}

void CParamInterfaceBaseConnector::dropQueue(int32_t clientId) {
  if (auto* node = queues.find(clientId)) queues.erase(node);
}

} // namespace zel
