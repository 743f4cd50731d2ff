// The editor's visualisation exchange: polling rate, idle notices, held-back
// records, receiver filters and slot names. Ticks are run by hand on a
// manual main loop clock; the exchange has no client here, so it asks for
// nothing (CAudioInterfaceClientTest joins it to one).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Audio/CAudioVizDataMeter.h"
#include "Audio/StreamFields.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "OtherCreatorTable.h"
#include "Other/CVizExchange.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Core/TypedLookup.h"

namespace zel {
namespace {

using namespace std::chrono_literals;

struct Got {
  std::string source;
  uint32_t item;
  bool operator==(const Got&) const = default;
};

class Receiver : public CVizExchangeReceiver {
public:
  void onVizIdle() override { ++idle; }
  void onVizRecord(const CString& source, const CAudioVizData& record) override {
    got.push_back({test::text(source), record.item});
  }
  int idle = 0;
  std::vector<Got> got;
};

// A "viz-data" payload built block by block.
class Payload {
public:
  explicit Payload(double blockTime) { EXPECT_EQ(test::takeMessage(writeF64s(out, &blockTime, 1)), ""); }
  // One block of meter records of the items, with their times and slot.
  Payload& block(const char* source, std::vector<std::pair<uint32_t, double>> items, int32_t slot = -1,
                 uint32_t group = 0) {
    EXPECT_EQ(test::takeMessage(writeU32(out, uint32_t(items.size()))), "");
    EXPECT_EQ(test::takeMessage(out.writeString(CString(source))), "");
    for (auto [item, time] : items) {
      CAudioVizDataMeter m;
      m.item = item;
      m.time = time;
      m.slot = slot;
      m.group = group;
      EXPECT_EQ(test::takeMessage(m.writeFrame(out)), "");
    }
    return *this;
  }
  // A block of one frame of a kind without a class.
  Payload& unknown(const char* source, uint32_t kind) {
    EXPECT_EQ(test::takeMessage(writeU32(out, 1)), "");
    EXPECT_EQ(test::takeMessage(out.writeString(CString(source))), "");
    EXPECT_EQ(test::takeMessage(writeU32(out, kind)), "");
    EXPECT_EQ(test::takeMessage(writeU32(out, 3)), "");
    EXPECT_EQ(test::takeMessage(out.write(reinterpret_cast<const uint8_t*>("abc"), 3)), "");
    return *this;
  }
  CByteBuffer end() {
    EXPECT_EQ(test::takeMessage(writeU32(out, 0)), "");
    CByteBuffer b;
    out.takeData(b);
    return b;
  }

private:
  CWriteSeqBuffer out;
};

class CVizExchangeTest : public testing::Test {
protected:
  // Made as data makes it: the attributes are pending at init and set after it.
  CVizExchange* make(const char* fps, const char* timeout = "1.0") {
    test::ensureCoreCreators();
    test::registerOnce(g_otherCreatorTable);
    CAttrMap pending;
    pending.findOrInsert("timer-tag")->value.setFromText("core:timer");
    pending.findOrInsert("inactive-timeout")->value.setFromText(timeout);
    pending.findOrInsert("fps")->value.setFromText(fps);
    CVizExchange* ex = nullptr;
    EXPECT_EQ(test::takeAllLines(root->createChild(&ex, CString("ui:viz-exchange"), CString("viz-exchange"), false, &pending)), "");
    return ex;
  }
  std::string feed(CVizExchange* ex, CByteBuffer bytes) {
    CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
    return test::takeMessage(ex->onVizData(in));
  }
  void tick(CVizExchange* ex, CMainLoop::Duration d) {
    loop.loop().advance(d);
    EXPECT_EQ(ex->onOnTimer(), nullptr);
  }

  test::ManualMainLoop loop;
  test::RootObject root;
};

TEST_F(CVizExchangeTest, RateAndIdleTicksFromTheAttributes) {
  struct Case {
    const char* fps;
    const char* timeout;
    double rate;
    int64_t idleTicks;
  } cases[] = {{"0", "1.0", 1.0, 1}, {"-5", "1.0", 1.0, 1}, {"40", "1.0", 40.0, 40}, {"40", "0.005", 40.0, 20},
               {"30", "0.11", 30.0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fps) + " " + c.timeout);
    CVizExchange* ex = make(c.fps, c.timeout);
    EXPECT_EQ(ex->getInactiveTicks(), c.idleTicks);
    ex->release();
  }
  CVizExchange* ex = make("40");
  EXPECT_TRUE(ex->isActive());
  EXPECT_EQ(ex->getRate(), 40.0);
  ASSERT_NE(ex->findChild(CString("timer")), nullptr);
}

TEST_F(CVizExchangeTest, SteadyTicksSettleTheRate) {
  struct Case {
    const char* fps;
    CMainLoop::Duration interval;
    double settled;
  } cases[] = {{"60", 25ms, 40.0}, {"30", 25ms, 40.0}, {"60", 1ms, 144.0}, {"60", 2s, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settled);
    CVizExchange* ex = make(c.fps);
    for (int i = 0; i < 400; ++i) tick(ex, c.interval);
    EXPECT_EQ(std::round(ex->getRate()) < 2 ? 1.0 : std::round(ex->getRate()), c.settled);
    ex->release();
  }
}

TEST_F(CVizExchangeTest, IdleNoticeAtThe41stTick) {
  CVizExchange* ex = make("40");
  Receiver fed, never;
  ex->addReceiver(&fed, CString("m"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ex->addReceiver(&never, CString("other"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(feed(ex, Payload(1.0).block("m", {{1, 0.5}}).end()), "");
  for (int t = 1; t <= 45; ++t) {
    tick(ex, 25ms);
    EXPECT_EQ(fed.idle, t >= 41 ? 1 : 0) << "tick " << t;
  }
  EXPECT_EQ(never.idle, 0);
  // Stopped: ticks count nothing.
  ex->onStopViz();
  feed(ex, Payload(2.0).block("m", {{2, 0.5}}).end());
  for (int t = 1; t <= 45; ++t) tick(ex, 25ms);
  EXPECT_EQ(fed.idle, 1);
  ex->onClearClient(); // every receiver is told
  EXPECT_EQ(fed.idle, 2);
  EXPECT_EQ(never.idle, 1);
}

TEST_F(CVizExchangeTest, HeldBackRecordsComeBeforeTheNewOnes) {
  CVizExchange* ex = make("40");
  Receiver r;
  ex->addReceiver(&r, CString("m"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(feed(ex, Payload(1.0).block("m", {{1, 1.0}, {2, 1.5}, {3, 2.5}, {4, nan}, {5, inf}}).end()), "");
  EXPECT_EQ(r.got, (std::vector<Got>{{"m", 1}, {"m", 4}, {"m", 5}}));
  EXPECT_EQ(ex->getDeferredCount(), 2);
  r.got.clear();
  EXPECT_EQ(feed(ex, Payload(2.0).block("m", {{6, 0.0}}).end()), "");
  EXPECT_EQ(r.got, (std::vector<Got>{{"m", 2}, {"m", 6}}));
  r.got.clear();
  ex->onClearClient();
  EXPECT_EQ(ex->getDeferredCount(), 0);
  EXPECT_EQ(feed(ex, Payload(9.0).end()), "");
  EXPECT_TRUE(r.got.empty());
  // At most 1,024 held back per source: the earliest goes first.
  Payload many(0.0);
  std::vector<std::pair<uint32_t, double>> items;
  for (uint32_t i = 0; i < 1025; ++i) items.push_back({i, 10.0 + i});
  EXPECT_EQ(feed(ex, many.block("m", items).end()), "");
  EXPECT_EQ(ex->getDeferredCount(), 1024);
  EXPECT_EQ(feed(ex, Payload(100000.0).end()), "");
  ASSERT_EQ(r.got.size(), 1024u);
  EXPECT_EQ(r.got.front().item, 1u);
}

TEST_F(CVizExchangeTest, FiltersAndSkippedKinds) {
  CVizExchange* ex = make("40");
  Receiver own, slot3, group2, item7;
  ex->addReceiver(&own, CString("m"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ex->addReceiver(&slot3, CString("m"), 3, 0xFFFFFFFF, 0xFFFFFFFF);
  ex->addReceiver(&group2, CString("m"), 0xFFFFFFFF, 2, 0xFFFFFFFF);
  ex->addReceiver(&item7, CString("m"), 3, 5, 7); // the group filter does not apply to slots
  EXPECT_EQ(feed(ex, Payload(1.0)
                         .block("m", {{7, 0.0}}, 3, 0)
                         .block("m", {{8, 0.0}}, 4, 0)
                         .unknown("m", 2)
                         .unknown("m", 9)
                         .block("m", {{0xFFFFFFFF, 0.0}}, 3, 0)
                         .block("m", {{9, 0.0}}, -1, 2)
                         .end()),
            "");
  EXPECT_EQ(own.got, (std::vector<Got>{{"m", 9}}));
  EXPECT_EQ(slot3.got, (std::vector<Got>{{"m", 7}, {"m", 0xFFFFFFFF}}));
  EXPECT_EQ(group2.got, (std::vector<Got>{{"m", 9}}));
  EXPECT_EQ(item7.got, (std::vector<Got>{{"m", 7}, {"m", 0xFFFFFFFF}}));
  // A cut payload: what came before stays delivered.
  CByteBuffer bytes = Payload(2.0).block("m", {{11, 0.0}}).block("m", {{12, 0.0}}).end();
  bytes.setSize(int32_t(bytes.getSize()) - 10);
  EXPECT_NE(feed(ex, std::move(bytes)), "");
  EXPECT_EQ(own.got.back().item, 11u);
  ex->removeReceiver(&own, CString("m"));
  feed(ex, Payload(3.0).block("m", {{13, 0.0}}).end());
  EXPECT_EQ(own.got.back().item, 11u);
}

TEST_F(CVizExchangeTest, SlotNamesAreReplacedWhole) {
  CVizExchange* ex = make("40");
  const uint8_t good[] = {1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 'A'};
  CMemoryReader in(good, sizeof good);
  EXPECT_EQ(ex->onExportSlotNames(in), nullptr);
  ASSERT_EQ(ex->getSlotNames().count, 1);
  EXPECT_EQ(test::text(ex->getSlotNames().find(4)->value), "A");
  const uint8_t bad[] = {2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0};
  CMemoryReader badIn(bad, sizeof bad);
  EXPECT_EQ(test::takeMessage(ex->onExportSlotNames(badIn)), "Export slot index 60 names no slot.");
  EXPECT_EQ(ex->getSlotNames().count, 1); // kept as it was
}

} // namespace
} // namespace zel
