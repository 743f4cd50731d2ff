#include "Core/CEventSenderRecord.h"

namespace zel {

static_assert(CArray<CEventQueueEntry>::kInlineCount >= 1, "the first queued call needs no allocation");

CEventSenderRecord::~CEventSenderRecord() {
  for (int32_t i = readPos; i < queue.count; ++i)
    if (!queue[i].done) dropArgsUse(queue[i].args);
}

void CEventSenderRecord::dropArgsUse(CEventCallArgs* args) {
  if (--args->uses == 0 && args->owned) delete args;
}

void CEventSenderRecord::enqueue(CListenerSet::CNode* listener, pthread_t thread, CEventCallArgs* args) {
  ++args->uses;
  queue.add(CEventQueueEntry{listener->key, listener->value.handler, thread, 0, listener, args});
}

bool CEventSenderRecord::takeCall(pthread_t thread, CEventQueueEntry* out) {
  for (int32_t i = readPos; i < queue.count; ++i) {
    CEventQueueEntry& entry = queue[i];
    if (entry.done || !pthread_equal(entry.thread, thread)) continue;
    entry.done = 1;
    *out = entry;
    compact();
    return true;
  }
  return false;
}

void CEventSenderRecord::cancelCalls(const CListenerSet::CNode* listener) {
  for (int32_t i = readPos; i < queue.count; ++i) {
    CEventQueueEntry& entry = queue[i];
    if (entry.done || entry.source != listener) continue;
    entry.done = 1;
    dropArgsUse(entry.args);
  }
  compact();
}

void CEventSenderRecord::compact() {
  while (readPos < queue.count && queue[readPos].done) ++readPos;
  if (readPos == queue.count) queue.count = readPos = 0;
}

void CEventSenderRecord::detachArgs(CEventCallArgs& dispatchArgs) {
  CEventCallArgs* copy = nullptr;
  for (int32_t i = readPos; dispatchArgs.uses > 0 && i < queue.count; ++i) {
    CEventQueueEntry& entry = queue[i];
    if (entry.done || entry.args != &dispatchArgs) continue;
    if (!copy) {
      copy = new CEventCallArgs(nullptr);
      copy->copy.cloneFrom(*dispatchArgs.map);
      copy->map = &copy->copy;
      copy->owned = 1;
    }
    entry.args = copy;
    ++copy->uses;
    --dispatchArgs.uses;
  }
}

} // namespace zel
