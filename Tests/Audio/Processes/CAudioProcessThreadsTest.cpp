// A rebuild on the audio thread (graph, multiband split, stack) never waits
// for the collector's or a parameter's lock that another thread holds: the
// blocks go on with the old graph and the rebuild lands in the first block
// after the release.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/Processes/CAudioProcessMB.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Support/AudioGraphHarness.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// Runs hold(collector) on another thread until the returned release is
// called; returns once the thread holds.
class Holder {
public:
  template <class Hold>
  explicit Holder(Hold hold) {
    std::promise<void> held;
    std::future<void> heldNow = held.get_future();
    m_thread = std::thread([this, hold, held = std::move(held)]() mutable { hold(held, m_release.get_future()); });
    heldNow.wait();
  }
  void release() {
    m_release.set_value();
    m_thread.join();
  }

private:
  std::promise<void> m_release;
  std::thread m_thread;
};

TEST(CAudioProcessThreads, ARebuildWaitsForBusyLocksWithoutBlocking) {
  test::GraphHarness h;
  ASSERT_EQ(h.build(R"(<audio:process-def name="g" is-auto-links="true">
      <test:leaf name="a" bypass-state-id="-1"/><test:leaf name="b" bypass-state-id="7"/>
      <audio:process-bypass-state name="off" id="7" param="b-off" value="1"/></audio:process-def>)"),
            "");
  EXPECT_EQ(h.block(), 2.0);
  CAudioParamCollector* collector = h.tree.collector();
  CAudioParam* off = collector->getParam(CString("plugin.g.b-off"));

  // Another thread holds the collector's mutex (as for a whole registry operation).
  h.setParam("b-off", 1.0);
  Holder collectorHolder([collector](std::promise<void>& held, std::future<void> release) {
    ASSERT_TRUE(collector->tryLockForRebuild());
    held.set_value();
    release.wait();
    collector->unlockAfterRebuild();
  });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h.block(), 2.0);
    EXPECT_TRUE(h.graph().isDirty());
  }
  collectorHolder.release();
  EXPECT_EQ(h.block(), 1.0);
  EXPECT_EQ(h.wiring(), (Lines{"*/0->a/0", "a->out/0"}));

  // Another thread holds a parameter lock.
  h.setParam("b-off", 0.0);
  Holder paramHolder([off](std::promise<void>& held, std::future<void> release) {
    CAudioParamLockGuard guard(off, nullptr);
    held.set_value();
    release.wait();
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.block(), 1.0);
  paramHolder.release();
  EXPECT_EQ(h.block(), 2.0);
  EXPECT_EQ(h.wiring(), (Lines{"*/0->a/0", "a->b/0", "b->out/0"}));
  h.finish();
  EXPECT_TRUE(h.pool.allIdle());
}

// Holds the collector's rebuild locks on another thread until released.
Holder holdCollector(CAudioParamCollector* collector) {
  return Holder([collector](std::promise<void>& held, std::future<void> release) {
    ASSERT_TRUE(collector->tryLockForRebuild());
    held.set_value();
    release.wait();
    collector->unlockAfterRebuild();
  });
}

TEST(CAudioProcessThreads, BandChangesWaitForBusyLocksWithoutBlocking) {
  test::GraphHarness h;
  ASSERT_EQ(h.build(R"(<test:leaf name="lp"/><test:leaf name="g" is-multiband="true" multiband-freq-param="freq"
      multiband-count-param="count" multiband-lp="lp"/>)"),
            "");
  h.setParam("freq", 100);
  h.setParam("count", 1);
  h.block();
  auto& split = *static_cast<CAudioProcessMB*>(h.top);
  ASSERT_EQ(split.getBandCount(), 1);

  h.setParam("count", 2);
  Holder holder = holdCollector(h.tree.collector());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h.block(), 1.0);
    EXPECT_EQ(split.getBandCount(), 1);
  }
  holder.release();
  EXPECT_EQ(h.block(), 4.0); // two bands of a low-pass and a band process each
  EXPECT_EQ(split.getBandCount(), 2);
  h.finish();
  EXPECT_TRUE(h.pool.allIdle());
}

TEST(CAudioProcessThreads, StackChangesWaitForBusyLocksWithoutBlocking) {
  test::GraphHarness h;
  ASSERT_EQ(h.build(R"(<test:leaf name="g" is-stacked="true" stack-param="levels" is-channel-stack="true"/>)"), "");
  h.setParam("levels", 1);
  test::StubLeaf side{"side"};
  side.connectOutput(h.top, 1, 0);
  side.setFormat(44100.0, {{2}});
  side.deliver(h.pool.get(), 64, [](uint32_t, uint32_t) { return 0.0; });
  EXPECT_EQ(h.block(), 1.0);
  auto& stack = *static_cast<CAudioProcessStack*>(h.top);
  ASSERT_EQ(stack.getProcessList().count, 2);

  // A level more, and a port that goes: the chains wait, the feeds of the
  // port that is gone do not.
  h.setParam("levels", 2);
  Holder holder = holdCollector(h.tree.collector());
  side.disconnectAll();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h.block(), 1.0);
    EXPECT_EQ(stack.getProcessList().count, 2);
    EXPECT_EQ(stack.getFeeds().count, 1);
  }
  holder.release();
  EXPECT_EQ(h.block(), 2.0);
  EXPECT_EQ(stack.getProcessList().count, 2); // channel 2's chain is gone, channel 0's has two levels
  h.finish();
  EXPECT_TRUE(h.pool.allIdle());
}

} // namespace
} // namespace zel
