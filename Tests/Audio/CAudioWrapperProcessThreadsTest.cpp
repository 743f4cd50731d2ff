// Host parameter events on the audio thread while another thread holds a
// lock the write needs: the block never waits. A busy parameter lock leaves
// the event pending in order, its value landing at the first block after the
// lock is free; a busy notifier leaves only the listeners' updates pending.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamFixtures.h"
#include "Support/LockHolder.h"
#include "Support/ProductWrapper.h"

namespace zel {
namespace {

// The parameter's own lock held by another thread.
TEST(CAudioWrapperProcessThreads, ABusyLockLeavesTheEventPendingUntilItIsFree) {
  test::ProductSharedData data;
  test::ProductWrapper wrapper;
  ASSERT_EQ(wrapper.start(8, 48000.0), "");
  ASSERT_NE(wrapper.getExtParamList(), nullptr);
  const CArray<CAudioExtParam*>& params = wrapper.getExtParamList()->getParams();
  ASSERT_GE(params.count, 2);
  CAudioExtParam* busy = params[0];
  CAudioExtParam* other = params[1];
  const double before = busy->getNormalizedValue();
  CAudioParam* param = busy->getParam();
  test::LockHolder holder([param](auto wait) {
    CAudioParamLockGuard guard(param, nullptr);
    wait();
  });

  // Two values of the held parameter and one of another: the other lands,
  // the held ones wait, the later value behind the earlier.
  wrapper.addEvent(0, 0, 1.0);
  wrapper.addEvent(0, 1, 0.25);
  wrapper.addEvent(300, 0, 0.0);
  wrapper.processBlock(nullptr, nullptr, 1000);
  EXPECT_EQ(busy->getNormalizedValue(), before);
  EXPECT_EQ(other->getNormalizedValue(), 0.25);
  EXPECT_EQ(wrapper.pendingEventCount(), 1);
  // Still busy: a new block's later value queues behind it as well.
  wrapper.addEvent(10, 0, 0.75);
  wrapper.processBlock(nullptr, nullptr, 64);
  EXPECT_EQ(busy->getNormalizedValue(), before);
  EXPECT_EQ(wrapper.pendingEventCount(), 1);

  holder.release();
  // A block without events retries them at its first piece.
  wrapper.processBlock(nullptr, nullptr, 64);
  EXPECT_EQ(busy->getNormalizedValue(), 0.75);
  EXPECT_EQ(other->getNormalizedValue(), 0.25);
  EXPECT_EQ(wrapper.pendingEventCount(), 0);
}

// The collector's notifier held by another thread (another update in
// progress): the events land at their offsets all the same, and the
// listeners' updates wait, in order, one per parameter however many points
// it had, until the end of the first block after the notifier is free.
TEST(CAudioWrapperProcessThreads, ABusyNotifierLeavesTheUpdatesPendingUntilItIsFree) {
  test::ProductSharedData data;
  test::ProductWrapper wrapper;
  ASSERT_EQ(wrapper.start(8, 48000.0), "");
  const CArray<CAudioExtParam*>& params = wrapper.getExtParamList()->getParams();
  ASSERT_GE(params.count, 16);
  CAudioExtParam* first = params[1];  // the crossover frequency
  CAudioExtParam* modes = params[15]; // the last channel's mode
  ASSERT_NE(first->getParam(), modes->getParam());
  CAudioParamCollector* collector = wrapper.getCollector();
  std::vector<test::SeenUpdate> log;
  test::UpdateRecorder firstLog(collector, first->getParam(), &log), modesLog(collector, modes->getParam(), &log);
  std::optional<test::LockHolder> holder;
  holder.emplace([collector](auto wait) {
    ASSERT_TRUE(collector->tryHoldNotify());
    wait();
    collector->releaseNotify();
  });

  wrapper.addEvent(0, 1, 0.5);
  wrapper.addEvent(0, 15, 0.0);
  wrapper.addEvent(100, 8, 1.0); // the first channel's mode: the same parameter
  wrapper.addEvent(300, 1, 0.25);
  wrapper.processBlock(nullptr, nullptr, 1000);
  EXPECT_EQ(wrapper.pendingEventCount(), 0);
  EXPECT_EQ(first->getNormalizedValue(), 0.25);
  EXPECT_EQ(params[8]->getNormalizedValue(), 1.0);
  wrapper.addEvent(10, 1, 0.75);
  wrapper.processBlock(nullptr, nullptr, 64);
  EXPECT_TRUE(log.empty());

  holder.reset();
  wrapper.processBlock(nullptr, nullptr, 64);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].param, first->getParam());
  EXPECT_EQ(log[0].first, 0);
  EXPECT_EQ(log[0].count, 1);
  EXPECT_EQ(log[0].values, (std::vector<double>{first->getParam()->getValue(0, 0)}));
  EXPECT_EQ(first->getNormalizedValue(), 0.75) << "the host's own value stands";
  // Elements 0 and 7 were written: the update spans them, as they are now.
  EXPECT_EQ(log[1].param, modes->getParam());
  EXPECT_EQ(log[1].first, 0);
  EXPECT_EQ(log[1].count, 8);
  EXPECT_EQ(log[1].values[7], modes->getParam()->getValue(0, 7));
  log.clear();
  wrapper.processBlock(nullptr, nullptr, 64);
  EXPECT_TRUE(log.empty()) << "nothing is heard twice";
}

} // namespace
} // namespace zel
