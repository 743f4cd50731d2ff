// Two instances' audio threads export one source to the same slot (one
// owns it, the other retries) while two editors read it and subscriptions
// come and go.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Audio/CAudioVizDataMeter.h"
#include "Support/VizInstances.h"

namespace zel {
namespace {

// Two writer threads and two reader threads work on one export slot, then a check on the main
// thread follows. The parameter is set to 9 while listeners and getClaimedSlot use 8. How much the
// readers receive during the race is not asserted; what counts is that one instance holds the slot
// afterwards and that an item posted through it still reaches a subscriber.
TEST(CAudioVizSlotThreads, TwoExportersTwoReaders) {
  test::VizDefinitions defs;
  test::VizInstance a(true), b(true), e1(true), e2(true);
  a.setNumber("plugin.modMain.export-slot", 0, 9);
  b.setNumber("plugin.modMain.export-slot", 0, 9);
  CAudioVizSource* sources[2] = {a.collector()->findOrAddSource(CString("m")),
                                 b.collector()->findOrAddSource(CString("m"))};
  test::VizInstance* exporters[2] = {&a, &b};
  std::atomic<bool> stop{false};
  std::atomic<int> read{0};

  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      double clock = 0.0;
      for (int block = 0; block < 3000; ++block) {
        clock += 0.01;
        {
          // The environment's lock covers just the clock write and is free again before
          // processBlock runs.
          CUnfairLockGuard lock(exporters[i]->env()->getLock());
          exporters[i]->env()->setClockLocked(clock);
        }
        exporters[i]->collector()->processBlock();
        auto* m = new CAudioVizDataMeter();
        m->item = uint32_t(block);
        exporters[i]->collector()->postVizData(sources[i], m);
      }
    });
  }
  test::VizInstance* editors[2] = {&e1, &e2};
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      int round = 0;
      while (!stop.load()) {
        // A listener is added at rounds 0, 50, 100 and removed at 25, 75, so reads happen with and
        // without a subscription.
        if (round % 50 == 0) editors[i]->collector()->addListener(8, CString("m"));
        if (round % 50 == 25) editors[i]->collector()->removeListener(8, CString("m"));
        for (const test::VizReplyRecord& r : test::replyRecords(editors[i]->reply())) {
          EXPECT_EQ(r.slot, 8);
          read.fetch_add(1);
        }
        ++round;
      }
    });
  }
  threads[0].join();
  threads[1].join();
  stop.store(true);
  threads[2].join();
  threads[3].join();
  // Exactly one exporter owns the slot, and what it exports still arrives.
  ASSERT_EQ((a.collector()->getClaimedSlot(0) == 8) + (b.collector()->getClaimedSlot(0) == 8), 1);
  const int owner = a.collector()->getClaimedSlot(0) == 8 ? 0 : 1;
  // The reader loop may have stopped in either half of its cycle, so the subscription is made
  // again, and the discarded reply drains what was queued earlier.
  e1.collector()->addListener(8, CString("m"));
  e1.reply();
  exporters[owner]->collector()->processBlock();
  exporters[owner]->collector()->postVizData(sources[owner], new CAudioVizDataMeter());
  EXPECT_FALSE(test::replyRecords(e1.reply()).empty());
}

} // namespace
} // namespace zel
