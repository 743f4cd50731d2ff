#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Core/CWorkerThreadPool.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIEventBridge.h"

namespace zel {
namespace {

using namespace test;

using Log = std::vector<std::string>;

// A manual main loop (made first, so it outlives the tree) and a tree whose
// "ui" object is a CStdEventBridge made on this, the main, thread.
class CUIEventBridgeTree {
public:
  CUIEventBridgeTree() { CallLog::take(); }

  bool registered = [] {
    registerOnce(g_uiEventBridgeCreatorTable);
    return true;
  }();
  ManualMainLoop loop;
  RootObject root{new CEventRegistry()};
  CObject* ui = root.add("ui", nullptr, "ui:ui-event-bridge");
  CObject* src = root.add("src");
};

TEST(CUIEventBridge, BridgedCallsRunOnTheMainLoopLaterEachWithItsOwnCopy) {
  CUIEventBridgeTree tree;
  CEventListener* a = addListener(tree.root, "a", tree.ui);
  CEventListener* b = addListener(tree.root, "b", tree.ui);
  a->listenObject(CString("src"), CString("e"), CString("hit"));
  b->listenObject(CString("src"), CString("e"), CString("hit"));
  CAttrMap args;
  args.findOrInsert("tag")->value.setFromText("one");
  ASSERT_EQ(tree.src->sendEventWithArgs(CString("e"), args, 1), nullptr);
  args.findOrInsert("tag")->value.setFromText("two");
  ASSERT_EQ(tree.src->sendEventWithArgs(CString("e"), args, 1), nullptr);
  EXPECT_EQ(CallLog::take(), Log{});

  tree.loop.runPending();
  Log expected = {"a:e:one", "b:e:one", "a:e:two", "b:e:two"};
  if (b < a) expected = {"b:e:one", "a:e:one", "b:e:two", "a:e:two"};
  EXPECT_EQ(CallLog::take(), expected);

  // The bridge thread is the main thread: plain sends arrive at once.
  ASSERT_EQ(tree.src->sendEvent(CString("e")), nullptr);
  EXPECT_EQ(CallLog::take().size(), 2u);
  tree.loop.runPending();
  EXPECT_EQ(CallLog::take(), Log{});
}

TEST(CUIEventBridge, ErrorsOfDeliveredCallsArePrinted) {
  CUIEventBridgeTree tree;
  ConsoleCapture console;
  CEventListener* l = addListener(tree.root, "l", tree.ui);
  l->listenObject(CString("src"), CString("e"), CString("fail"));
  ASSERT_EQ(tree.src->sendEvent(CString("e"), 1), nullptr);
  tree.loop.runPending();
  EXPECT_EQ(CallLog::take(), Log{"l:fail"});
  const Log lines = console.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Refused.");
  // Passed on by the bridge's owner.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.ends_with(" // ui"); }));
}

TEST(CUIEventBridge, UnlinkingTheOwnerDropsPendingCallsAndLaterPosts) {
  CUIEventBridgeTree tree;
  CEventListener* l = addListener(tree.root, "l", tree.ui);
  l->listenObject(CString("src"), CString("e"), CString("hit"));
  ASSERT_EQ(tree.src->sendEvent(CString("e"), 1), nullptr);

  // Unregistered but alive: pending calls are freed, new posts dropped.
  pthread_t thread{};
  CObjectEventBridge* bridge = nullptr;
  ASSERT_EQ(l->findBridgeOwner(&thread, &bridge), tree.ui);
  static_cast<CUIEventBridge*>(bridge)->unregister();
  ASSERT_EQ(tree.src->sendEvent(CString("e"), 1), nullptr);
  tree.loop.runPending();
  EXPECT_EQ(CallLog::take(), Log{});

  // Released with calls scheduled: their deliveries find nothing (the
  // address sanitizer would see a delivery reach the freed bridge).
  CObject* other = tree.root.add("other", nullptr, "ui:ui-event-bridge");
  CEventListener* m = addListener(tree.root, "m", other);
  m->listenObject(CString("src"), CString("e"), CString("hit"));
  ASSERT_EQ(tree.src->sendEvent(CString("e"), 1), nullptr);
  ASSERT_EQ(tree.src->sendEvent(CString("e"), 1), nullptr);
  other->release();
  tree.loop.runPending();
  EXPECT_EQ(CallLog::take(), Log{});
}

// Worker threads send to a listener below the main thread's bridge: every
// call runs on the main thread when the loop runs, each thread's calls in
// the order it sent them.
TEST(CUIEventBridgeThreads, PostsFromWorkerThreadsRunOnTheMainLoopInOrder) {
  CUIEventBridgeTree tree;
  constexpr int kThreads = 4, kSends = 100;
  CEventListener* l = addListener(tree.root, "l", tree.ui);
  std::vector<CObject*> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.push_back(tree.root.add(("s" + std::to_string(t)).c_str()));
    l->listenObject(senders.back()->getFullName(), CString("e"), CString("hit"));
  }
  bool offMain = false;
  const pthread_t testThread = pthread_self();
  l->action = [&](CAttrMap&) -> CError* {
    offMain = offMain || !pthread_equal(pthread_self(), testThread) || !tree.loop.loop().isMainThread();
    return nullptr;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kSends; ++i) {
        CAttrMap args;
        args.findOrInsert("tag")->value.setFromText((std::to_string(t) + "/" + std::to_string(i)).c_str());
        if (CError* e = senders[t]->sendEventWithArgs(CString("e"), args)) {
          delete e;
          ADD_FAILURE() << "send failed";
        }
      }
    });
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(CallLog::take(), Log{});

  tree.loop.runPending();
  EXPECT_FALSE(offMain);
  std::map<int, int> next;
  const Log calls = CallLog::take();
  ASSERT_EQ(calls.size(), size_t(kThreads * kSends));
  for (const std::string& call : calls) {
    // "l:e:<thread>/<i>"
    const size_t slash = call.find('/');
    const int t = std::stoi(call.substr(4, slash - 4));
    EXPECT_EQ(std::stoi(call.substr(slash + 1)), next[t]++) << call;
  }
}

// A paint pass leaves its workers idle; the editor's bridge going away ends
// them (the kernel lists a joined thread a moment longer, so it is polled
// with a deadline).
TEST(CUIEventBridgeThreads, ReleasingTheBridgeEndsTheIdleWorkers) {
  struct TidJob : CWorkerThread {
    explicit TidJob(std::atomic<pid_t>& tid) : tid(tid) {}
    [[nodiscard]] CError* run() override {
      tid = gettid();
      return nullptr;
    }
    std::atomic<pid_t>& tid;
  };
  auto listed = [](pid_t tid) { return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0; };
  std::atomic<pid_t> tid{0};
  {
    CUIEventBridgeTree tree;
    {
      CWorkerThreadPool pool;
      ASSERT_EQ(pool.submit(new TidJob(tid)), nullptr);
      for (CPersistentThread* worker : pool.workers) worker->startJob();
      ASSERT_EQ(pool.waitAll(true), nullptr);
    }
    ASSERT_NE(tid.load(), 0);
    EXPECT_TRUE(listed(tid)); // idle, not ended
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (listed(tid) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(listed(tid));
}

} // namespace
} // namespace zel
