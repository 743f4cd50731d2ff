#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Support/EventFixtures.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace test;

using Log = std::vector<std::string>;

void listen(CObject* listener, const char* sender, const char* event, const char* handler = "hit") {
  listener->listenObject(CString(sender), CString(event), CString(handler));
}

// A tree with a registry, a sender "src" and a same-thread bridge owner
// "main" for the listeners.
class CEventRegistryTree : public ::testing::Test {
protected:
  CEventRegistryTree() { CallLog::take(); }

  // n listeners below owner (default "main"), labelled prefix0.. in
  // ascending address order.
  std::vector<CEventListener*> listeners(int n, const char* prefix = "l", CObject* owner = nullptr) {
    std::vector<CEventListener*> made;
    for (int i = 0; i < n; ++i) made.push_back(addListener(root, prefix, owner ? owner : main));
    std::sort(made.begin(), made.end());
    for (size_t i = 0; i < made.size(); ++i) made[i]->label = prefix + std::to_string(i);
    return made;
  }

  // A listener "l" below "main" and one "t" below "away", an owner whose
  // bridge thread is another thread; both listen to src's "e".
  void addHereAndThere() {
    away = addBridgeOwner(root, "away");
    away->setThread(other.id());
    here = listeners(1)[0];
    there = listeners(1, "t", away)[0];
    listen(here, "src", "e");
    listen(there, "src", "e");
  }

  CEventRegistry* registry = new CEventRegistry();
  RootObject root{registry};
  CObject* src = root.add("src");
  CQueueBridgeOwner* main = addBridgeOwner(root, "main");
  ParkedThread other;
  CQueueBridgeOwner* away = nullptr;
  CEventListener* here = nullptr;
  CEventListener* there = nullptr;
};

TEST(CEventRegistry, IdsGrowAndLiveRegistriesAreFoundThroughTheIndex) {
  auto* a = new CEventRegistry();
  auto* b = new CEventRegistry();
  EXPECT_GT(a->getId(), 0u);
  EXPECT_EQ(b->getId(), a->getId() + 1);
  const uint32_t goneId = a->getId();
  {
    CEventRegistry::CIndexLock lock;
    EXPECT_EQ(CEventRegistry::findById(goneId), a);
    EXPECT_EQ(CEventRegistry::findById(b->getId()), b);
  }
  delete a;
  auto* c = new CEventRegistry();
  EXPECT_GT(c->getId(), b->getId());
  {
    CEventRegistry::CIndexLock lock;
    EXPECT_EQ(CEventRegistry::findById(goneId), nullptr);
    EXPECT_EQ(CEventRegistry::findById(0), nullptr);
  }
  EXPECT_EQ(c->takeObjectId(), 0u);
  EXPECT_EQ(c->takeObjectId(), 1u);
  delete b;
  delete c;
}

TEST_F(CEventRegistryTree, SameThreadListenersRunBeforeSendReturnsInAddressOrder) {
  auto l = listeners(3);
  // Bound in an order unrelated to the addresses.
  listen(l[2], "src", "e");
  listen(l[0], "src", "e");
  listen(l[1], "src", "e");
  CAttrMap args;
  ASSERT_EQ(src->sendEventWithArgs(CString("e"), args), nullptr);
  EXPECT_EQ(CallLog::take(), (Log{"l0:e", "l1:e", "l2:e"}));
  EXPECT_EQ(textArg(args, "sender"), "src");
  EXPECT_EQ(textArg(args, "event-name"), "e");
  // Nothing was bridged.
  EXPECT_EQ(args.find("listener"), nullptr);
  EXPECT_EQ(main->pending(), 0u);
  EXPECT_EQ(l[1]->lastThread, pthread_self());
}

TEST_F(CEventRegistryTree, BridgeOnlySendsReachEveryListenerThroughItsBridgeWithItsOwnTarget) {
  auto l = listeners(2);
  listen(l[0], "src", "e");
  listen(l[1], "src", "e", "poke");
  CAttrMap args;
  args.findOrInsert("tag")->value.setFromText("t");
  ASSERT_EQ(src->sendEventWithArgs(CString("e"), args, 1), nullptr);
  EXPECT_EQ(CallLog::take(), Log{});
  ASSERT_EQ(main->pending(), 2u);
  // One map was reused for both posts; each copy names its own listener.
  EXPECT_EQ(main->pendingText(0, "listener"), text(l[0]->getFullName()));
  EXPECT_EQ(main->pendingText(0, "listener-proc"), "hit");
  EXPECT_EQ(main->pendingText(0, "listener-id"), std::to_string(l[0]->getLocalId()));
  EXPECT_EQ(main->pendingText(1, "listener"), text(l[1]->getFullName()));
  EXPECT_EQ(main->pendingText(1, "listener-proc"), "poke");
  EXPECT_EQ(main->pendingText(1, "listener-id"), std::to_string(l[1]->getLocalId()));
  EXPECT_EQ(textArg(args, "listener"), text(l[1]->getFullName()));
  EXPECT_EQ(main->deliver(), Log{});
  EXPECT_EQ(CallLog::take(), (Log{"l0:e:t", "l1:poke"}));
}

TEST_F(CEventRegistryTree, BridgedListenersArePostedDuringTheWalkBeforeSameThreadOnesRun) {
  addHereAndThere();
  size_t postedBeforeHereRan = 99;
  here->action = [&](CAttrMap&) -> CError* {
    postedBeforeHereRan = away->pending();
    return nullptr;
  };
  ASSERT_EQ(src->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(postedBeforeHereRan, 1u);
  EXPECT_EQ(CallLog::take(), Log{"l0:e"});
  EXPECT_EQ(away->pendingText(0, "listener"), "away.t");
}

TEST_F(CEventRegistryTree, ListenersWithoutABridgeOwnerAndSendersWithoutARegistryGetNothing) {
  CEventListener* orphan = addListener(root, "orphan", nullptr);
  listen(orphan, "src", "e");
  ASSERT_EQ(src->sendEvent(CString("e")), nullptr);
  ASSERT_EQ(src->sendEvent(CString("e"), 1), nullptr);
  EXPECT_EQ(CallLog::take(), Log{});

  RootObject bare;
  CObject* bareSender = bare.add("src");
  CAttrMap args;
  ASSERT_EQ(bareSender->sendEventWithArgs(CString("e"), args), nullptr);
  EXPECT_EQ(args.count, 0u);
}

TEST_F(CEventRegistryTree, SendersWithoutListenersOfTheEventCallNothing) {
  auto l = listeners(1);
  listen(l[0], "src", "other");
  EXPECT_EQ(registry->getSenderCount(), 1u);

  // A sender that has listeners, but not for this event: the map is filled.
  CAttrMap args;
  ASSERT_EQ(src->sendEventWithArgs(CString("e"), args), nullptr);
  EXPECT_EQ(textArg(args, "sender"), "src");
  EXPECT_EQ(textArg(args, "event-name"), "e");
  EXPECT_EQ(args.count, 2u);

  // A sender nobody listens to: the map stays untouched and no record is made.
  CObject* quiet = root.add("quiet");
  CAttrMap untouched;
  ASSERT_EQ(quiet->sendEventWithArgs(CString("e"), untouched), nullptr);
  EXPECT_EQ(untouched.count, 0u);
  EXPECT_EQ(registry->getSenderCount(), 1u);
  EXPECT_EQ(CallLog::take(), Log{});
}

TEST_F(CEventRegistryTree, ListensOutliveTheSenderAndReachWhoeverBearsItsName) {
  auto l = listeners(1);
  // Nothing bears "late" yet.
  listen(l[0], "late", "e");
  CObject* late = root.add("late");
  ASSERT_EQ(late->sendEvent(CString("e")), nullptr);
  late->release();
  CObject* again = root.add("late");
  ASSERT_EQ(again->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), (Log{"l0:e", "l0:e"}));
}

TEST_F(CEventRegistryTree, RecordsLiveWhileTheyHoldListeners) {
  auto l = listeners(2);
  EXPECT_EQ(registry->getSenderCount(), 0u);
  listen(l[0], "src", "e");
  listen(l[0], "src", "f");
  listen(l[1], "other", "e");
  EXPECT_EQ(registry->getSenderCount(), 2u);
  l[0]->unlistenObject(CString("src"), CString("e"));
  // Unknown bindings are ignored.
  l[0]->unlistenObject(CString("src"), CString("e"));
  l[0]->unlistenObject(CString("nobody"), CString("e"));
  EXPECT_EQ(registry->getSenderCount(), 2u);
  l[0]->unlistenObject(CString("src"), CString("f"));
  EXPECT_EQ(registry->getSenderCount(), 1u);
  l[1]->release();
  EXPECT_EQ(registry->getSenderCount(), 0u);
  ASSERT_EQ(src->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), Log{});
}

TEST_F(CEventRegistryTree, RemovingAListenerCancelsItsQueuedCallOnly) {
  auto l = listeners(3);
  for (int i = 0; i < 3; ++i) listen(l[i], "src", "e");
  // l0 runs first and drops l1's listen; l2 still runs once.
  l[0]->action = [&](CAttrMap&) -> CError* {
    l[1]->unlistenObject(CString("src"), CString("e"));
    return nullptr;
  };
  ASSERT_EQ(src->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), (Log{"l0:e", "l2:e"}));
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 0);

  // A listener released while its call is queued is never called.
  listen(l[1], "src", "e");
  l[0]->action = [&](CAttrMap&) -> CError* {
    l[1]->release();
    return nullptr;
  };
  ASSERT_EQ(src->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take(), (Log{"l0:e", "l2:e"}));
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 0);
}

TEST_F(CEventRegistryTree, NestedEmitsKeepTheQueueOrderAndEachCallItsOwnMap) {
  auto l = listeners(3);
  listen(l[0], "src", "first");
  listen(l[1], "src", "first");
  listen(l[2], "src", "second");
  bool nested = false;
  l[0]->action = [&](CAttrMap&) -> CError* {
    if (nested) return nullptr;
    nested = true;
    CAttrMap inner;
    inner.findOrInsert("tag")->value.setFromText("inner");
    return src->sendEventWithArgs(CString("second"), inner);
  };
  CAttrMap outer;
  outer.findOrInsert("tag")->value.setFromText("outer");
  ASSERT_EQ(src->sendEventWithArgs(CString("first"), outer), nullptr);
  // l1's call was queued by the outer send and taken by the nested one: it
  // runs first, once, and with the outer map.
  EXPECT_EQ(CallLog::take(), (Log{"l0:first:outer", "l1:first:outer", "l2:second:inner"}));
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 0);
}

TEST_F(CEventRegistryTree, FailuresStopTheSendAndLeaveTheRestForTheNextOneWithTheirOwnMaps) {
  addHereAndThere();
  listen(here, "src", "next", "poke");
  // Only when the queued listener comes first in address order is anything
  // queued before the failing post.
  const bool queuedFirst = here < there;

  away->failNextPost();
  CAttrMap first;
  first.findOrInsert("tag")->value.setFromText("first");
  const std::string lines = takeAllLines(src->sendEventWithArgs(CString("e"), first));
  EXPECT_EQ(lines.find("Bridge refused.\n"), 0u);
  EXPECT_NE(lines.find(" // src\n"), std::string::npos);
  EXPECT_EQ(CallLog::take(), Log{});
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), queuedFirst ? 1 : 0);
  // Changed after the send returned: the queued call has its own copy.
  first.findOrInsert("tag")->value.setFromText("changed");

  ASSERT_EQ(src->sendEvent(CString("next")), nullptr);
  EXPECT_EQ(CallLog::take(), queuedFirst ? (Log{"l0:e:first", "l0:poke"}) : Log{"l0:poke"});
}

TEST_F(CEventRegistryTree, AFailingHandlerLeavesTheLaterCallsQueued) {
  auto l = listeners(2);
  listen(l[0], "src", "g", "fail");
  listen(l[1], "src", "g");
  listen(l[1], "src", "h");
  const std::string lines = takeAllLines(src->sendEvent(CString("g")));
  EXPECT_EQ(lines.find("Refused.\n"), 0u);
  EXPECT_NE(lines.find(" // src\n"), std::string::npos);
  EXPECT_EQ(CallLog::take(), Log{"l0:fail"});
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 1);
  // Unlistening another event keeps the queued call of this one.
  l[1]->unlistenObject(CString("src"), CString("h"));
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 1);
  // Taken by the thread's next send of the same sender, whatever its event.
  ASSERT_EQ(src->sendEvent(CString("none")), nullptr);
  EXPECT_EQ(CallLog::take(), Log{"l1:g"});
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 0);
}

TEST_F(CEventRegistryTree, ReleasingTheListenersDropsTheirPendingCalls) {
  auto l = listeners(2);
  listen(l[0], "src", "g", "fail");
  listen(l[1], "src", "g");
  delete src->sendEvent(CString("g"));
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 1);
  CallLog::take();
  main->release();
  EXPECT_EQ(registry->getPendingCallCount(CString("src")), 0);
  EXPECT_EQ(registry->getSenderCount(), 0u);
  ASSERT_EQ(src->sendEvent(CString("none")), nullptr);
  EXPECT_EQ(CallLog::take(), Log{});
}

TEST(CEventRegistry, ARegistryDestroyedWithQueuedCallsFreesThem) {
  auto* registry = new CEventRegistry();
  {
    RootObject root(registry);
    CQueueBridgeOwner* main = addBridgeOwner(root, "main");
    CEventListener* a = addListener(root, "a", main);
    CEventListener* b = addListener(root, "b", main);
    a->listenObject(CString("src"), CString("e"), CString("fail"));
    b->listenObject(CString("src"), CString("e"), CString("fail"));
    CAttrMap args;
    delete registry->dispatch(CString("src"), CString("e"), args, 0);
    ASSERT_EQ(registry->getPendingCallCount(CString("src")), 1);
    // Detached from the registry, their release does not unlisten: the
    // queued call and its copy of the map go with the registry (the leak
    // checker would see them).
    a->setRegistry(nullptr);
    b->setRegistry(nullptr);
  }
  CallLog::take();
}

// --- handlers that release -------------------------------------------------------

// A handler may release its own object, or the whole tree with its registry,
// and return an error: the error still names the handler's object, the calls
// left for released listeners are dropped, and the registry goes once the
// dispatch has unwound.
TEST(CEventRegistry, HandlerMayReleaseItsObjectOrTheTreeRoot) {
  for (const bool withError : {false, true}) {
    SCOPED_TRACE(withError ? "with an error" : "without an error");
    CallLog::take();
    auto* registry = new CEventRegistry();
    const uint32_t registryId = registry->getId();
    RootObject root(registry);
    CObject* src = root.add("src");
    CQueueBridgeOwner* main = addBridgeOwner(root, "main");
    CEventListener* pair[2] = {addListener(root, "l", main), addListener(root, "l", main)};
    std::sort(pair, pair + 2); // called in address order
    CEventListener* releaser = pair[0];
    releaser->label = "releaser";
    pair[1]->label = "later";
    for (CEventListener* l : pair) listen(l, "src", "e");
    const std::string releaserName = text(releaser->getFullName());

    // Its own object, run directly.
    CEventListener* alone = addListener(root, "alone", main);
    alone->action = [alone](CAttrMap&) -> CError* {
      alone->release();
      return ZEL_ERROR(nullptr, g_emptyString, "Gone.");
    };
    CAttrMap args;
    std::string lines = takeAllLines(alone->runEvent(CString("hit"), args));
    EXPECT_NE(lines.find("// main.alone\n"), std::string::npos) << lines;

    // The tree, from inside a dispatch.
    releaser->action = [&root, withError](CAttrMap&) -> CError* {
      // The captures go with the listener: copied first.
      RootObject& tree = root;
      const bool fail = withError;
      tree->release();
      tree.forget();
      return fail ? ZEL_ERROR(nullptr, g_emptyString, "Released.") : nullptr;
    };
    lines = takeAllLines(src->sendEvent(CString("e")));
    EXPECT_EQ(CallLog::take(), (Log{"alone:", "releaser:e"}));
    if (withError) {
      EXPECT_EQ(lines.rfind("Released.\n", 0), 0u) << lines;
      EXPECT_NE(lines.find("// " + releaserName + "\n"), std::string::npos) << lines;
      // The sender, gone with the tree, is still named.
      EXPECT_NE(lines.find(" // src\n"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
    CEventRegistry::CIndexLock lock;
    EXPECT_EQ(CEventRegistry::findById(registryId), nullptr);
  }
}

// --- threads ---------------------------------------------------------------------

// Handlers on two threads that emit each other's senders while both are
// inside a handler must not wait on each other.
TEST(CEventRegistryThreads, HandlersEmittingEachOthersSendersDoNotWaitOnEachOther) {
  CallLog::take();
  RootObject root(new CEventRegistry());
  CObject* senders[2] = {root.add("sa"), root.add("sb")};
  CQueueBridgeOwner* owners[2] = {addBridgeOwner(root, "ta"), addBridgeOwner(root, "tb")};
  CEventListener* goers[2];
  CEventListener* pinged[2];
  std::barrier bothInside(2);
  for (int t = 0; t < 2; ++t) {
    goers[t] = addListener(root, "go", owners[t]);
    pinged[t] = addListener(root, "ping", owners[t]);
    const char* own = t == 0 ? "sa" : "sb";
    goers[t]->listenObject(CString(own), CString("go"), CString("hit"));
    pinged[t]->listenObject(CString(own), CString("ping"), CString("hit"));
    CObject* theirSender = senders[1 - t];
    goers[t]->action = [&bothInside, theirSender](CAttrMap&) -> CError* {
      bothInside.arrive_and_wait();
      return theirSender->sendEvent(CString("ping"));
    };
  }
  std::latch ownersSet(1);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      ownersSet.wait();
      if (CError* e = senders[t]->sendEvent(CString("go"))) {
        delete e;
        ++failures;
      }
    });
  pthread_t ids[2];
  for (int t = 0; t < 2; ++t) owners[t]->setThread(ids[t] = threads[t].native_handle());
  ownersSet.count_down();
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures, 0);
  // Each ping went to the other thread's bridge.
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(owners[t]->pending(), 1u);
    EXPECT_EQ(owners[t]->pendingText(0, "listener"), t == 0 ? "ta.ping" : "tb.ping");
    EXPECT_TRUE(pthread_equal(goers[t]->lastThread, ids[t]));
  }
  std::vector<std::string> log = CallLog::take();
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (Log{"go:go", "go:go"}));
}

// Threads that listen, unlisten and send on shared senders at once: each
// thread's own listener is called on that thread, the others' through their
// bridges, and nothing stays behind.
TEST(CEventRegistryThreads, ListenUnlistenAndSendRaceFreely) {
  CallLog::take();
  auto* registry = new CEventRegistry();
  RootObject root(registry);
  constexpr int kThreads = 4, kRounds = 200;
  CObject* hub = root.add("hub");
  std::vector<CQueueBridgeOwner*> owners;
  std::vector<CEventListener*> listeners;
  std::vector<std::atomic<int>> wrongThread(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    owners.push_back(addBridgeOwner(root, "owner"));
    listeners.push_back(addListener(root, "l", owners.back()));
    listeners.back()->listenObject(CString("hub"), CString("always"), CString("poke"));
  }
  std::latch ownersSet(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ownersSet.wait();
      CEventListener* own = listeners[t];
      const pthread_t ownThread = pthread_self();
      own->action = [&, t, ownThread](CAttrMap&) -> CError* {
        if (!pthread_equal(pthread_self(), ownThread)) ++wrongThread[t];
        return nullptr;
      };
      for (int round = 0; round < kRounds; ++round) {
        own->listenObject(CString("hub"), CString("sometimes"), CString("hit"));
        delete hub->sendEvent(CString("sometimes"));
        delete hub->sendEvent(CString("always"));
        own->unlistenObject(CString("hub"), CString("sometimes"));
        owners[t]->deliver();
      }
    });
  for (int t = 0; t < kThreads; ++t) owners[t]->setThread(threads[t].native_handle());
  ownersSet.count_down();
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrongThread[t], 0);
  EXPECT_EQ(registry->getPendingCallCount(CString("hub")), 0);
  // Every "always" reached every listener once: directly on its own thread,
  // or as a post that its thread delivered or that is still pending.
  size_t pokes = 0;
  for (const std::string& line : CallLog::take()) pokes += line == "l:poke";
  for (auto* owner : owners) pokes += owner->pending();
  EXPECT_EQ(pokes, size_t(kThreads) * kThreads * kRounds);
}

} // namespace
} // namespace zel
