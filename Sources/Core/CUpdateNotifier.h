#pragma once
// The observer pair for changes that are not object events: a notifier keeps,
// per 64-bit key, the listeners attached under that key and calls each of
// them when an update for the key is raised. Notifier and listener may live
// on different threads and either may be destroyed first (CUpdateStripe).
//
// Lock order: a listener's mutex, then a stripe's mutex, then a notifier's
// mutex. Every one of them is recursive, so onUpdate may attach and detach
// listeners of the same notifier on the notifying thread.

#include <cstdint>
#include <mutex>

#include "Core/CCheckedObject.h"
#include "Core/CTreeMap.h"

namespace zel {

class CUpdateListener;

// An update record. Notifier kinds derive from it and add their own contents;
// the key is always the second 64-bit word.
struct CUpdate {
  // Whoever made the change (the kind says what it points at); listeners
  // compare it with themselves to skip their own changes.
  const void* sender = nullptr;
  int64_t key = 0;
};

class CUpdateNotifier : public CCheckedObject {
public:
  // Enters the notifier in its stripe. A derived notifier is handed to
  // listeners only once it is fully built, and none attaches while it is
  // being destroyed: attach calls getKey.
  CUpdateNotifier();
  // Leaves the stripe, then detaches every listener; listeners destroyed on
  // other threads meanwhile wait for this on the stripe.
  virtual ~CUpdateNotifier();
  CUpdateNotifier(const CUpdateNotifier&) = delete;
  CUpdateNotifier& operator=(const CUpdateNotifier&) = delete;

  // [any thread] Turns the key source a listener passes to attach into the
  // key; here the source itself. Called with the notifier's stripe held.
  virtual int64_t getKey(int64_t keySource);

  // [any thread] Calls onUpdate on every listener of the update's key (0 for
  // a null update), in ascending address order, on this thread and with the
  // notifier's mutex held. A listener that joins the key during the walk is
  // called when its address lies above the one just called; one that leaves
  // before its turn is not called. Waits for another thread's walk: a
  // thread that must never wait holds the mutex first (tryHoldNotify) or
  // leaves its updates pending for later.
  void notify(const CUpdate* update);

  // [any thread] For a thread that must never wait (the audio thread): holds
  // the notifier's mutex when it is free, false when another thread has it
  // (the caller keeps its updates pending). While held, this thread's
  // notify calls take it without a blocking call.
  bool tryHoldNotify() { return m_mutex.try_lock(); }
  void releaseNotify() { m_mutex.unlock(); }

  // [any thread] How many keys have listeners.
  uint32_t getKeyCount();

private:
  friend class CUpdateListener;
  using CListenerSet = CTreeSet<CUpdateListener*>;

  // Under the listener's mutex and this notifier's stripe, while it is alive.
  void addListener(CUpdateListener* listener, int64_t key);
  void removeListener(CUpdateListener* listener, int64_t key);

  std::recursive_mutex m_mutex;
  CTreeMap<int64_t, CListenerSet> m_listeners; // guarded by m_mutex
};

extern template class CTreeMap<CUpdateListener*, CNoValue>;
extern template class CTreeMap<int64_t, CTreeSet<CUpdateListener*>>;

} // namespace zel
