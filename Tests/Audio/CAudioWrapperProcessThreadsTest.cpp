// Host parameter events on the audio thread while another thread holds the
// parameter's lock: the block never waits, the event stays pending in
// order, and its value lands at the first block after the lock is free.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Support/AudioDataSet.h"
#include "Support/ProductWrapper.h"

namespace zel {
namespace {

// Holds a parameter's lock on a thread of its own until released.
class LockHolder {
public:
  explicit LockHolder(CAudioParam* param)
      : m_thread([this, param] {
          CAudioParamLockGuard guard(param, nullptr);
          m_held.set_value();
          m_release.get_future().wait();
        }) {
    m_held.get_future().wait();
  }
  ~LockHolder() { release(); }
  void release() {
    if (!m_thread.joinable()) return;
    m_release.set_value();
    m_thread.join();
  }

private:
  std::promise<void> m_held, m_release;
  std::thread m_thread;
};

TEST(CAudioWrapperProcessThreads, ABusyParameterLockLeavesTheEventPendingUntilItIsFree) {
  test::ProductSharedData data;
  test::ProductWrapper wrapper;
  ASSERT_EQ(wrapper.start(8, 48000.0), "");
  ASSERT_NE(wrapper.getExtParamList(), nullptr);
  const CArray<CAudioExtParam*>& params = wrapper.getExtParamList()->getParams();
  ASSERT_GE(params.count, 2);
  CAudioExtParam* busy = params[0];
  CAudioExtParam* free = params[1];
  const double before = busy->getNormalizedValue();

  LockHolder holder(busy->getParam());
  // Two values of the held parameter and one of another: the other lands,
  // the held ones wait, the later value behind the earlier.
  wrapper.addEvent(0, 0, 1.0);
  wrapper.addEvent(0, 1, 0.25);
  wrapper.addEvent(300, 0, 0.0);
  wrapper.processBlock(nullptr, nullptr, 1000);
  EXPECT_EQ(busy->getNormalizedValue(), before);
  EXPECT_EQ(free->getNormalizedValue(), 0.25);
  EXPECT_EQ(wrapper.pendingEventCount(), 1);
  // Still busy: a new block's later value queues behind it as well.
  wrapper.addEvent(10, 0, 0.75);
  wrapper.processBlock(nullptr, nullptr, 64);
  EXPECT_EQ(busy->getNormalizedValue(), before);
  EXPECT_EQ(wrapper.pendingEventCount(), 1);

  holder.release();
  // A block without events retries it at its first piece.
  wrapper.processBlock(nullptr, nullptr, 64);
  EXPECT_EQ(busy->getNormalizedValue(), 0.75);
  EXPECT_EQ(wrapper.pendingEventCount(), 0);
}

} // namespace
} // namespace zel
