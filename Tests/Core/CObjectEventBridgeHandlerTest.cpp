#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace test;

using Log = std::vector<std::string>;

TEST(CObjectEventBridgeHandler, RunBridgedCallFindsTheListenerByNameAndId) {
  CallLog::take();
  RootObject root(new CEventRegistry());
  CQueueBridgeOwner* owner = addBridgeOwner(root, "owner");
  CEventListener* listener = addListener(root, "l", owner);
  const int32_t id = int32_t(listener->getLocalId());
  struct Case {
    const char* listener;
    int32_t id;
    bool withId;
    const char* proc;
    const char* firstLine; // null: success
    Log calls;
  };
  const Case cases[] = {
      {"owner.l", id, true, "hit", nullptr, {"l:e"}},
      {"owner.l", id, true, "poke", nullptr, {"l:poke"}},
      {"owner.missing", id, true, "hit", nullptr, {}},
      {"", id, true, "hit", nullptr, {}},
      {"owner.l", id + 1, true, "hit", nullptr, {}},
      // An absent id reads as 0, which is not the listener's.
      {"owner.l", 0, false, "hit", nullptr, {}},
      {"owner.l", id, true, "nope", "Unknown event 'nope'.", {}},
      {"owner.l", id, true, "fail", "Refused.", {"l:fail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listener) + " " + c.proc);
    CAttrMap args;
    args.findOrInsert("event-name")->value.setFromText("e");
    args.findOrInsert("listener")->value.setFromText(c.listener);
    if (c.withId) args.findOrInsert("listener-id")->value.setInt(c.id);
    args.findOrInsert("listener-proc")->value.setFromText(c.proc);
    const std::string lines = takeAllLines(owner->runBridgedCall(args));
    if (c.firstLine) {
      EXPECT_EQ(lines.find(std::string(c.firstLine) + "\n"), 0u) << lines;
      // Passed on by the owner.
      EXPECT_NE(lines.rfind(" // owner\n"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
    EXPECT_EQ(CallLog::take(), c.calls);
  }
}

TEST(CObjectEventBridgeHandler, CallsToAReleasedListenerReachNeitherItNorItsSuccessor) {
  CallLog::take();
  RootObject root(new CEventRegistry());
  CQueueBridgeOwner* owner = addBridgeOwner(root, "owner");
  CObject* sender = root.add("src");
  CEventListener* first = addListener(root, "l", owner);
  first->listenObject(CString("src"), CString("e"), CString("hit"));
  ASSERT_EQ(sender->sendEvent(CString("e"), 1), nullptr);
  first->release();
  CEventListener* successor = addListener(root, "l", owner);
  successor->listenObject(CString("src"), CString("e"), CString("hit"));
  ASSERT_EQ(owner->pending(), 1u);
  EXPECT_EQ(owner->deliver(), Log{});
  EXPECT_EQ(CallLog::take(), Log{});
  // Its own events do reach it.
  ASSERT_EQ(sender->sendEvent(CString("e"), 1), nullptr);
  EXPECT_EQ(owner->deliver(), Log{});
  EXPECT_EQ(CallLog::take(), Log{"l:e"});
}

} // namespace
} // namespace zel
