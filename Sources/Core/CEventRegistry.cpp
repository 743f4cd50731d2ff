#include "Core/CEventRegistry.h"

#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"

namespace zel {

namespace {

// The process-wide index of live registries by id, and the id counter;
// constant-initialised, so registries may be made by static initialisers.
// The index is never destroyed: a host may release objects from its own
// exit handler, after this library's static objects are gone.
union CIndexStorage {
  constexpr CIndexStorage() : map() {}
  ~CIndexStorage() {}
  CTreeMap<uint32_t, CEventRegistry*> map;
};
constinit std::recursive_mutex s_indexMutex;
constinit CIndexStorage s_indexStorage;
CTreeMap<uint32_t, CEventRegistry*>& s_index = s_indexStorage.map;
constinit uint32_t s_lastRegistryId = 0;

// The dispatches in progress on this thread, innermost first.
struct CDispatchFrame {
  CEventRegistry* registry;
  CDispatchFrame* outer;
};
thread_local CDispatchFrame* t_dispatches = nullptr;

} // namespace

CEventRegistry::CIndexLock::CIndexLock() { s_indexMutex.lock(); }
CEventRegistry::CIndexLock::~CIndexLock() { s_indexMutex.unlock(); }

CEventRegistry* CEventRegistry::findById(uint32_t registryId) {
  auto* entry = s_index.find(registryId);
  return entry ? entry->value : nullptr;
}

CEventRegistry* CEventRegistry::pinById(uint32_t registryId) {
  CIndexLock lock;
  CEventRegistry* registry = findById(registryId);
  if (registry) {
    std::lock_guard pinLock(registry->pinMutex);
    ++registry->pins;
  }
  return registry;
}

void CEventRegistry::unpin() {
  // Notified under the lock: the destructor cannot return, and take the
  // condition with it, before this is done.
  std::lock_guard pinLock(pinMutex);
  if (--pins == 0) unpinned.notify_all();
}

CEventRegistry::CEventRegistry() {
  CIndexLock lock;
  id = ++s_lastRegistryId;
  s_index.findOrInsert(id)->value = this;
}

CEventRegistry::~CEventRegistry() {
  {
    CIndexLock lock;
    if (auto* entry = s_index.find(id)) s_index.erase(entry);
  }
  // Out of the index, no new pin can come; those taken before are waited for.
  {
    std::unique_lock pinLock(pinMutex);
    unpinned.wait(pinLock, [this] { return pins == 0; });
  }
  senders.clear();
}

void CEventRegistry::retire(CEventRegistry* registry) {
  if (!registry) return;
  for (CDispatchFrame* frame = t_dispatches; frame; frame = frame->outer) {
    if (frame->registry != registry) continue;
    // A handler of this thread released the root: the registry goes when
    // the thread's outermost dispatch on it ends. Out of the index now.
    {
      CIndexLock lock;
      if (auto* entry = s_index.find(registry->id)) s_index.erase(entry);
    }
    registry->retired = 1;
    return;
  }
  delete registry;
}

uint32_t CEventRegistry::takeObjectId() {
  CUnfairLockGuard guard(idLock);
  return nextObjectId++;
}

// --- sender records --------------------------------------------------------------

CEventRegistry::CSenderMap::CNode* CEventRegistry::acquireRecord(const CString& sender, bool create) {
  std::lock_guard lock(mutex);
  CSenderMap::CNode* node = create ? senders.findOrInsert(sender) : senders.find(sender);
  if (node) ++node->value.useCount;
  return node;
}

void CEventRegistry::releaseRecord(CSenderMap::CNode* record, int32_t entryChange) {
  std::lock_guard lock(mutex);
  record->value.useCount = uint32_t(int32_t(record->value.useCount) + entryChange - 1);
  if (record->value.useCount == 0) senders.erase(record);
}

uint32_t CEventRegistry::getSenderCount() {
  std::lock_guard lock(mutex);
  return senders.count;
}

int32_t CEventRegistry::getPendingCallCount(const CString& sender) {
  CSenderMap::CNode* node = acquireRecord(sender, false);
  if (!node) return 0;
  int32_t pending = 0;
  {
    CEventSenderRecord& record = node->value;
    std::lock_guard lock(record.mutex);
    for (int32_t i = record.readPos; i < record.queue.count; ++i) pending += record.queue[i].done ? 0 : 1;
  }
  releaseRecord(node, 0);
  return pending;
}

int32_t CEventRegistry::countListeners(const CString& sender, const CString& event, bool (*counts)(CObject*)) {
  CSenderMap::CNode* node = acquireRecord(sender, false);
  if (!node) return 0;
  int32_t found = 0;
  {
    CEventSenderRecord& record = node->value;
    std::lock_guard lock(record.mutex);
    if (auto* listeners = record.events.find(event))
      for (auto* l = listeners->value.first(); l; l = listeners->value.next(l))
        if (!counts || counts(l->key)) ++found;
  }
  releaseRecord(node, 0);
  return found;
}

// --- listeners -------------------------------------------------------------------

void CEventRegistry::addListener(CObject* listener, const CString& handlerName, const CString& sender,
                                 const CString& event, const CEventHandler& handler) {
  CSenderMap::CNode* node = acquireRecord(sender, true);
  CEventSenderRecord& record = node->value;
  int32_t added = 0;
  {
    std::lock_guard lock(record.mutex);
    CEventSenderRecord::CListenerSet& set = record.events.findOrInsert(event)->value;
    auto* entry = set.find(listener);
    if (!entry) {
      entry = set.findOrInsert(listener);
      added = 1;
    }
    entry->value.handler = handler;
    entry->value.handlerName = handlerName;
    entry->value.listenerName = listener->getFullName();
  }
  releaseRecord(node, added);
}

void CEventRegistry::removeListener(CObject* listener, const CString& sender, const CString& event) {
  CSenderMap::CNode* node = acquireRecord(sender, false);
  if (!node) return;
  CEventSenderRecord& record = node->value;
  int32_t removed = 0;
  {
    std::lock_guard lock(record.mutex);
    if (auto* set = record.events.find(event)) {
      if (auto* entry = set->value.find(listener)) {
        record.cancelCalls(entry);
        set->value.erase(entry);
        if (set->value.count == 0) record.events.erase(set);
        removed = 1;
      }
    }
  }
  releaseRecord(node, -removed);
}

// --- dispatch --------------------------------------------------------------------

CError* CEventRegistry::dispatch(const CString& sender, const CString& event, CAttrMap& args, uint8_t bridgeOnly,
                                 CString* failedSender) {
  CSenderMap::CNode* node = acquireRecord(sender, false);
  if (!node) return nullptr;
  CDispatchFrame frame{this, t_dispatches};
  t_dispatches = &frame;
  CEventSenderRecord& record = node->value;
  args.findOrInsert("sender")->value.setFromText(sender);
  args.findOrInsert("event-name")->value.setFromText(event);
  const pthread_t self = pthread_self();
  CEventCallArgs callArgs(&args);
  CError* result = nullptr;
  {
    // Held while the listeners are walked: a listener being released on its
    // own thread waits in removeListener, so every listener (and its bridge
    // owner above it) stays alive until the walk is over.
    std::lock_guard lock(record.mutex);
    if (auto* set = record.events.find(event)) {
      for (auto* listener = set->value.first(); listener; listener = set->value.next(listener)) {
        pthread_t thread{};
        CObjectEventBridge* bridge = nullptr;
        if (!listener->key->findBridgeOwner(&thread, &bridge)) continue;
        if (!bridgeOnly && pthread_equal(thread, self)) {
          record.enqueue(listener, self, &callArgs);
          continue;
        }
        if (!bridge) continue;
        CObjectEventBridge::setCallTarget(args, listener->value.listenerName, listener->key->getLocalId(),
                                          listener->value.handlerName);
        if ((result = bridge->postEvent(args))) break;
      }
    }
  }
  if (!result) result = runQueuedCalls(record, self);
  // The record's key: the record is held, whatever became of the sender.
  if (result && failedSender) *failedSender = node->key;
  {
    std::lock_guard lock(record.mutex);
    record.detachArgs(callArgs);
  }
  releaseRecord(node, 0);
  t_dispatches = frame.outer;
  if (retired) {
    // A handler released the tree's root: the registry was kept for this walk.
    bool outerDispatch = false;
    for (CDispatchFrame* outer = t_dispatches; outer; outer = outer->outer) outerDispatch |= outer->registry == this;
    if (!outerDispatch) delete this;
  }
  return result;
}

CError* CEventRegistry::runQueuedCalls(CEventSenderRecord& record, pthread_t thread) {
  std::unique_lock lock(record.mutex);
  CEventQueueEntry call;
  while (record.takeCall(thread, &call)) {
    lock.unlock();
    CError* e = call.handler.invoke(call.listener, *call.args->map);
    lock.lock();
    record.finishCall(call.args);
    if (e) return e;
  }
  return nullptr;
}

} // namespace zel
