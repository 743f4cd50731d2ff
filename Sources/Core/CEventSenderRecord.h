#pragma once
// The registry's record of one sender name: who listens to which of its
// events, and the calls that dispatches have queued for listeners on the
// dispatching thread. Every member is used with `mutex` held, except
// useCount, which belongs to the registry's lock (see CEventRegistry).

#include <pthread.h>

#include <cstdint>
#include <mutex>

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassTable.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CObject;

// One listener of one event: the handler copied from its class table, the
// handler's name, and the listener's full name when it listened (read here
// so that a dispatch on another thread never reads the listener's attributes
// while its own thread changes them).
struct CEventListenerEntry {
  CEventHandler handler;
  CString handlerName;
  CString listenerName;
};

// The argument map that the calls queued by one dispatch run with. It is the
// dispatch's own map while the dispatch runs; calls that outlive it (a bridge
// or a handler failed) get a pooled copy, freed with the last of them.
class CEventCallArgs : public CCheckedObject {
public:
  explicit CEventCallArgs(CAttrMap* dispatchMap) : map(dispatchMap) {}
  CEventCallArgs(const CEventCallArgs&) = delete;
  CEventCallArgs& operator=(const CEventCallArgs&) = delete;

  CAttrMap* map;
  uint32_t uses = 0; // queued calls, plus running ones, that hold this map
  uint8_t owned = 0; // map is `copy`, freed with the last use
  CAttrMap copy;
};

// One queued call; taken only by the thread that queued it.
struct CEventQueueEntry {
  CObject* listener;
  CEventHandler handler;
  pthread_t thread;
  uint8_t done;          // taken or cancelled
  const void* source;    // the listener entry that queued it
  CEventCallArgs* args;
};

class CEventSenderRecord {
public:
  using CListenerSet = CTreeMap<CObject*, CEventListenerEntry>; // walked in address order

  CEventSenderRecord() = default;
  // Frees the argument copies of calls still queued.
  ~CEventSenderRecord();
  CEventSenderRecord(const CEventSenderRecord&) = delete;
  CEventSenderRecord& operator=(const CEventSenderRecord&) = delete;

  std::recursive_mutex mutex;
  uint32_t useCount = 0; // listener entries plus registry operations in progress
  CTreeMap<CString, CListenerSet> events;
  CArray<CEventQueueEntry> queue; // the first entry lives inside the record
  int32_t readPos = 0;

  // Appends a call of the listener entry for the thread to take.
  void enqueue(CListenerSet::CNode* listener, pthread_t thread, CEventCallArgs* args);
  // Marks the thread's earliest pending call taken and copies it to *out;
  // false when the thread has none. The call's args stay in use until
  // finishCall.
  bool takeCall(pthread_t thread, CEventQueueEntry* out);
  // After a taken call has run.
  void finishCall(CEventCallArgs* args) { dropArgsUse(args); }
  // Cancels the pending calls of a listener entry that is being removed.
  void cancelCalls(const CListenerSet::CNode* listener);
  // A dispatch ends while calls that it queued are pending: they get their
  // own copy of its map.
  void detachArgs(CEventCallArgs& dispatchArgs);

private:
  static void dropArgsUse(CEventCallArgs* args);
  // Moves the read position over taken calls and empties a finished queue.
  void compact();
};

} // namespace zel
