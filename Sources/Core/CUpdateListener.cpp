#include "Core/CUpdateListener.h"

#include "Core/CUpdateStripe.h"

namespace zel {

CUpdateListener::~CUpdateListener() {
  std::lock_guard lock(m_mutex);
  leaveLocked();
}

void CUpdateListener::attach(CUpdateNotifier* notifier, int64_t keySource) {
  std::lock_guard lock(m_mutex);
  leaveLocked();
  m_notifier.store(notifier, std::memory_order_release);
  if (!notifier) return;
  CUpdateStripe& stripe = CUpdateStripe::of(notifier);
  std::lock_guard stripeLock(stripe.mutex);
  if (!stripe.isLive(notifier)) return;
  m_key = notifier->getKey(keySource);
  notifier->addListener(this, m_key);
}

void CUpdateListener::leaveLocked() {
  CUpdateNotifier* notifier = m_notifier.load(std::memory_order_acquire);
  if (!notifier) return;
  CUpdateStripe& stripe = CUpdateStripe::of(notifier);
  std::lock_guard stripeLock(stripe.mutex);
  // A notifier that is gone has already forgotten this listener; the address
  // may even belong to a new notifier by now, which does not hold it.
  if (stripe.isLive(notifier)) notifier->removeListener(this, m_key);
}

} // namespace zel
