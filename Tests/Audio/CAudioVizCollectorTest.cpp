// The visualisation collector of one instance: subscriptions and enable
// parameters, queued records and the "viz-data" reply, and the export-slot
// name table of a collector without slots.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Core/CUpdateListener.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/VizInstances.h"

namespace zel {
namespace {

using test::VizReplyRecord;

// Counts the updates of one notifier key.
class UpdateCount : public CUpdateListener {
public:
  UpdateCount(CUpdateNotifier* notifier, int64_t key) { attach(notifier, key); }
  ~UpdateCount() override { attach(nullptr, 0); }
  void onUpdate(const CUpdate*) override { ++count; }
  int count = 0;
};

CAudioVizData* meter(uint32_t item, uint32_t group = 0) {
  auto* m = new CAudioVizDataMeter();
  m->item = item;
  m->group = group;
  return m;
}

class CAudioVizCollectorTest : public testing::Test {
protected:
  test::VizDefinitions defs;
  test::VizInstance instance{false};
  CAudioVizCollector* collector = instance.collector();
};

// Listen and unlisten requests between blocks, and what the next block does
// with the enable parameter: its value after the block, and whether it was
// written.
TEST_F(CAudioVizCollectorTest, EnableFollowsSubscriptionsAtTheNextBlock) {
  struct Step {
    int listens;
    int unlistens;
    double value; // after the block
    bool written;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"two listens, then one unlisten each block", {{2, 0, 1.0, true}, {0, 1, 1.0, false}, {0, 1, 0.0, true}}},
      {"listen and unlisten in one block cancel", {{1, 1, 0.0, false}}},
      {"unlisten without subscriptions", {{0, 1, 0.0, false}, {1, 0, 1.0, true}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "src" + std::to_string(n++);
    CAudioVizSource* source = collector->findOrAddSource(CString(name.c_str()));
    CAudioParam* enable = source->enableParam.load();
    ASSERT_NE(enable, nullptr);
    ASSERT_NE(enable->getInfo(), nullptr); // made with its description before any block
    UpdateCount writes(enable->getCollector(), int64_t(reinterpret_cast<intptr_t>(enable)));
    for (const Step& s : c.steps) {
      for (int i = 0; i < s.listens; ++i) collector->queueSourceListen(source);
      for (int i = 0; i < s.unlistens; ++i) collector->queueSourceUnlisten(source);
      writes.count = 0;
      collector->processBlock();
      EXPECT_EQ(instance.enableValue(name.c_str()), s.value);
      // The block's write never waits for the listeners: they hear of it
      // when the block's end delivers the deferred updates.
      EXPECT_EQ(writes.count, 0);
      enable->getCollector()->deliverDeferredUpdates();
      EXPECT_EQ(writes.count > 0, s.written);
    }
  }
}

TEST_F(CAudioVizCollectorTest, ABusyEnableParameterIsWrittenAtALaterBlock) {
  CAudioVizSource* source = collector->findOrAddSource(CString("busy"));
  collector->queueSourceListen(source);
  CAudioParam* enable = source->enableParam.load();
  std::thread holder; // the lock is held by another thread for one block
  std::mutex m;
  std::condition_variable cv;
  int phase = 0;
  holder = std::thread([&] {
    std::unique_lock<std::recursive_mutex> lock(enable->getMutex());
    std::unique_lock<std::mutex> l(m);
    phase = 1;
    cv.notify_all();
    cv.wait(l, [&] { return phase == 2; });
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return phase == 1; });
  }
  collector->processBlock(); // must not wait
  {
    std::unique_lock<std::mutex> l(m);
    phase = 2;
    cv.notify_all();
  }
  holder.join();
  EXPECT_EQ(instance.enableValue("busy"), 0.0);
  collector->processBlock();
  EXPECT_EQ(instance.enableValue("busy"), 1.0);
}

TEST_F(CAudioVizCollectorTest, RepliesCarryQueuedRecordsOnce) {
  instance.setClock(2.5);
  // Nothing queued, no export slots: block time and end mark, 12 bytes.
  CByteBuffer empty = instance.reply(30.0);
  EXPECT_EQ(empty.getSize(), 12u);
  EXPECT_EQ(test::replyBlockTime(empty), 2.5); // the clock, not the rate
  {
    CUnfairLockGuard lock(instance.env()->getLock());
    EXPECT_EQ(instance.env()->getPendingVizRateLocked(), 30.0);
  }

  CAudioVizSource* a = collector->findOrAddSource(CString("a"));
  CAudioVizSource* quiet = collector->findOrAddSource(CString("quiet"));
  collector->queueSourceListen(a);
  collector->processBlock();
  collector->postVizData(a, meter(1));
  collector->postVizData(quiet, meter(9)); // nobody listens: dropped
  collector->postVizData(a, meter(2));
  EXPECT_EQ(test::replyRecords(instance.reply()),
            (std::vector<VizReplyRecord>{{"a", 0, -1, 1}, {"a", 0, -1, 2}}));
  EXPECT_TRUE(test::replyRecords(instance.reply()).empty());

  // The 1,025th record drops the first one posted.
  for (uint32_t i = 0; i < 1025; ++i) collector->postVizData(a, meter(i));
  std::vector<VizReplyRecord> records = test::replyRecords(instance.reply());
  ASSERT_EQ(records.size(), 1024u);
  EXPECT_EQ(records.front().item, 1u);
  EXPECT_EQ(records.back().item, 1024u);

  // The last unlisten empties the source's queue.
  collector->postVizData(a, meter(5));
  collector->queueSourceUnlisten(a);
  collector->processBlock();
  EXPECT_TRUE(test::replyRecords(instance.reply()).empty());
}

TEST_F(CAudioVizCollectorTest, WithoutExportSlotsNamesAreEmptyAndNeverNotified) {
  UpdateCount notified(collector, 0);
  CWriteSeqBuffer out;
  EXPECT_EQ(collector->writeExportSlotNames(out), nullptr);
  CByteBuffer b;
  out.takeData(b);
  ASSERT_EQ(b.getSize(), 4u);
  EXPECT_EQ(b.getData()[0], 0);
  instance.reply();
  collector->addListener(3, CString("x")); // no slot table: nothing read
  instance.reply();
  EXPECT_EQ(notified.count, 0);
}

} // namespace
} // namespace zel
