#pragma once
// The listening side of CUpdateNotifier: attached to at most one notifier
// under one key at a time.
//
// Destruction: the base destructor detaches, but by then the derived part is
// gone. A listener whose notifier may notify on another thread while it is
// destroyed calls attach(nullptr, 0) first thing in its own destructor; that
// waits for a running notify of its notifier, and no later one reaches it.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Core/CCheckedObject.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

class CUpdateListener : public CCheckedObject {
public:
  CUpdateListener() = default;
  // Leaves the notifier when it is still alive.
  virtual ~CUpdateListener();
  CUpdateListener(const CUpdateListener&) = delete;
  CUpdateListener& operator=(const CUpdateListener&) = delete;

  // [any thread] Receives every update of the key it is attached under, on
  // the notifying thread with the notifier's mutex held; null for a null
  // update of key 0.
  virtual void onUpdate(const CUpdate* update) = 0;

  // [any thread] Leaves the current notifier, if any, then joins notifier
  // (may be null) under notifier->getKey(keySource). A notifier that is no
  // longer alive is recorded but never joined: the listener stays detached.
  void attach(CUpdateNotifier* notifier, int64_t keySource);

  // [any thread] The notifier the last attach recorded; null when detached
  // and once that notifier has been destroyed. For comparison only: it may
  // name a notifier that is gone.
  CUpdateNotifier* getNotifier() const { return m_notifier.load(std::memory_order_acquire); }

private:
  friend class CUpdateNotifier;

  // Under m_mutex: leaves the recorded notifier when it is alive.
  void leaveLocked();

  std::recursive_mutex m_mutex;
  // Written under m_mutex, and cleared by a dying notifier under its stripe.
  std::atomic<CUpdateNotifier*> m_notifier{nullptr};
  int64_t m_key = 0; // guarded by m_mutex; valid while attached
};

} // namespace zel
