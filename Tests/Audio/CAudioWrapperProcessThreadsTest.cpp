// Host parameter events on the audio thread while another thread holds a
// lock the write needs: the block never waits, the event stays pending in
// order, and its value lands at the first block after the lock is free.

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Support/AudioDataSet.h"
#include "Support/ProductWrapper.h"

namespace zel {
namespace {

// Holds a lock on a thread of its own until released: hold(wait) takes it,
// calls wait and gives it back.
class LockHolder {
public:
  template <class Hold>
  explicit LockHolder(Hold hold)
      : m_thread([this, hold] {
          hold([this] {
            m_held.set_value();
            m_release.get_future().wait();
          });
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

// The parameter's own lock, or the collector's notifier that every write
// notifies through, held by another thread.
TEST(CAudioWrapperProcessThreads, ABusyLockLeavesTheEventPendingUntilItIsFree) {
  for (bool notifier : {false, true}) {
    SCOPED_TRACE(notifier ? "the notifier" : "the parameter lock");
    test::ProductSharedData data;
    test::ProductWrapper wrapper;
    ASSERT_EQ(wrapper.start(8, 48000.0), "");
    ASSERT_NE(wrapper.getExtParamList(), nullptr);
    const CArray<CAudioExtParam*>& params = wrapper.getExtParamList()->getParams();
    ASSERT_GE(params.count, 2);
    CAudioExtParam* busy = params[0];
    CAudioExtParam* other = params[1];
    const double before = busy->getNormalizedValue();
    CAudioParamCollector* collector = wrapper.getCollector();
    CAudioParam* param = busy->getParam();
    std::optional<LockHolder> holder;
    if (notifier)
      holder.emplace([collector](auto wait) {
        ASSERT_TRUE(collector->tryHoldNotify());
        wait();
        collector->releaseNotify();
      });
    else
      holder.emplace([param](auto wait) {
        CAudioParamLockGuard guard(param, nullptr);
        wait();
      });

    // Two values of the held parameter and one of another: with the
    // parameter lock held the other lands, the held ones wait, the later
    // value behind the earlier.
    wrapper.addEvent(0, 0, 1.0);
    wrapper.addEvent(0, 1, 0.25);
    wrapper.addEvent(300, 0, 0.0);
    wrapper.processBlock(nullptr, nullptr, 1000);
    EXPECT_EQ(busy->getNormalizedValue(), before);
    EXPECT_EQ(other->getNormalizedValue(), notifier ? other->getNormalizedValue() : 0.25);
    EXPECT_EQ(wrapper.pendingEventCount(), notifier ? 2 : 1);
    // Still busy: a new block's later value queues behind it as well.
    wrapper.addEvent(10, 0, 0.75);
    wrapper.processBlock(nullptr, nullptr, 64);
    EXPECT_EQ(busy->getNormalizedValue(), before);
    EXPECT_EQ(wrapper.pendingEventCount(), notifier ? 2 : 1);

    holder->release();
    // A block without events retries them at its first piece.
    wrapper.processBlock(nullptr, nullptr, 64);
    EXPECT_EQ(busy->getNormalizedValue(), 0.75);
    EXPECT_EQ(other->getNormalizedValue(), 0.25);
    EXPECT_EQ(wrapper.pendingEventCount(), 0);
  }
}

} // namespace
} // namespace zel
