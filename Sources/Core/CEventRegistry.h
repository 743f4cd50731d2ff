#pragma once
// The event registry of one object tree, owned by the tree's root: who
// listens to which event of which sender, a process-unique registry id and
// the registry-local ids of the tree's objects.
//
// Senders are known by full name, so a listen outlives the sender object and
// whatever object bears that name later emits to the same listeners.
// Listeners are known by address; a bridged call finds its listener again by
// full name and registry-local id.
//
// Delivery of one event: every listener whose bridge owner runs on the
// emitting thread gets a call queued in the sender's record, unless the
// sender asked for bridged delivery only; every other listener (and every
// listener of a bridge-only sender) is posted to its bridge. Then the
// emitting thread runs the calls it queued, earliest first, so that the calls
// of one sender on one thread run in the order they were queued, nested
// emits included. Each call runs with the argument map of the dispatch that
// queued it. Listeners without a bridge owner are skipped.
//
// Locks, in the order they may be taken:
//   1. the index lock (process-wide: the registry index and id counter),
//      held only for index operations, never across a dispatch; under it a
//      registry's pin lock (a leaf);
//   2. a registry's lock (its sender map and the records' use counts) or a
//      sender record's lock (its listeners and queue), never both at once:
//      a record is kept alive by its use count while neither is held;
//   3. under a record's lock: the bridges' own locks (postEvent) and the pools.
// No registry or record lock is held while a handler runs, so handlers may
// emit, listen, unlisten and release freely, and handlers on two threads that
// emit each other's senders never wait on each other. A listener is called
// only on its own thread, so serialising the calls of one sender across
// threads is not needed. The index, registry and record locks are recursive.

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassTable.h"
#include "Core/CError.h"
#include "Core/CEventSenderRecord.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CObject;

class CEventRegistry : public CCheckedObject {
public:
  // [any thread] Takes the next registry id of the process (the first
  // registry gets 1; ids are never reused) and enters the registry into the
  // process-wide index.
  CEventRegistry();
  // [any thread] Leaves the index first, then waits until no pin is left,
  // then drops every listener and pending call. No other operation on the
  // registry may be in progress.
  ~CEventRegistry();
  // [any thread] How a tree's root lets its registry go: destroys it, or,
  // while the calling thread is inside a dispatch on it (a handler released
  // the root), leaves the index and destroys it when that dispatch ends.
  static void retire(CEventRegistry* registry);
  CEventRegistry(const CEventRegistry&) = delete;
  CEventRegistry& operator=(const CEventRegistry&) = delete;

  uint32_t getId() const { return id; }
  // [any thread] The next registry-local object id: 0 for the first object.
  uint32_t takeObjectId();

  // [listener's thread] Adds the listener's entry for the sender's event, or
  // replaces its handler.
  void addListener(CObject* listener, const CString& handlerName, const CString& sender, const CString& event,
                   const CEventHandler& handler);
  // [listener's thread] Removes the listener's entry for the sender's event
  // and cancels the listener's pending calls of that sender.
  void removeListener(CObject* listener, const CString& sender, const CString& event);
  // [any thread] Delivers one event as described above. Writes "sender" and
  // "event-name" into args when the sender has a record, and the target keys
  // of each bridged call. Stops at the first error of a bridge or handler;
  // calls already queued then stay queued for the thread's next dispatch of
  // the same sender. sender and event are read before any handler runs, so
  // they may be the sender's own attribute texts; with an error,
  // failedSender (when given) receives the sender's name, which the sender
  // object, released or renamed by a handler, may no longer hold.
  [[nodiscard]] CError* dispatch(const CString& sender, const CString& event, CAttrMap& args, uint8_t bridgeOnly,
                   CString* failedSender = nullptr);

  // [any thread] The listeners of the sender's event that counts accepts
  // (all of them when it is null); counts runs under the record's lock.
  int32_t countListeners(const CString& sender, const CString& event, bool (*counts)(CObject* listener) = nullptr);

  // [any thread] Diagnostics: sender records alive, and calls queued for a
  // sender and not yet taken or cancelled.
  uint32_t getSenderCount();
  int32_t getPendingCallCount(const CString& sender);

  // Holds the index lock, under which registries are found by id and a
  // found registry cannot be destroyed.
  class CIndexLock {
  public:
    CIndexLock();
    ~CIndexLock();
    CIndexLock(const CIndexLock&) = delete;
    CIndexLock& operator=(const CIndexLock&) = delete;
  };
  // [any thread] The live registry of that id, or null; only while a
  // CIndexLock is held.
  static CEventRegistry* findById(uint32_t registryId);
  // [any thread] The live registry of that id with one more pin, or null. A
  // pinned registry is not destroyed until unpin: its destructor waits. Pin
  // only around work that cannot lead to the registry's own destruction on
  // the pinning thread (a bridge-only dispatch runs no handler).
  static CEventRegistry* pinById(uint32_t registryId);
  void unpin();

private:
  using CSenderMap = CTreeMap<CString, CEventSenderRecord>;

  // The sender's record with one more use, or null when it has none and
  // create is false.
  CSenderMap::CNode* acquireRecord(const CString& sender, bool create);
  // Applies the change of listener entries and drops the operation's use;
  // the record goes at 0.
  void releaseRecord(CSenderMap::CNode* record, int32_t entryChange);
  // Runs the calls the thread has queued in the record until none is left
  // or one fails.
  [[nodiscard]] static CError* runQueuedCalls(CEventSenderRecord& record, pthread_t thread);

  uint32_t id;
  CUnfairLock idLock;
  uint32_t nextObjectId = 0;
  std::recursive_mutex mutex;
  CSenderMap senders;
  // Set by retire inside a dispatch on it; read only by that thread.
  uint8_t retired = 0;
  std::mutex pinMutex;
  std::condition_variable unpinned;
  uint32_t pins = 0;
};

} // namespace zel
