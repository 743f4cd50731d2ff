#include <gtest/gtest.h>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "AudioCreatorTable.h"
#include "Support/AudioParamTree.h"

namespace zel {
namespace {

using test::AudioParamTree;
using test::RecordingHostBridge;
using test::takeMessage;
using Entry = RecordingHostBridge::Entry;

TEST(CAudioParamCollector, InitNeedsTheAudioEnvironment) {
  test::RootObject root;
  test::registerOnce(g_audioCreatorTable);
  CObject* collector = root.add("param-collector", nullptr, "audio:param-collector");
  EXPECT_EQ(takeMessage(collector->init()), "Object name attribute 'env' cannot be empty at param-collector.");
  test::setText(collector, "env", "^nowhere");
  EXPECT_EQ(takeMessage(collector->init()),
            "Name attribute 'env' refers to a non-existent object '^nowhere' ('nowhere') at param-collector.");
}

TEST(CAudioParamCollector, GetParamCreatesOncePerName) {
  AudioParamTree tree;
  CAudioParam* a = tree.collector()->getParam(CString("plugin.a"));
  EXPECT_EQ(tree.collector()->getParam(CString("plugin.a")), a);
  EXPECT_NE(tree.collector()->getParam(CString("plugin.b")), a);
  EXPECT_EQ(a->getCollector(), tree.collector());
  EXPECT_EQ(test::text(a->getFullName()), "plugin.a");
}

TEST(CAudioParamCollector, RemapsChainAndCountUses) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  EXPECT_EQ(takeMessage(c->addParamRemap(CString("a"), CString("b"))), "");
  EXPECT_EQ(takeMessage(c->addParamRemap(CString("b"), CString("c"))), "");
  EXPECT_EQ(c->getRemappedParam(CString("a")), c->getParam(CString("c")));
  EXPECT_TRUE(c->isParamRemapped(CString("b")));
  EXPECT_FALSE(c->isParamRemapped(CString("c")));

  // Two processes registering the same rename hold two uses.
  EXPECT_EQ(takeMessage(c->addParamRemap(CString("a"), CString("b"))), "");
  EXPECT_EQ(c->getRemapUseCount(CString("a")), 2);
  c->releaseParamRemap(CString("a"));
  EXPECT_TRUE(c->isParamRemapped(CString("a")));
  c->releaseParamRemap(CString("a"));
  EXPECT_FALSE(c->isParamRemapped(CString("a")));
  EXPECT_EQ(c->getRemappedParam(CString("a")), c->getParam(CString("a")));
  c->releaseParamRemap(CString("unknown"));
}

TEST(CAudioParamCollector, RenameClosingACycleIsRefused) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  ASSERT_EQ(takeMessage(c->addParamRemap(CString("a"), CString("b"))), "");
  ASSERT_EQ(takeMessage(c->addParamRemap(CString("b"), CString("c"))), "");
  EXPECT_EQ(takeMessage(c->addParamRemap(CString("c"), CString("a"))),
            "Renaming parameter 'c' to 'a' would close a cycle of renames.");
  EXPECT_FALSE(c->isParamRemapped(CString("c")));
  // Moving an existing rename into a cycle is refused too and keeps the old one.
  EXPECT_EQ(takeMessage(c->addParamRemap(CString("b"), CString("a"))),
            "Renaming parameter 'b' to 'a' would close a cycle of renames.");
  EXPECT_EQ(c->getRemappedParam(CString("a")), c->getParam(CString("c")));
  EXPECT_EQ(c->getRemapUseCount(CString("b")), 1);
  // A rename to itself ends the chain where it is.
  EXPECT_EQ(takeMessage(c->addParamRemap(CString("d"), CString("d"))), "");
  EXPECT_FALSE(c->isParamRemapped(CString("d")));
  EXPECT_EQ(c->getRemappedParam(CString("d")), c->getParam(CString("d")));
}

// Deferral: entries wait for the last top-level guard or registry batch.
TEST(CAudioParamCollector, NotificationsWaitForTheLastScope) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  CAudioParam* a = c->getParam(CString("a"));
  CAudioParam* b = c->getParam(CString("b"));
  RecordingHostBridge bridge;

  // Nothing posted: leaving delivers nothing. Without any scope an entry
  // waits for the next leave.
  {
    CAudioParamLockGuard top(a, nullptr);
    {
      // Nested in another parameter's guard: no lock, no depth.
      CAudioParamLockGuard nested(b, &top);
      EXPECT_EQ(nested.getOuter(), &top);
      CAudioParamLockGuard deeper(a, &nested);
      EXPECT_EQ(deeper.getOuter(), &top);
      c->postNotification(&bridge, 1, 0.5);
    }
    EXPECT_TRUE(bridge.entries.empty());
  }
  EXPECT_EQ(bridge.entries, (std::vector<Entry>{{1, 0.5}}));

  // A registry batch holds entries back even without a guard.
  bridge.entries.clear();
  c->enterNotifyScope(CAudioParamCollector::kRegistryLevel);
  {
    CAudioParamLockGuard top(a, nullptr);
    c->postNotification(&bridge, 2, 1.0);
  }
  EXPECT_TRUE(bridge.entries.empty());
  c->leaveNotifyScope(CAudioParamCollector::kRegistryLevel);
  EXPECT_EQ(bridge.entries, (std::vector<Entry>{{2, 1.0}}));

  // Entries of one listener and index held together go out once, with the
  // last value, where the first was posted; other listeners keep theirs.
  bridge.entries.clear();
  RecordingHostBridge other;
  {
    CAudioParamLockGuard top(a, nullptr);
    c->postNotification(&bridge, 3, 0.1);
    c->postNotification(&bridge, 4, 0.2);
    c->postNotification(&other, 3, 0.3);
    c->postNotification(&bridge, 3, 0.4);
  }
  EXPECT_EQ(bridge.entries, (std::vector<Entry>{{3, 0.4}, {4, 0.2}}));
  EXPECT_EQ(other.entries, (std::vector<Entry>{{3, 0.3}}));
}

TEST(CAudioParamCollector, ListenerPostingDuringDeliveryGetsTheNextPass) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  CAudioParam* a = c->getParam(CString("a"));
  RecordingHostBridge bridge;
  bridge.onNotify = [&](uint32_t index) {
    if (index >= 3) return;
    // A write under its own guard: the depths are still raised, so this
    // guard's release must not deliver inside the running delivery.
    CAudioParamLockGuard guard(a, nullptr);
    c->postNotification(&bridge, index + 1, 0.0);
    EXPECT_EQ(bridge.entries.back().index, index);
  };
  {
    CAudioParamLockGuard guard(a, nullptr);
    c->postNotification(&bridge, 1, 0.0);
  }
  EXPECT_EQ(bridge.entries, (std::vector<Entry>{{1, 0.0}, {2, 0.0}, {3, 0.0}}));
  // The depths are back at 0: a new entry goes out with the next guard.
  { CAudioParamLockGuard guard(a, nullptr); c->postNotification(&bridge, 9, 0.0); }
  EXPECT_EQ(bridge.entries.size(), 4u);
}

} // namespace
} // namespace zel
