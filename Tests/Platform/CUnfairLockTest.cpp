/*
 * Checks that the lock refuses a second holder, first through tryLock and the guard on one thread,
 * then with several threads contending for unsynchronised counters.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "Platform/CUnfairLock.h"

namespace zel {
namespace {

TEST(CUnfairLock, TryLockFailsWhileHeld) {
  CUnfairLock lock;
  EXPECT_TRUE(lock.tryLock());
  // The holder's own thread is refused too: the lock is not recursive.
  EXPECT_FALSE(lock.tryLock());
  lock.unlock();
  {
    CUnfairLockGuard guard(lock);
    EXPECT_FALSE(lock.tryLock());
  }
  EXPECT_TRUE(lock.tryLock());
  lock.unlock();
}

TEST(CUnfairLock, ExcludesOtherThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  CUnfairLock lock;
  long counter = 0; // plain on purpose: only the lock keeps the updates apart
  int inside = 0;
  int overlaps = 0;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        CUnfairLockGuard guard(lock);
        // A nonzero inside on entry means another thread is still within the guarded block.
        if (inside++ != 0) ++overlaps;
        ++counter;
        --inside;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps, 0);
  // With no update lost this is 8 * 20000 = 160000.
  EXPECT_EQ(counter, long(kThreads) * kRounds);
}

} // namespace
} // namespace zel
