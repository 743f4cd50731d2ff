#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace test;

using Log = std::vector<std::string>;

class CObjectEvents : public ::testing::Test {
protected:
  CObjectEvents() { CallLog::take(); }

  RootObject root{new CEventRegistry()};
  CQueueBridgeOwner* main = addBridgeOwner(root, "main");
  CEventListener* listener = addListener(root, "l", main);
};

TEST_F(CObjectEvents, RunEventCallsTheNamedHandlerNow) {
  CAttrMap args;
  args.findOrInsert("event-name")->value.setFromText("direct");
  ASSERT_EQ(listener->runEvent(CString("hit"), args), nullptr);
  ASSERT_EQ(listener->runEvent(CString("hit")), nullptr);
  ASSERT_EQ(listener->runEvent(CString("poke"), args), nullptr);
  EXPECT_EQ(CallLog::take(), (Log{"l:direct", "l:", "l:poke"}));

  EXPECT_EQ(takeAllLines(listener->runEvent(CString("nope"))).find("Unknown event 'nope'.\n"), 0u);
  const std::string lines = takeAllLines(listener->runEvent(CString("fail")));
  EXPECT_EQ(lines.find("Refused.\n"), 0u);
  EXPECT_NE(lines.find(" // main.l\n"), std::string::npos);

  // "release-child-bridged" without a "sender" releases nothing.
  ASSERT_EQ(main->runEvent(CString("release-child-bridged")), nullptr);
  EXPECT_EQ(main->findChild(CString("l")), listener);
}

TEST_F(CObjectEvents, ListenObjectKeepsTheFirstBindingAndRefusesUnknownHandlers) {
  ConsoleCapture console;
  listener->listenObject(CString("main"), CString("e"), CString("nope"));
  EXPECT_EQ(console.lines(), Log{"Event handler 'nope' not found in listenObject(). // main.l"});
  listener->listenObject(CString("main"), CString("e"), CString("hit"));
  listener->listenObject(CString("main"), CString("e"), CString("poke"));
  ASSERT_EQ(main->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), Log{"l:e"});

  // Unlistened, the event is free to bind again.
  listener->unlistenObject(CString("main"), CString("e"));
  listener->listenObject(CString("main"), CString("e"), CString("poke"));
  ASSERT_EQ(main->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), Log{"l:poke"});
}

TEST_F(CObjectEvents, ListensOfAnObjectWithoutARegistryAreKeptButNeverCalled) {
  RootObject bare;
  CQueueBridgeOwner* owner = addBridgeOwner(bare, "owner");
  CEventListener* lonely = addListener(bare, "l", owner);
  lonely->listenObject(CString("owner"), CString("e"), CString("hit"));
  ASSERT_EQ(owner->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), Log{});
}

TEST_F(CObjectEvents, PostToBridgeRunsTheHandlerWhenTheBridgeDelivers) {
  CAttrMap args;
  args.findOrInsert("tag")->value.setFromText("posted");
  listener->postToBridge(CString("someone"), CString("hit"), args);
  EXPECT_EQ(CallLog::take(), Log{});
  ASSERT_EQ(main->pending(), 1u);
  EXPECT_EQ(main->pendingText(0, "sender"), "someone");
  EXPECT_EQ(main->pendingText(0, "listener"), "main.l");
  EXPECT_EQ(main->pendingText(0, "listener-proc"), "hit");
  EXPECT_EQ(main->deliver(), Log{});
  EXPECT_EQ(CallLog::take(), Log{"l::posted"});

  // A refusing bridge's error is printed, not returned.
  ConsoleCapture console;
  main->failNextPost();
  listener->postToBridge(CString("someone"), CString("hit"), args);
  ASSERT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines()[0], "Bridge refused.");
  EXPECT_EQ(main->pending(), 0u);

  // Without a bridge owner nothing is posted and the map stays as it was.
  CObject* orphan = root.add("orphan");
  CAttrMap untouched;
  orphan->postToBridge(CString("someone"), CString("hit"), untouched);
  EXPECT_EQ(untouched.count, 0u);
}

TEST_F(CObjectEvents, ReleaseBridgedReleasesTheObjectOnItsParentsBridgeThread) {
  CObject* child = root.add("child", listener);
  child->releaseBridged();
  EXPECT_EQ(listener->findChild(CString("child")), child);
  EXPECT_EQ(main->pendingText(0, "sender"), "main.l.child");
  EXPECT_EQ(main->deliver(), Log{});
  EXPECT_EQ(listener->findChild(CString("child")), nullptr);
}

TEST_F(CObjectEvents, TheBridgeOwnerIsTheNearestObjectThatOwnsABridge) {
  pthread_t thread{};
  CObjectEventBridge* bridge = nullptr;
  CObject* deep = root.add("deep", root.add("mid", listener));
  EXPECT_EQ(deep->findBridgeOwner(&thread, &bridge), main);
  EXPECT_TRUE(pthread_equal(thread, pthread_self()));
  EXPECT_NE(bridge, nullptr);
  CQueueBridgeOwner* inner = addBridgeOwner(root, "inner", listener);
  EXPECT_EQ(inner->findBridgeOwner(&thread, &bridge), inner);
  EXPECT_EQ(root.add("x", inner)->findBridgeOwner(&thread, &bridge), inner);
  EXPECT_EQ(root->findBridgeOwner(&thread, &bridge), nullptr);
  EXPECT_EQ(root.add("outside")->findBridgeOwner(&thread, &bridge), nullptr);
}

} // namespace
} // namespace zel
