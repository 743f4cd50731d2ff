#include "Platform/CMainLoop.h"

#include "Support/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using zel::CMainLoop;
using zel::test::ManualMainLoop;

namespace {

// An eventfd the loop writes while it lives.
struct WakeFd {
    CMainLoop& loop;
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    explicit WakeFd(CMainLoop& l) : loop(l) { loop.setWakeDescriptor(fd); }
    ~WakeFd()
    {
        loop.setWakeDescriptor(-1);
        ::close(fd);
    }
    // The counter, read and reset; 0 when nothing was written.
    uint64_t take() const
    {
        uint64_t count = 0;
        return ::read(fd, &count, sizeof count) == sizeof count ? count : 0;
    }
};

// Milliseconds since the manual loop was made.
long long ms(const ManualMainLoop& m)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m.elapsed()).count();
}

} // namespace

TEST(CMainLoop, PostsRunBeforeTimersAndLaterWorkWaitsForTheNextPass)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    std::vector<std::string> log;
    loop.addTimer(20ms, 0ms, [&] { log.push_back("t20@" + std::to_string(ms(m))); });
    loop.addTimer(10ms, 0ms, [&] {
        log.push_back("t10a@" + std::to_string(ms(m)));
        loop.post([&] { log.push_back("post-from-t10a@" + std::to_string(ms(m))); });
        loop.callAfter(0ms, [&] { log.push_back("deferred@" + std::to_string(ms(m))); });
    });
    loop.addTimer(10ms, 0ms, [&] { log.push_back("t10b@" + std::to_string(ms(m))); });
    loop.post([&] {
        log.push_back("p1");
        loop.post([&] { log.push_back("p3"); });
    });
    loop.post([&] { log.push_back("p2"); });

    m.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2", "p3"}));

    log.clear();
    m.advance(9ms);
    EXPECT_TRUE(log.empty());
    m.advance(15ms);
    EXPECT_EQ(log, (std::vector<std::string>{"t10a@10", "t10b@10", "post-from-t10a@10",
                                             "deferred@10", "t20@20"}));
    EXPECT_EQ(ms(m), 24);
    EXPECT_FALSE(loop.nextDue());
}

TEST(CMainLoop, RepeatingTimerKeepsItsPhaseUntilTheIntervalChanges)
{
    ManualMainLoop m;
    std::vector<long long> fired;
    CMainLoop::TimerId id = m.loop().addTimer(10ms, 10ms, [&] { fired.push_back(ms(m)); });

    m.advance(25ms);
    EXPECT_EQ(fired, (std::vector<long long>{10, 20}));
    m.advance(5ms);
    EXPECT_EQ(fired, (std::vector<long long>{10, 20, 30}));

    // A new interval restarts the phase from the moment it is set.
    m.advance(2ms);
    ASSERT_TRUE(m.loop().setTimerInterval(id, 7ms));
    fired.clear();
    m.advance(20ms);
    EXPECT_EQ(fired, (std::vector<long long>{39, 46}));

    // An outside driver that falls behind gets one tick, not a burst, and
    // the phase stays on the 7 ms grid.
    fired.clear();
    m.loop().runDue(m.loop().now() + 30ms);  // now 82: the ticks due at 60 to 81 are skipped
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(*m.loop().nextDue() - CMainLoop::TimePoint{}, CMainLoop::Duration(88ms));
}

TEST(CMainLoop, RemovingInsideCallbacksStopsTheTimerAtOnce)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    int selfCalls = 0, victimCalls = 0, oneShotCalls = 0;
    CMainLoop::TimerId self = 0, victim = 0, oneShot = 0;
    bool oneShotRemoveResult = true;

    self = loop.addTimer(10ms, 10ms, [&] {
        if (++selfCalls == 2) {
            EXPECT_TRUE(loop.removeTimer(self));
            // Due in this same pass, after self: taken out before its turn.
            EXPECT_TRUE(loop.removeTimer(victim));
        }
    });
    victim = loop.addTimer(20ms, 0ms, [&] { ++victimCalls; });
    oneShot = loop.addTimer(5ms, 0ms, [&] {
        ++oneShotCalls;
        oneShotRemoveResult = loop.removeTimer(oneShot);
    });

    m.advance(100ms);
    EXPECT_EQ(selfCalls, 2);
    EXPECT_EQ(victimCalls, 0);
    EXPECT_EQ(oneShotCalls, 1);
    EXPECT_FALSE(oneShotRemoveResult);  // a one-shot is gone once it fires
    EXPECT_FALSE(loop.removeTimer(self));
    EXPECT_FALSE(loop.setTimerInterval(self, 1ms));
    EXPECT_FALSE(loop.nextDue());
}

TEST(CMainLoop, RemovedTimersAndCancelledDeferredCallsNeverRun)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    int calls = 0;
    CMainLoop::TimerId repeating = loop.addTimer(10ms, 10ms, [&] { ++calls; });
    CMainLoop::TimerId deferred = loop.callAfter(5ms, [&] { ++calls; });
    EXPECT_NE(repeating, deferred);
    EXPECT_TRUE(loop.removeTimer(deferred));
    m.advance(10ms);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(loop.removeTimer(repeating));
    m.advance(100ms);
    EXPECT_EQ(calls, 1);
}

TEST(CMainLoop, TeardownDropsPendingPostsAndTimersUnrun)
{
    auto token = std::make_shared<int>(0);
    int calls = 0;
    {
        CMainLoop loop(CMainLoop::Mode::manual);
        loop.post([&calls, token] { ++calls; });
        loop.addTimer(1ms, 1ms, [&calls, token] { ++calls; });
        loop.callAfter(0ms, [&calls, token] { ++calls; });
        EXPECT_EQ(token.use_count(), 4);

        loop.shutdown();
        EXPECT_EQ(token.use_count(), 1);  // dropped callbacks are destroyed
        EXPECT_FALSE(loop.post([&calls, token] { ++calls; }));
        EXPECT_EQ(loop.addTimer(1ms, 0ms, [&calls, token] { ++calls; }), 0u);
        EXPECT_FALSE(loop.nextDue());
        loop.advance(1s);

        // The destructor alone drops pending work as well.
        CMainLoop other(CMainLoop::Mode::manual);
        other.post([&calls, token] { ++calls; });
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(CMainLoop, NextDueTellsAnOutsideDriverWhenToCall)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    EXPECT_FALSE(loop.nextDue());
    EXPECT_FALSE(loop.runDue(loop.now()));
    loop.addTimer(30ms, 0ms, [] {});
    EXPECT_EQ(*loop.nextDue(), CMainLoop::TimePoint{} + 30ms);
    loop.post([] {});
    EXPECT_EQ(*loop.nextDue(), loop.now());
    EXPECT_TRUE(loop.runDue(loop.now()));
    EXPECT_EQ(*loop.nextDue(), CMainLoop::TimePoint{} + 30ms);

    // A call that posts itself again gives the driver back after each pass.
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        loop.post(again);
    };
    loop.post(again);
    EXPECT_TRUE(loop.runDue(loop.now()));
    EXPECT_TRUE(loop.runDue(loop.now()));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(*loop.nextDue(), loop.now());
}

// An outside driver hears of work added from outside its passes; work the
// main thread adds inside a pass, or while the driver drives, it finds by
// nextDue() after the pass.
TEST(CMainLoopThreads, WakeDescriptorTellsOfWorkFromOutsideAPass)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    const WakeFd wake(loop);
    ASSERT_GE(wake.fd, 0);
    const CMainLoop::TimerId timer = loop.addTimer(1s, 1s, [] {});
    EXPECT_EQ(wake.take(), 1u);
    loop.setTimerInterval(timer, 2s);
    loop.post([&] { loop.post([] {}); loop.addTimer(10ms, 0ms, [] {}); });
    EXPECT_EQ(wake.take(), 2u);
    EXPECT_TRUE(loop.runDue(loop.now()));
    EXPECT_EQ(wake.take(), 0u) << "added inside a pass";
    loop.setDriving(true);
    loop.post([] {});
    EXPECT_EQ(wake.take(), 0u) << "added while the driver drives";
    loop.setDriving(false);
    std::thread([&] { loop.post([] {}); }).join();
    EXPECT_EQ(wake.take(), 1u) << "another thread";
}

// A signal raised any number of times, from any thread, runs its callback
// once in the next pass; a signal gone runs nothing.
TEST(CMainLoopThreads, SignalsRunOnceInTheNextPass)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    const WakeFd wake(loop);
    ASSERT_GE(wake.fd, 0);
    int runs = 0, otherRuns = 0;
    CMainLoop::CSignal signal([&] { ++runs; });
    auto other = std::make_unique<CMainLoop::CSignal>([&] { ++otherRuns; });
    EXPECT_FALSE(loop.nextDue());
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            signal.raise();
    }).join();
    EXPECT_EQ(wake.take(), 1u) << "one wake-up for a burst";
    EXPECT_EQ(*loop.nextDue(), loop.now());
    EXPECT_TRUE(loop.runDue(loop.now()));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(otherRuns, 0);
    EXPECT_FALSE(loop.nextDue());
    EXPECT_FALSE(loop.runDue(loop.now()));
    other->raise();
    other.reset();
    loop.runPending();
    EXPECT_EQ(otherRuns, 0);
    signal.raise();
    loop.runPending();
    EXPECT_EQ(runs, 2);
    // In two steps (marked under a caller's lock, woken after it): no
    // wake-up and nothing due until the wake, which a second mark does not
    // owe again.
    wake.take();
    CMainLoop* owed = nullptr;
    CMainLoop* again = &loop;
    std::thread([&] {
        owed = signal.mark();
        again = signal.mark();
    }).join();
    EXPECT_EQ(owed, &loop);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(wake.take(), 0u);
    EXPECT_FALSE(loop.nextDue());
    std::thread([&] { owed->wakeForSignal(); }).join();
    EXPECT_EQ(wake.take(), 1u);
    loop.runPending();
    EXPECT_EQ(runs, 3);
}

TEST(CMainLoop, InstalledLoopIsTheProcessWideOneUntilItGoes)
{
    CMainLoop* before = &CMainLoop::get();
    {
        ManualMainLoop m;
        EXPECT_EQ(&CMainLoop::get(), &m.loop());
        {
            CMainLoop inner(CMainLoop::Mode::manual);
            CMainLoop* previous = CMainLoop::install(&inner);
            EXPECT_EQ(previous, &m.loop());
        }
        // A destroyed loop uninstalls itself rather than dangling.
        EXPECT_NE(&CMainLoop::get(), &m.loop());
        CMainLoop::install(&m.loop());
    }
    EXPECT_EQ(&CMainLoop::get(), before);
    EXPECT_EQ(CMainLoop::get().mode(), CMainLoop::Mode::realTime);
}

// Suites whose names end in "Threads" are the threaded tests that
// scripts/test also runs under ThreadSanitizer.

TEST(CMainLoopThreads, MainThreadIsTheMakerThenTheAdopter)
{
    CMainLoop loop(CMainLoop::Mode::manual);
    EXPECT_TRUE(loop.isMainThread());
    std::thread([&] {
        EXPECT_FALSE(loop.isMainThread());
        loop.adoptCurrentThread();
        EXPECT_TRUE(loop.isMainThread());
    }).join();
    EXPECT_FALSE(loop.isMainThread());
}

TEST(CMainLoopThreads, PostsFromWorkersAllRunOnTheMainThreadInOrderPerThread)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    constexpr int kThreads = 4, kPosts = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain{0};
    std::atomic<int> ran{0};

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                loop.post([&, t, i] {
                    if (!loop.isMainThread())
                        ++offMain;
                    seen[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    // The main thread drains while the workers are still posting.
    while (ran.load() < kThreads * kPosts)
        m.runPending();
    for (std::thread& w : workers)
        w.join();
    m.runPending();

    EXPECT_EQ(offMain.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPosts)) << "thread " << t;
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(CMainLoopThreads, RemoveFromAnotherThreadWaitsForTheRunningCallback)
{
    ManualMainLoop m;
    CMainLoop& loop = m.loop();
    std::atomic<bool> started{false};
    std::mutex orderMutex;
    std::vector<std::string> order;
    int calls = 0;

    CMainLoop::TimerId id = loop.addTimer(10ms, 10ms, [&] {
        ++calls;
        started = true;
        // Stay inside the callback until the remover has taken the timer out.
        while (loop.nextDue())
            std::this_thread::yield();
        std::lock_guard lock(orderMutex);
        order.push_back("callback returned");
    });
    std::thread remover([&] {
        while (!started)
            std::this_thread::yield();
        EXPECT_TRUE(loop.removeTimer(id));
        std::lock_guard lock(orderMutex);
        order.push_back("remove returned");
    });
    m.advance(10ms);
    remover.join();
    m.advance(100ms);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"callback returned", "remove returned"}));
}

TEST(CMainLoopThreads, DriverThreadRunsPostsAndTimersAndStopsPromptly)
{
    CMainLoop loop(CMainLoop::Mode::realTime);
    ASSERT_TRUE(loop.startThread());
    EXPECT_FALSE(loop.startThread());
    EXPECT_FALSE(loop.isMainThread());

    std::promise<bool> posted;
    loop.post([&] { posted.set_value(loop.isMainThread()); });
    EXPECT_TRUE(posted.get_future().get());

    std::mutex mutex;
    std::condition_variable cv;
    int ticks = 0;
    CMainLoop::TimerId id = loop.addTimer(1ms, 1ms, [&] {
        std::lock_guard lock(mutex);
        ++ticks;
        cv.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ticks >= 3; });
    }
    EXPECT_TRUE(loop.removeTimer(id));
    int ticksAtRemove;
    {
        std::lock_guard lock(mutex);
        ticksAtRemove = ticks;
    }

    // A timer an hour away must not hold the driver: stopping joins at once.
    std::atomic<bool> farRan{false};
    loop.addTimer(1h, 0ms, [&] { farRan = true; });
    loop.stopThread();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ticks, ticksAtRemove);
    }

    // Work posted while no driver runs waits for the next one.
    std::promise<void> later;
    loop.post([&] { later.set_value(); });
    ASSERT_TRUE(loop.startThread());
    later.get_future().get();
    loop.shutdown();
    EXPECT_FALSE(farRan);
}

TEST(CMainLoopThreads, ManualModeHasNoDriverThread)
{
    CMainLoop loop(CMainLoop::Mode::manual);
    EXPECT_FALSE(loop.startThread());
    EXPECT_TRUE(loop.isMainThread());
}
