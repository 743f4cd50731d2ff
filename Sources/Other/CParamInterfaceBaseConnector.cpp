#include "Other/CParamInterfaceBaseConnector.h"

#include <cstring>

#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/ParamInterfaceUpdates.h"

namespace zel {
namespace {

// What queueing needs of a waiting update: its kind, listener and, for
// "update-param", the value block's head (group, first element, count,
// replace flag, element size, data type, single-group, single-element).
struct SParamUpdateHead {
  enum Kind { kOther, kParam, kParamInfo };
  Kind kind = kOther;
  int32_t listenerId = 0;
  bool hasBlock = false;
  uint32_t block[8] = {};
};

bool nameIs(const uint8_t* name, uint32_t length, const char* expected) {
  return length == std::strlen(expected) && std::memcmp(name, expected, length) == 0;
}

SParamUpdateHead readHead(const CByteBuffer& message) {
  SParamUpdateHead head;
  const uint8_t* bytes = message.getData();
  const size_t size = message.getSize();
  uint32_t length = 0;
  if (size < 4) return head;
  std::memcpy(&length, bytes, 4);
  if (size - 4 < length || size - 4 - length < 4) return head;
  if (nameIs(bytes + 4, length, CParamUpdateParam::kName))
    head.kind = SParamUpdateHead::kParam;
  else if (nameIs(bytes + 4, length, CParamUpdateParamInfo::kName))
    head.kind = SParamUpdateHead::kParamInfo;
  else
    return head;
  const size_t fields = 4 + size_t(length);
  std::memcpy(&head.listenerId, bytes + fields, 4);
  head.hasBlock = head.kind == SParamUpdateHead::kParam && size - fields - 4 >= sizeof(head.block);
  if (head.hasBlock) std::memcpy(head.block, bytes + fields + 4, sizeof(head.block));
  return head;
}

// Whether applying newer alone leaves what applying older, then newer,
// leaves: the same group and format, newer's range holds older's, and
// older's replace flag (which ends the group) is not undone.
bool supersedes(const SParamUpdateHead& newer, const SParamUpdateHead& older) {
  const uint32_t* n = newer.block;
  const uint32_t* o = older.block;
  if (!older.hasBlock || n[0] != o[0] || std::memcmp(n + 4, o + 4, 4 * sizeof(uint32_t)) != 0) return false;
  if (o[3] != 0 && n[3] == 0) return false;
  return n[1] <= o[1] && uint64_t(n[1]) + n[2] >= uint64_t(o[1]) + o[2];
}

} // namespace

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
  CParamMessageQueue& queue = queues.findOrInsert(clientId)->value;
  const SParamUpdateHead head = readHead(message);
  if (head.kind == SParamUpdateHead::kParam && head.hasBlock) {
    for (int32_t i = queue.getCount(); i > 0; --i) {
      const SParamUpdateHead waiting = readHead(queue.at(i - 1));
      if (waiting.kind == SParamUpdateHead::kOther || waiting.listenerId != head.listenerId) continue;
      if (waiting.kind != SParamUpdateHead::kParam || !supersedes(head, waiting)) break;
      queue.remove(i - 1);
    }
  }
  queue.add(message);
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
