#pragma once
// Short critical sections: a test-and-set lock that spins on its try-lock and
// yields the processor between rounds. No fairness, no sleeping in the kernel;
// meant for sections of a few instructions (queue hand-overs, counters).
// A zero-filled object is an unlocked lock, so locks may live in constant-
// initialised tables.

#include <atomic>
#include <cstdint>

namespace zel {

class CUnfairLock {
public:
  constexpr CUnfairLock() noexcept = default;
  CUnfairLock(const CUnfairLock&) = delete;
  CUnfairLock& operator=(const CUnfairLock&) = delete;

  // [any thread] Takes the lock if it is free; never waits.
  bool tryLock() noexcept {
    // Read first so that waiting threads do not keep the cache line bouncing.
    return m_state.load(std::memory_order_relaxed) == 0 &&
           m_state.exchange(1, std::memory_order_acquire) == 0;
  }

  // [any thread] Spins on tryLock, yielding after a short burst.
  void lock() noexcept {
    if (!tryLock()) lockSlow();
  }

  // [any thread] Must be called by the holder.
  void unlock() noexcept { m_state.store(0, std::memory_order_release); }

private:
  void lockSlow() noexcept;

  std::atomic<uint32_t> m_state{0};
};

// Holds a CUnfairLock for the life of a scope.
class CUnfairLockGuard {
public:
  explicit CUnfairLockGuard(CUnfairLock& lock) noexcept : m_lock(lock) { m_lock.lock(); }
  ~CUnfairLockGuard() { m_lock.unlock(); }
  CUnfairLockGuard(const CUnfairLockGuard&) = delete;
  CUnfairLockGuard& operator=(const CUnfairLockGuard&) = delete;

private:
  CUnfairLock& m_lock;
};

} // namespace zel
