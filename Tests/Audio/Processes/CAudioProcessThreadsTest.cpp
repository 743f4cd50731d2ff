// A rebuild on the audio thread never waits for the collector's or a
// parameter's lock that another thread holds: the blocks go on with the old
// graph and the rebuild lands in the first block after the release.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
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

} // namespace
} // namespace zel
