// The host's run loop drives the main loop while editors are open: one
// timer for the process, moved to another editor's run loop when its own
// editor closes, never unregistered inside its own tick; watched file
// descriptors move with it; and work posted from any thread runs on the
// host's GUI thread.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Audio/VST/CHostRunLoop.h"
#include "Platform/CMainLoop.h"
#include "Support/FakeHostView.h"
#include "Support/ManualMainLoop.h"

namespace zel {
namespace {

using namespace Steinberg;
using test::FakeRunLoop;

// A descriptor handler as a window system's connection would register.
class CountingHandler : public FObject, public Linux::IEventHandler {
public:
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {}
  OBJ_METHODS(CountingHandler, FObject)
  DEFINE_INTERFACES
    DEF_INTERFACE(Linux::IEventHandler)
  END_DEFINE_INTERFACES(FObject)
  REFCOUNT_METHODS(FObject)
};

// Editors by address.
const char kFirst = 1, kSecond = 2, kThird = 3;

TEST(CHostRunLoop, OneTimerMovedWhenItsEditorCloses) {
  test::ManualMainLoop loop;
  CHostRunLoop& host = CHostRunLoop::get();
  IPtr<FakeRunLoop> a = owned(new FakeRunLoop()), b = owned(new FakeRunLoop());
  IPtr<CountingHandler> connection = owned(new CountingHandler());
  // A frame due throughout keeps the timer at one rate.
  CMainLoop::get().addTimer(std::chrono::milliseconds(CHostRunLoop::kTickMs),
                            std::chrono::milliseconds(CHostRunLoop::kTickMs), [] {});

  EXPECT_FALSE(host.addEditor(&kFirst, nullptr));
  a->refuseTimers(true);
  EXPECT_FALSE(host.addEditor(&kFirst, a));
  a->refuseTimers(false);
  EXPECT_EQ(host.editorCount(), 0u);

  ASSERT_TRUE(host.addEditor(&kFirst, a));
  ASSERT_TRUE(host.addEditor(&kSecond, b));
  host.watch(connection, 7);
  EXPECT_EQ(host.carrier(), a.get());
  EXPECT_EQ(a->timerCount() + b->timerCount(), 1u) << "one registration per process";
  EXPECT_EQ(a->handlerCount(), 1u);

  // Posts run from the tick.
  int ran = 0;
  CMainLoop::get().post([&] { ++ran; });
  EXPECT_EQ(a->tick(), 1);
  EXPECT_EQ(ran, 1);

  // The carrier's editor closes: the timer and the descriptor move.
  host.removeEditor(&kFirst);
  EXPECT_EQ(host.carrier(), b.get());
  EXPECT_EQ(a->timerCount(), 0u);
  EXPECT_EQ(a->handlerCount(), 0u);
  EXPECT_EQ(b->timerCount(), 1u);
  EXPECT_EQ(b->handlerCount(), 1u);

  // Closed from inside the tick: the new run loop carries the timer at
  // once, the old registration goes at the new one's first tick.
  ASSERT_TRUE(host.addEditor(&kThird, a));
  CMainLoop::get().post([&] { host.removeEditor(&kSecond); });
  EXPECT_EQ(b->tick(), 1);
  EXPECT_EQ(host.carrier(), a.get());
  EXPECT_EQ(a->timerCount(), 1u);
  EXPECT_EQ(b->timerCount(), 1u) << "retired";
  EXPECT_EQ(b->tick(), 1);
  ran = 0;
  CMainLoop::get().post([&] { ++ran; });
  EXPECT_EQ(b->tick(), 1);
  EXPECT_EQ(ran, 0) << "a retired timer runs nothing";
  EXPECT_EQ(a->tick(), 1);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(b->timerCount(), 0u);
  EXPECT_EQ(b->unregisteredInOwnTick, 0);

  // The last editor closes inside the tick: unregistered at the next call
  // from outside it (the view's end closes it again).
  host.unwatch(connection);
  EXPECT_EQ(a->handlerCount(), 0u);
  CMainLoop::get().post([&] { host.removeEditor(&kThird); });
  a->tick();
  EXPECT_EQ(host.carrier(), nullptr);
  EXPECT_EQ(host.editorCount(), 0u);
  EXPECT_EQ(a->timerCount(), 1u);
  host.removeEditor(&kThird);
  EXPECT_EQ(a->timerCount(), 0u);
  EXPECT_EQ(a->unregisteredInOwnTick, 0);
}

// The host's timer runs at the rate of what is due: the frame rate only
// while a frame timer runs, a UI timer's own interval, the rest interval
// when nothing is due. A registration replaced inside its own tick goes at
// the next tick, never inside its own.
TEST(CHostRunLoop, IntervalFollowsWhatIsDue) {
  using namespace std::chrono_literals;
  test::ManualMainLoop loop;
  CHostRunLoop& host = CHostRunLoop::get();
  IPtr<FakeRunLoop> runLoop = owned(new FakeRunLoop());
  ASSERT_TRUE(host.addEditor(&kFirst, runLoop));
  EXPECT_EQ(runLoop->lastInterval, CHostRunLoop::kTickMs) << "the first frame";

  runLoop->tick();
  EXPECT_EQ(runLoop->lastInterval, CHostRunLoop::kRestMs) << "nothing due";
  EXPECT_EQ(runLoop->timerCount(), 2u) << "the old one retired in its tick";
  runLoop->tick();
  EXPECT_EQ(runLoop->timerCount(), 1u);

  struct Step {
    const char* what;
    CMainLoop::Duration repeat;
    Linux::TimerInterval expected;
  };
  const Step steps[] = {
      {"frame timer", 10ms, CHostRunLoop::kTickMs},
      {"a UI timer", 300ms, 300},
      {"a slow UI timer", 5s, CHostRunLoop::kRestMs},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const CMainLoop::TimerId id = CMainLoop::get().addTimer(step.repeat, step.repeat, [] {});
    runLoop->tick();
    runLoop->tick();
    EXPECT_EQ(host.interval(), step.expected);
    EXPECT_EQ(runLoop->lastInterval, step.expected);
    EXPECT_EQ(runLoop->timerCount(), 1u);
    // Its ticks keep the registration.
    const int32_t registrations = runLoop->registrations;
    for (int i = 0; i < 5; ++i) {
      loop.advance(std::chrono::milliseconds(step.expected));
      runLoop->tick();
    }
    EXPECT_EQ(runLoop->registrations, registrations);
    CMainLoop::get().removeTimer(id);
    runLoop->tick();
    runLoop->tick();
    EXPECT_EQ(host.interval(), CHostRunLoop::kRestMs);
    EXPECT_EQ(runLoop->timerCount(), 1u);
  }
  EXPECT_EQ(runLoop->unregisteredInOwnTick, 0);

  host.removeEditor(&kFirst);
  EXPECT_EQ(runLoop->timerCount(), 0u);
}

// A worker's post runs on the host's GUI thread, which adopted the loop
// when its editor opened.
TEST(HostRunLoopThreads, WorkersPostRunsOnTheHostThread) {
  CMainLoop realTime(CMainLoop::Mode::realTime);
  CMainLoop* previous = CMainLoop::install(&realTime);
  IPtr<FakeRunLoop> runLoop = owned(new FakeRunLoop());
  std::promise<void> opened, posted;
  std::thread::id ranOn;
  std::thread::id hostId;
  std::thread host([&] {
    hostId = std::this_thread::get_id();
    ASSERT_TRUE(CHostRunLoop::get().addEditor(&kFirst, runLoop));
    opened.set_value();
    posted.get_future().wait();
    runLoop->tick();
    CHostRunLoop::get().removeEditor(&kFirst);
  });
  std::thread worker([&] {
    opened.get_future().wait();
    EXPECT_FALSE(CMainLoop::get().isMainThread());
    EXPECT_TRUE(CMainLoop::get().post([&] { ranOn = std::this_thread::get_id(); }));
    posted.set_value();
  });
  worker.join();
  host.join();
  EXPECT_EQ(ranOn, hostId);
  EXPECT_EQ(runLoop->timerCount(), 0u);
  CMainLoop::install(previous);
}

} // namespace
} // namespace zel
