#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CNotifyServer.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace test;

using Log = std::vector<std::string>;

// A tree with a registry, a sender "src" and a listener "l" below a bridge
// owner "main" on this thread, listening to src's "e".
struct STree {
  STree() { listener->listenObject(CString("src"), CString("e"), CString("hit")); }
  int32_t id() const { return int32_t(root->getRegistryId()); }

  RootObject root{new CEventRegistry()};
  CObject* src = root.add("src");
  CQueueBridgeOwner* main = addBridgeOwner(root, "main");
  CEventListener* listener = addListener(root, "l", main);
};

TEST(CNotifyServer, AListenerOnTheCallingThreadIsReachedThroughItsBridge) {
  CallLog::take();
  STree tree;
  CAttrMap args;
  args.findOrInsert("tag")->value.setFromText("t");
  ASSERT_EQ(CNotifyServer::notify(tree.id(), CString("src"), CString("e"), args), nullptr);
  EXPECT_EQ(CallLog::take(), Log{}) << "never called from the dispatch";
  ASSERT_EQ(tree.main->pending(), 1u);
  // The caller's map holds what the dispatch added.
  EXPECT_EQ(textArg(args, "sender"), "src");
  EXPECT_EQ(textArg(args, "event-name"), "e");
  EXPECT_EQ(textArg(args, "listener"), "main.l");
  EXPECT_EQ(textArg(args, "listener-proc"), "hit");
  EXPECT_EQ(tree.main->deliver(), Log{});
  EXPECT_EQ(CallLog::take(), Log{"l:e:t"});
  EXPECT_EQ(tree.listener->lastThread, pthread_self());
}

TEST(CNotifyServer, UnknownIdsAndSendersWithoutListenersDeliverNothing) {
  CallLog::take();
  int32_t goneId = 0;
  {
    STree gone;
    goneId = gone.id();
  }
  STree tree;
  struct SCase {
    int32_t id;
    const char* sender;
    const char* event;
  } const cases[] = {
      {goneId, "src", "e"},
      {0, "src", "e"},
      {-1, "src", "e"},
      {tree.id() + 1000, "src", "e"},
      {tree.id(), "src", "other"},
      {tree.id(), "main", "e"},
  };
  for (const SCase& c : cases) {
    CAttrMap args;
    EXPECT_EQ(CNotifyServer::notify(c.id, CString(c.sender), CString(c.event), args), nullptr) << c.id;
  }
  EXPECT_EQ(tree.main->pending(), 0u);
  EXPECT_EQ(CallLog::take(), Log{});
}

TEST(CNotifyServer, ABridgeErrorIsPassedOnWithOneLocationLine) {
  STree tree;
  tree.main->failNextPost();
  CAttrMap args;
  const std::string lines = takeAllLines(CNotifyServer::notify(tree.id(), CString("src"), CString("e"), args));
  EXPECT_EQ(lines.rfind("Bridge refused.\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("CNotifyServer"), std::string::npos) << lines;
}

// Two threads notify a shared tree and each other's short-lived trees while
// their handlers make and release trees: a tree may go while another thread
// notifies it, and no thread waits on another's handlers.
TEST(CNotifyServerThreads, HandlersMakeAndReleaseTreesWhileOthersNotifyThem) {
  constexpr int kRounds = 150;
  RootObject shared{new CEventRegistry()};
  shared.add("src");
  const int32_t sharedId = int32_t(shared->getRegistryId());
  CQueueBridgeOwner* owners[2] = {addBridgeOwner(shared, "a"), addBridgeOwner(shared, "b")};
  std::atomic<int32_t> lastMade[2] = {0, 0};
  std::atomic<int> handled[2] = {0, 0};
  std::atomic<bool> ready[2] = {false, false};

  // Each thread's handler: a fresh tree with a listener, notified by the
  // other thread meanwhile, then released and notified again (now stale).
  for (int self = 0; self < 2; ++self) {
    CEventListener* listener = addListener(shared, "l", owners[self]);
    listener->action = [&, self](CAttrMap&) -> CError* {
      {
        STree made;
        lastMade[self] = made.id();
        CAttrMap args;
        if (CError* e = CNotifyServer::notify(lastMade[1 - self], CString("src"), CString("e"), args)) return e;
        handled[self]++;
      }
      CAttrMap args;
      return CNotifyServer::notify(lastMade[self], CString("src"), CString("e"), args);
    };
    listener->listenObject(CString("src"), CString("e"), CString("hit"));
  }
  std::vector<std::thread> threads;
  for (int self = 0; self < 2; ++self)
    threads.emplace_back([&, self] {
      owners[self]->setThread(pthread_self());
      ready[self] = true;
      while (!ready[1 - self]) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        CAttrMap args;
        if (CError* e = CNotifyServer::notify(sharedId, CString("src"), CString("e"), args))
          ADD_FAILURE() << takeAllLines(e);
        for (const std::string& error : owners[self]->deliver()) ADD_FAILURE() << error;
      }
    });
  for (std::thread& t : threads) t.join();
  // Each thread ran at least the calls its own notifications posted to it.
  EXPECT_GE(handled[0], kRounds);
  EXPECT_GE(handled[1], kRounds);
  owners[0]->drop();
  owners[1]->drop();
  CallLog::take();
}

} // namespace
} // namespace zel
