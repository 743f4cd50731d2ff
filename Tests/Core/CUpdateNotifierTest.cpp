#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "Core/COwnedUpdateListener.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CUpdateStripe.h"

namespace zel {
namespace {

// Records every update it receives in a log shared by the test; an optional
// action runs after the record.
class Recorder : public CUpdateListener {
public:
  struct Call {
    const Recorder* listener;
    const CUpdate* update;
    bool operator==(const Call&) const = default;
  };

  explicit Recorder(std::vector<Call>* log) : m_log(log) {}
  // Detach first: the derived part must not be reached once it starts to go.
  ~Recorder() override { attach(nullptr, 0); }

  void onUpdate(const CUpdate* update) override {
    if (m_log) m_log->push_back({this, update});
    if (action) action();
  }

  std::function<void()> action;

private:
  std::vector<Call>* m_log;
};

// Turns a key source into ten times itself.
class TimesTenNotifier : public CUpdateNotifier {
public:
  int64_t getKey(int64_t keySource) override { return keySource * 10; }
};

using Listeners = std::vector<std::unique_ptr<Recorder>>;

Listeners makeListeners(int n, std::vector<Recorder::Call>* log) {
  Listeners out;
  for (int i = 0; i < n; ++i) out.push_back(std::make_unique<Recorder>(log));
  return out;
}

std::vector<const Recorder*> byAddress(const Listeners& listeners) {
  std::vector<const Recorder*> out;
  for (const auto& l : listeners) out.push_back(l.get());
  std::sort(out.begin(), out.end(), std::less<>());
  return out;
}

std::vector<const Recorder*> calledListeners(const std::vector<Recorder::Call>& log) {
  std::vector<const Recorder*> out;
  for (const Recorder::Call& c : log) out.push_back(c.listener);
  return out;
}

TEST(CUpdateStripe, StripeOfAddressIsTheMixedHash) {
  struct Case {
    uint64_t address;
    uint32_t stripe;
  };
  for (const Case& c : {Case{0, 57}, Case{0x1000, 17}, Case{0x100000000, 59}, Case{0x7F0000001230, 30}})
    EXPECT_EQ(CUpdateStripe::indexOf(c.address), c.stripe) << std::hex << c.address;
  static_assert(CUpdateStripe::indexOf(0) == 57);
}

TEST(CUpdateNotifier, NotifyCallsTheKeysListenersInAddressOrder) {
  std::vector<Recorder::Call> log;
  CUpdateNotifier notifier;
  Listeners keyed = makeListeners(5, &log);
  for (auto& l : keyed) l->attach(&notifier, 7);
  Recorder other(&log);
  other.attach(&notifier, 8);

  CUpdate update{&notifier, 7};
  notifier.notify(&update);
  EXPECT_EQ(calledListeners(log), byAddress(keyed));
  for (const Recorder::Call& c : log) EXPECT_EQ(c.update, &update);

  // No listener of the key, and a null update while nobody uses key 0.
  log.clear();
  CUpdate none{nullptr, 9};
  notifier.notify(&none);
  notifier.notify(nullptr);
  EXPECT_TRUE(log.empty());

  // A null update reaches key 0.
  Recorder zero(&log);
  zero.attach(&notifier, 0);
  notifier.notify(nullptr);
  EXPECT_EQ(log, (std::vector<Recorder::Call>{{&zero, nullptr}}));
}

TEST(CUpdateNotifier, AttachMovesTheListener) {
  std::vector<Recorder::Call> log;
  TimesTenNotifier first;
  CUpdateNotifier second;
  Recorder listener(&log);

  listener.attach(&first, 3);
  EXPECT_EQ(listener.getNotifier(), &first);
  CUpdate at30{nullptr, 30};
  first.notify(&at30);
  EXPECT_EQ(log.size(), 1u);

  // Elsewhere: gone from the old notifier's set and key map.
  listener.attach(&second, 3);
  EXPECT_EQ(first.getKeyCount(), 0u);
  first.notify(&at30);
  EXPECT_EQ(log.size(), 1u);

  // Same notifier, another key: moved to the new key.
  listener.attach(&second, 4);
  EXPECT_EQ(second.getKeyCount(), 1u);
  CUpdate at3{nullptr, 3}, at4{nullptr, 4};
  second.notify(&at3);
  EXPECT_EQ(log.size(), 1u);
  second.notify(&at4);
  EXPECT_EQ(log.size(), 2u);

  listener.attach(nullptr, 0);
  EXPECT_EQ(listener.getNotifier(), nullptr);
  EXPECT_EQ(second.getKeyCount(), 0u);
}

TEST(CUpdateNotifier, ListenerDestroyedFirstLeavesItsKey) {
  std::vector<Recorder::Call> log;
  CUpdateNotifier notifier;
  auto a = std::make_unique<Recorder>(&log);
  auto b = std::make_unique<Recorder>(&log);
  auto lone = std::make_unique<Recorder>(&log);
  a->attach(&notifier, 1);
  b->attach(&notifier, 1);
  lone->attach(&notifier, 2);
  EXPECT_EQ(notifier.getKeyCount(), 2u);

  a.reset();
  CUpdate update{nullptr, 1};
  notifier.notify(&update);
  EXPECT_EQ(log, (std::vector<Recorder::Call>{{b.get(), &update}}));

  lone.reset();
  EXPECT_EQ(notifier.getKeyCount(), 1u);
}

TEST(CUpdateNotifier, NotifierDestroyedFirstLeavesListenersDetached) {
  std::vector<Recorder::Call> log;
  auto notifier = std::make_unique<CUpdateNotifier>();
  Listeners listeners = makeListeners(3, &log);
  for (int i = 0; i < 3; ++i) listeners[i]->attach(notifier.get(), i % 2);
  notifier.reset();
  for (auto& l : listeners) EXPECT_EQ(l->getNotifier(), nullptr);
  // Destroying and re-attaching them touches nothing of the notifier.
  CUpdateNotifier next;
  listeners[0]->attach(&next, 5);
  listeners.clear();
  EXPECT_EQ(next.getKeyCount(), 0u);
}

TEST(CUpdateNotifier, AttachToADeadNotifierStaysDetached) {
  std::vector<Recorder::Call> log;
  Recorder listener(&log);
  // Destroyed in storage that outlives it, so the address stays its own.
  alignas(CUpdateNotifier) unsigned char storage[sizeof(CUpdateNotifier)];
  CUpdateNotifier* dead = new (storage) CUpdateNotifier;
  dead->~CUpdateNotifier();
  listener.attach(dead, 1);
  EXPECT_EQ(listener.getNotifier(), dead); // recorded, never confirmed
  CUpdateNotifier live;
  listener.attach(&live, 1);
  EXPECT_EQ(live.getKeyCount(), 1u);
}

TEST(CUpdateNotifier, ListenersChangingTheKeyDuringTheWalk) {
  std::vector<Recorder::Call> log;
  CUpdateNotifier notifier;
  Listeners l = makeListeners(4, &log);
  std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return std::less<>()(a.get(), b.get()); });
  const std::vector<const Recorder*> order = byAddress(l);
  for (auto& r : l) r->attach(&notifier, 1);

  // The first destroys the one after it and leaves itself; the third adds a
  // newcomer, which is called when its address lies above the third's.
  auto newcomer = std::make_unique<Recorder>(&log);
  l[0]->action = [&] {
    l[1].reset();
    l[0]->attach(nullptr, 0);
  };
  l[2]->action = [&] { newcomer->attach(&notifier, 1); };

  CUpdate update{nullptr, 1};
  notifier.notify(&update);
  std::vector<const Recorder*> expected = {order[0], order[2], order[3]};
  if (newcomer.get() > order[2]) expected.push_back(newcomer.get());
  std::sort(expected.begin(), expected.end(), std::less<>());
  EXPECT_EQ(calledListeners(log), expected);

  // A listener removing every listener of the key, itself included, ends the
  // walk and the key.
  log.clear();
  l[3]->attach(&notifier, 2);
  l[2]->attach(&notifier, 2);
  l[2]->action = [&] {
    l[3]->attach(nullptr, 0);
    l[2]->attach(nullptr, 0);
  };
  CUpdate at2{nullptr, 2};
  notifier.notify(&at2);
  EXPECT_EQ(calledListeners(log), (std::vector<const Recorder*>{order[2]}));
  EXPECT_EQ(notifier.getKeyCount(), 1u); // key 1, with the newcomer
}

TEST(COwnedUpdateListener, ReachesItsOwner) {
  struct Owner {
    int updates = 0;
  } owner;
  class Listener : public COwnedUpdateListener<Owner> {
  public:
    using COwnedUpdateListener::COwnedUpdateListener;
    void onUpdate(const CUpdate*) override { ++getOwner()->updates; }
  };
  CUpdateNotifier notifier;
  Listener listener(&owner);
  listener.attach(&notifier, 4);
  CUpdate update{nullptr, 4};
  notifier.notify(&update);
  EXPECT_EQ(owner.updates, 1);
}

// Either side destroyed first, on two threads at once: no access to freed
// memory (the sanitizer builds report one) and no deadlock.
TEST(CUpdateNotifierThreads, TeardownInEitherOrderAcrossThreads) {
  constexpr int kRounds = 300, kListeners = 4;
  for (int round = 0; round < kRounds; ++round) {
    auto notifier = std::make_unique<CUpdateNotifier>();
    Listeners listeners = makeListeners(kListeners, nullptr);
    for (int i = 0; i < kListeners; ++i) listeners[i]->attach(notifier.get(), i % 2);
    std::barrier start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      if (round % 2) notifier.reset();
      else listeners.clear();
    });
    start.arrive_and_wait();
    if (round % 2) listeners.clear();
    else notifier.reset();
    other.join();
  }
}

// Listeners come and go on one thread while another keeps notifying: each
// detaches first in its destructor, so no call reaches a listener being
// destroyed.
TEST(CUpdateNotifierThreads, ListenersComeAndGoWhileNotifying) {
  // Counts the calls that arrive after its detach returned.
  struct Watched : Recorder {
    Watched(std::atomic<int>& late) : Recorder(nullptr), late(late) {}
    ~Watched() override {
      attach(nullptr, 0);
      detached.store(true);
    }
    void onUpdate(const CUpdate* update) override {
      if (detached.load()) ++late;
      Recorder::onUpdate(update);
    }
    std::atomic<int>& late;
    std::atomic<bool> detached{false};
  };
  CUpdateNotifier notifier;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0}, late{0};
  std::thread notifying([&] {
    CUpdate update{nullptr, 1};
    while (!stop.load()) notifier.notify(&update);
  });
  // Runs until the notifying thread has reached some listeners, however
  // slowly it is scheduled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int i = 0; i < 2000 || (calls.load() < 100 && std::chrono::steady_clock::now() < deadline); ++i) {
    std::vector<std::unique_ptr<Watched>> listeners;
    for (int k = 0; k < 3; ++k) {
      auto& l = listeners.emplace_back(std::make_unique<Watched>(late));
      l->action = [&calls] { calls.fetch_add(1, std::memory_order_relaxed); };
      l->attach(&notifier, 1);
    }
    listeners[1]->attach(&notifier, 2);
  }
  stop.store(true);
  notifying.join();
  EXPECT_GE(calls.load(), 100);
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(notifier.getKeyCount(), 0u);
}

} // namespace
} // namespace zel
