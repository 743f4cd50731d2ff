// Export slots between instances: claims and names, the export name format,
// subscriptions through a slot, readers and pruning on the owner's clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RawBytes.h"
#include "Support/StreamFakes.h"
#include "Support/VizInstances.h"

namespace zel {
namespace {

using test::VizInstance;
using test::VizReplyRecord;

constexpr const char* kSlotParam = "plugin.modMain.export-slot";

// The name table as (slot index, name) pairs.
std::vector<std::pair<uint32_t, std::string>> slotNames(CAudioVizCollector* c) {
  CWriteSeqBuffer out;
  EXPECT_EQ(c->writeExportSlotNames(out), nullptr);
  CByteBuffer b;
  out.takeData(b);
  CMemoryReader in(b.getData(), int32_t(b.getSize()));
  std::vector<std::pair<uint32_t, std::string>> names;
  uint8_t w[4];
  EXPECT_EQ(in.read(w, 4), nullptr);
  const uint32_t n = loadU32LE(w);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(in.read(w, 4), nullptr);
    CString name;
    EXPECT_EQ(in.readString(name), nullptr);
    names.emplace_back(loadU32LE(w), test::text(name));
  }
  return names;
}

CAudioVizData* slotMeter(uint32_t item) {
  auto* m = new CAudioVizDataMeter();
  m->item = item;
  return m;
}

class CAudioVizSlotManagerTest : public testing::Test {
protected:
  uint32_t counter() {
    uint32_t id = 0;
    return CAudioVizSlotManager::connect(id)->getChangeCounter();
  }
  test::VizDefinitions defs;
};

TEST_F(CAudioVizSlotManagerTest, EmptyTableWritesZero) {
  VizInstance a(true);
  EXPECT_TRUE(slotNames(a.collector()).empty());
}

TEST_F(CAudioVizSlotManagerTest, NameTableReader) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message; // "" for success
    int32_t count;
  } cases[] = {
      {{1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 'A'}, "", 1},
      {{0, 0, 0, 0}, "", 0},
      {{0xFF, 0xFF, 0xFF, 0x0F}, "needs", 0},
      {{1, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0}, "Export slot index 48 names no slot.", 0},
      {{1, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 'A'}, "Premature end", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CMemoryReader in(c.bytes.data(), int32_t(c.bytes.size()));
    CTreeMap<int32_t, CString> names;
    const std::string message = test::takeMessage(CAudioVizSlotManager::readExportSlotNames(in, names));
    if (*c.message) {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    EXPECT_EQ(int32_t(names.count), c.count);
  }
}

TEST_F(CAudioVizSlotManagerTest, TwoCollectorsClaimingOneSlot) {
  auto a = std::make_unique<VizInstance>(true);
  auto b = std::make_unique<VizInstance>(true);
  a->setText("plugin.modMain.instance-name", 0, "A");
  b->setText("plugin.modMain.instance-name", 0, "B");
  b->setNumber(kSlotParam, 0, 5); // b names slot 5 first
  a->setNumber(kSlotParam, 0, 5);
  EXPECT_EQ(slotNames(a->collector()), (std::vector<std::pair<uint32_t, std::string>>{{4, "5: B ()`opt1=0`opt2=0"}}));
  // a's audio thread claims first: it owns the slot; b's claim fails.
  a->collector()->processBlock();
  b->collector()->processBlock();
  EXPECT_EQ(a->collector()->getClaimedSlot(0), 4);
  EXPECT_EQ(b->collector()->getClaimedSlot(0), -1);
  EXPECT_TRUE(b->collector()->hasClaimRetry());
  // Retried when the counter moves: removing the first exporter (b's name)
  // publishes a's and moves it, but a still owns the slot.
  const uint32_t before = counter();
  b->setNumber(kSlotParam, 0, 0);
  EXPECT_EQ(counter(), before + 1);
  EXPECT_EQ(slotNames(a->collector()), (std::vector<std::pair<uint32_t, std::string>>{{4, "5: A ()`opt1=0`opt2=0"}}));
  b->setNumber(kSlotParam, 0, 5); // a later exporter: nothing published changes
  EXPECT_EQ(counter(), before + 1);
  // Releasing the owner frees the slot; b claims it at its next block.
  a.reset();
  b->collector()->processBlock();
  EXPECT_EQ(b->collector()->getClaimedSlot(0), 4);
  EXPECT_EQ(slotNames(b->collector()), (std::vector<std::pair<uint32_t, std::string>>{{4, "5: B ()`opt1=0`opt2=0"}}));
}

TEST_F(CAudioVizSlotManagerTest, ExportNameFormat) {
  struct Case {
    const char* instanceName;
    const char* trackName;
    double slot;
    const char* expected; // "" for no name
  } cases[] = {
      {"In`st", "Track`1", 3, "3: In`st (Bass)`opt1=2`opt2=-7"},
      {"", "Track`1`", 3, "3: Track'1' (Bass)`opt1=2`opt2=-7"},
      {"", "", 48, "48:  (Bass)`opt1=2`opt2=-7"},
      {"X", "", 2.5, "3: X (Bass)`opt1=2`opt2=-7"}, // halves away from zero
      {"X", "", 49, ""},                            // not a slot
      {"X", "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    VizInstance a(true);
    a.setText("plugin.modMain.io-params.group-names", 0, "Bass");
    a.setNumber("plugin.modMain.opt1", 0, 2);
    a.setNumber("plugin.modMain.opt2", 0, -7);
    a.setText("plugin.modMain.instance-name", 0, c.instanceName);
    a.setText("plugin.modMain.host-track-name", 0, c.trackName);
    a.setNumber(kSlotParam, 0, c.slot);
    const auto names = slotNames(a.collector());
    if (*c.expected) {
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(names[0].second, c.expected);
    } else {
      EXPECT_TRUE(names.empty());
    }
  }
}

// A collector that names a slot without owning it leaves no name behind.
TEST_F(CAudioVizSlotManagerTest, ClosedInstanceLeavesNoName) {
  VizInstance owner(true);
  owner.setNumber(kSlotParam, 0, 7);
  owner.collector()->processBlock();
  {
    VizInstance other(true);
    other.setText("plugin.modMain.instance-name", 0, "other");
    other.setNumber(kSlotParam, 1, 8);
    EXPECT_EQ(slotNames(owner.collector()).size(), 2u);
  }
  EXPECT_EQ(slotNames(owner.collector()).size(), 1u);
}

// Records of a slot reach the subscribed readers; an entry counted for two
// readers is unlinked by the second; one not read within 0.75 s of the
// owner's clock is pruned.
TEST_F(CAudioVizSlotManagerTest, ReadersAndPruning) {
  VizInstance owner(true), r1(false), r2(false);
  // Readers without a slot table of their own still subscribe through the
  // shared one: they are exporters' editors here.
  VizInstance e1(true), e2(true);
  owner.setNumber(kSlotParam, 0, 2);
  owner.collector()->processBlock();
  e1.collector()->addListener(1, CString("m"));
  e2.collector()->addListener(1, CString("m"));
  e1.reply(); // the subscriptions are merged by the readers' replies
  e2.reply();
  owner.collector()->processBlock(); // the owner applies them
  CAudioVizSource* m = owner.collector()->findOrAddSource(CString("m"));
  EXPECT_EQ(m->listenCount, 2u);
  EXPECT_EQ(m->groupListenCount[0], 2u);
  EXPECT_EQ(owner.enableValue("m"), 1.0);

  owner.setClock(10.0);
  owner.collector()->postVizData(m, slotMeter(1));
  EXPECT_EQ(test::replyRecords(e1.reply()), (std::vector<VizReplyRecord>{{"m", 0, 1, 1}}));
  EXPECT_TRUE(test::replyRecords(e1.reply()).empty()); // seen already
  EXPECT_EQ(test::replyRecords(e2.reply()), (std::vector<VizReplyRecord>{{"m", 0, 1, 1}}));

  // Pruning on the owner's clock.
  struct Case {
    double pushed;
    double now;
    bool kept;
  } cases[] = {{20.0, 20.75, true}, {30.0, 30.7500001, false}, {40.0, 40.1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    owner.setClock(c.pushed);
    owner.collector()->postVizData(m, slotMeter(2));
    owner.setClock(c.now);
    owner.collector()->processBlock();
    EXPECT_EQ(test::replyRecords(e1.reply()).size(), c.kept ? 1u : 0u);
    e2.reply();
  }
  // The last unsubscription switches the source off and drops its queue.
  e1.collector()->removeListener(1, CString("m"));
  e2.collector()->removeListener(1, CString("m"));
  owner.collector()->processBlock();
  EXPECT_EQ(m->listenCount, 0u);
  EXPECT_EQ(owner.enableValue("m"), 0.0);
}

// A slot index outside 0 to 47 subscribes nothing.
TEST_F(CAudioVizSlotManagerTest, SlotIndexOutsideTheTableIsNoSlot) {
  VizInstance owner(true), reader(true);
  owner.setNumber(kSlotParam, 0, 1);
  owner.collector()->processBlock();
  for (int32_t slot : {-2, 48, 1000}) reader.collector()->addListener(slot, CString("m"));
  reader.reply();
  owner.collector()->processBlock();
  EXPECT_EQ(owner.collector()->findOrAddSource(CString("m"))->listenCount, 0u);
}

} // namespace
} // namespace zel
