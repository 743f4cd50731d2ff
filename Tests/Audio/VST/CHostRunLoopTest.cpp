// The host's run loop drives the main loop while editors are open: one
// timer for the process, moved to another editor's run loop when its own
// editor closes, never unregistered inside its own tick; watched file
// descriptors move with it; and work posted from any thread runs on the
// host's GUI thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/VST/CHostRunLoop.h"
#include "Platform/CMainLoop.h"
#include "Support/AudioDataSet.h"
#include "Support/FakeHostView.h"
#include "Support/HeadlessEditor.h"
#include "Support/ManualMainLoop.h"
#include "Support/ProductWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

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

// The host index of the host-exposed parameter; -1 when there is none.
int32_t hostIndex(test::ProductWrapper& instance, const char* name) {
  const CArray<CAudioExtParam*>& params = instance.getExtParamList()->getParams();
  for (int32_t i = 0; i < params.count; ++i)
    if (params[i]->getExtName().equals(name)) return i;
  return -1;
}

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
  EXPECT_EQ(a->handlerCount(), 2u) << "the connection and the main loop's wake-ups";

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
  EXPECT_EQ(b->handlerCount(), 2u);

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
  EXPECT_EQ(a->handlerCount(), 1u);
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

// The product's editor on a scripted host run loop: the host's timer runs at
// the frame rate only while something is invalid or animating, at the rest
// interval otherwise; an audio-side value wakes it once, and its poll and
// render run in that wake-up when the frame is due.
TEST(CHostRunLoop, AnEditorAsksForFramesOnlyWhileItHasWork) {
  test::ProductSharedData shared;
  shared.folders().global();
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  auto* window = editor.find<CWindowRenderer>("ui.main-window.window-renderer");
  ASSERT_TRUE(window && window->nativeWindow);
  ASSERT_EQ(test::paintWholeWindow(window), nullptr);
  CHostRunLoop& host = CHostRunLoop::get();
  IPtr<FakeRunLoop> runLoop = owned(new FakeRunLoop());
  ASSERT_TRUE(host.addEditor(&kFirst, runLoop));

  // The host's loop: what can be read, then the timer after its interval
  // (the headless windows' exposes come with the window system's pass).
  std::vector<Linux::TimerInterval> asked;
  auto step = [&] {
    runLoop->runReadable();
    editor.loop().advance(std::chrono::milliseconds(host.interval()));
    runLoop->tick();
    editor.windows().pumpEvents(CMainLoop::Duration::zero());
    asked.push_back(host.interval());
  };
  // Steps until the editor rests: the interval of each.
  auto untilRest = [&] {
    asked.clear();
    for (int i = 0; i < 200 && (asked.size() < 2 || asked.back() < CHostRunLoop::kRestMs); ++i) step();
    return asked;
  };
  const Linux::TimerInterval frame = 40;

  ASSERT_EQ(untilRest().back(), CHostRunLoop::kRestMs) << "an idle editor rests";
  const uint32_t painted = window->paintCount;
  asked.clear();
  for (int i = 0; i < 10; ++i) step();
  for (Linux::TimerInterval ms : asked) EXPECT_GE(ms, CHostRunLoop::kRestMs) << testing::PrintToString(asked);
  EXPECT_EQ(window->paintCount, painted);

  // Invalid: frames until it is painted, then rest.
  CView* strip = editor.find<CView>("ui.main-window.header");
  ASSERT_TRUE(strip);
  strip->invalidate();
  runLoop->runReadable();
  EXPECT_LE(host.interval(), frame) << "the repaint wakes the host at once";
  std::vector<Linux::TimerInterval> busy = untilRest();
  EXPECT_EQ(window->paintCount, painted + 1);
  EXPECT_LE(busy.size(), 8u);
  busy.pop_back();
  for (Linux::TimerInterval ms : busy) EXPECT_LE(ms, frame);

  // Animating: frames for as long as it runs.
  ASSERT_EQ(strip->setAttrInt(CString("is-gradient-animated"), 1, 1), nullptr);
  asked.clear();
  for (int i = 0; i < 30; ++i) step();
  for (Linux::TimerInterval ms : asked) EXPECT_LE(ms, frame);
  EXPECT_GT(window->paintCount, painted + 10);
  ASSERT_EQ(strip->setAttrInt(CString("is-gradient-animated"), 0, 1), nullptr);
  EXPECT_EQ(untilRest().back(), CHostRunLoop::kRestMs);

  // "XOFreq" automated on the audio side: its knob and readout follow, one
  // frame a value, and the editor rests again.
  test::ProductWrapper* instance = editor.instance();
  ASSERT_TRUE(instance);
  const int32_t xoFreq = hostIndex(*instance, "XOFreq");
  ASSERT_GE(xoFreq, 0);
  const uint32_t beforeAutomation = window->paintCount;
  for (int i = 0; i < 3; ++i) {
    instance->addEvent(0, xoFreq, 0.25 + 0.25 * i);
    instance->processBlock(nullptr, nullptr, 64);
    EXPECT_EQ(runLoop->runReadable(), 1) << "the update wakes the host";
    // The frame is due: the poll and the knob's render ran in that wake-up,
    // and the window system's pass paints it, with no tick between.
    editor.windows().pumpEvents(CMainLoop::Duration::zero());
    EXPECT_EQ(window->paintCount, beforeAutomation + uint32_t(i) + 1);
    EXPECT_EQ(untilRest().back(), CHostRunLoop::kRestMs);
  }
  EXPECT_EQ(window->paintCount, beforeAutomation + 3);
  EXPECT_EQ(runLoop->unregisteredInOwnTick, 0);
  host.removeEditor(&kFirst);
}

// Audio-side values sent from the audio thread while the host's GUI thread
// runs its loop: each burst wakes the resting poll through the signal, and
// the editor comes back to rest once the values stop.
TEST(HostRunLoopThreads, AudioSideValuesWakeTheHostWhileItRuns) {
  test::ProductSharedData shared;
  shared.folders().global();
  test::HeadlessEditor editor("UserInterface.xml", shared.root());
  ASSERT_EQ(editor.loadError, "");
  CHostRunLoop& host = CHostRunLoop::get();
  IPtr<FakeRunLoop> runLoop = owned(new FakeRunLoop());
  ASSERT_TRUE(host.addEditor(&kFirst, runLoop));
  test::ProductWrapper* instance = editor.instance();
  ASSERT_TRUE(instance);
  const int32_t xoFreq = hostIndex(*instance, "XOFreq");
  ASSERT_GE(xoFreq, 0);
  auto step = [&] {
    runLoop->runReadable();
    editor.loop().advance(std::chrono::milliseconds(host.interval()));
    runLoop->tick();
  };
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
      for (int block = 0; block < 50; ++block) {
        instance->addEvent(0, xoFreq, double(block % 7) / 7.0);
        instance->processBlock(nullptr, nullptr, 64);
      }
      done = true;
    });
    while (!done) step();
    audio.join();
    for (int i = 0; i < 200 && host.interval() < CHostRunLoop::kRestMs; ++i) step();
    EXPECT_EQ(host.interval(), CHostRunLoop::kRestMs);
  }
  host.removeEditor(&kFirst);
}

// A worker's post wakes the host through the main loop's descriptor and
// runs on the host's GUI thread, which adopted the loop when its editor
// opened.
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
    EXPECT_EQ(runLoop->runReadable(), 1);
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
