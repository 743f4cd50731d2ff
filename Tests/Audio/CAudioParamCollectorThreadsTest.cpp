#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Support/AudioParamTree.h"

namespace zel {
namespace {

using test::AudioParamTree;

// Counts deliveries and the thread each came from; thread-safe.
class ThreadHostBridge : public CAudioExtParamHostBridge {
public:
  void onParamValueChanged(uint32_t index, double) override {
    std::lock_guard<std::mutex> lock(mutex);
    indexes.push_back(index);
    threads.push_back(std::this_thread::get_id());
    if (onNotify) onNotify(index);
  }
  std::mutex mutex;
  std::vector<uint32_t> indexes;
  std::vector<std::thread::id> threads;
  std::function<void(uint32_t)> onNotify;
};

// The audio thread holds delivery: its last release leaves the entries for
// the next release on another thread, or for an explicit delivery.
TEST(CAudioParamCollectorThreads, HeldThreadNeverDelivers) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  CAudioParam* a = c->getParam(CString("a"));
  ThreadHostBridge bridge;

  auto postFromHeldThread = [&](uint32_t index) {
    std::thread audio([&] {
      CAudioParamCollector::CNotifyHold hold;
      CAudioParamLockGuard guard(a, nullptr);
      c->postNotification(&bridge, index, 0.25);
    });
    audio.join();
  };

  postFromHeldThread(1);
  EXPECT_TRUE(bridge.indexes.empty());
  { CAudioParamLockGuard guard(a, nullptr); }
  EXPECT_EQ(bridge.indexes, (std::vector<uint32_t>{1}));
  EXPECT_EQ(bridge.threads.back(), std::this_thread::get_id());

  postFromHeldThread(2);
  c->enterNotifyScope(CAudioParamCollector::kRegistryLevel);
  c->deliverPendingNotifications(); // a scope is open: its end delivers
  EXPECT_EQ(bridge.indexes.size(), 1u);
  c->leaveNotifyScope(CAudioParamCollector::kRegistryLevel);
  EXPECT_EQ(bridge.indexes, (std::vector<uint32_t>{1, 2}));

  postFromHeldThread(3);
  c->deliverPendingNotifications();
  EXPECT_EQ(bridge.indexes, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(bridge.threads.back(), std::this_thread::get_id());
}

TEST(CAudioParamCollectorThreads, TheLastReleaseDelivers) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  CAudioParam* a = c->getParam(CString("a"));
  CAudioParam* b = c->getParam(CString("b"));
  ThreadHostBridge bridge;

  std::promise<void> bHolds, aReleased;
  std::thread::id bThread;
  std::thread other([&] {
    bThread = std::this_thread::get_id();
    CAudioParamLockGuard guard(b, nullptr);
    bHolds.set_value();
    aReleased.get_future().wait();
  });
  bHolds.get_future().wait();
  {
    CAudioParamLockGuard guard(a, nullptr);
    c->postNotification(&bridge, 7, 1.0);
  }
  {
    std::lock_guard<std::mutex> lock(bridge.mutex);
    EXPECT_TRUE(bridge.indexes.empty()) << "delivered while the other thread held its guard";
  }
  aReleased.set_value();
  other.join();
  ASSERT_EQ(bridge.indexes, std::vector<uint32_t>{7});
  EXPECT_EQ(bridge.threads[0], bThread);
}

// Writers on several threads post under their guards; a listener writes
// again during delivery. Every entry is delivered exactly once, the
// listener's follow-ups in a later pass, and nothing is left pending.
TEST(CAudioParamCollectorThreads, EveryEntryIsDeliveredOnce) {
  AudioParamTree tree;
  CAudioParamCollector* c = tree.collector();
  constexpr int kThreads = 4, kPosts = 200; // unique indexes below 1000
  std::vector<CAudioParam*> params;
  for (int t = 0; t < kThreads; ++t) params.push_back(c->getParam(CString::fromInt(t)));
  ThreadHostBridge bridge;
  // Entries below 1000 get one follow-up, posted from inside delivery.
  bridge.onNotify = [&](uint32_t index) {
    if (index >= 1000) return;
    CAudioParamLockGuard guard(params[0], nullptr);
    c->postNotification(&bridge, index + 1000, 0.0);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        CAudioParamLockGuard guard(params[t], nullptr);
        CAudioParamLockGuard nested(params[(t + 1) % kThreads], &guard);
        c->postNotification(&bridge, uint32_t(t * kPosts + i), 0.0);
      }
    });
  for (std::thread& t : threads) t.join();
  // Anything still pending goes out with the next guard's release.
  { CAudioParamLockGuard guard(params[0], nullptr); }
  std::lock_guard<std::mutex> lock(bridge.mutex);
  EXPECT_EQ(bridge.indexes.size(), size_t(2 * kThreads * kPosts));
  std::vector<int> seen(2000);
  for (uint32_t index : bridge.indexes) ++seen[index];
  for (int i = 0; i < kThreads * kPosts; ++i) {
    EXPECT_EQ(seen[i], 1) << i;
    EXPECT_EQ(seen[i + 1000], 1) << i;
  }
}

} // namespace
} // namespace zel
