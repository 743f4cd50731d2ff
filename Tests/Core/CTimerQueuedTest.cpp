#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Core/CTimerQueued.h"
#include "Core/CEventRegistry.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using test::ManualMainLoop;
using test::RootObject;
using test::takeAllLines;
using test::takeMessage;

class CTimerQueuedTest : public testing::Test {
protected:
  CTimerQueued* addTimer(const char* name = "timer") {
    return static_cast<CTimerQueued*>(root.add(name, nullptr, "core:timer"));
  }
  // When the loop's next timer is due, counted from the loop's start; -1 for none.
  double nextDueSeconds() {
    auto due = clock.loop().nextDue();
    if (!due) return -1;
    return std::chrono::duration<double>(*due - CMainLoop::TimePoint{}).count();
  }

  ManualMainLoop clock;
  RootObject root;
};

TEST_F(CTimerQueuedTest, RatesAndIntervalsAreBounded) {
  struct Case {
    const char* attribute;
    const char* value;
    double interval;
  } cases[] = {
      {"fps", "30", 1.0 / 30},   {"fps", "5000", 0.001},    {"fps", "1000", 0.001},
      {"fps", "0.001", 1000.0},  {"fps", "0", 1000.0},      {"fps", "-2", 1000.0},
      {"fps", "fast", 1000.0},   {"interval", "0.5", 0.5},  {"interval", "0,25", 0.25},
      {"interval", "0", 0.001},  {"interval", "-1", 0.001}, {"interval", "2000", 2000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    CTimerQueued* timer = addTimer();
    ASSERT_EQ(takeAllLines(timer->setAttribute(CString(c.attribute), CString(c.value), 1)), "");
    EXPECT_DOUBLE_EQ(timer->getInterval(), c.interval);
    EXPECT_TRUE(timer->isInstalled());
    EXPECT_NEAR(nextDueSeconds(), c.interval, 1e-9); // first tick one interval from now
    timer->release();
    EXPECT_EQ(nextDueSeconds(), -1);
  }
}

TEST_F(CTimerQueuedTest, IntervalThatIsNotANumberIsRefused) {
  CTimerQueued* timer = addTimer();
  for (const char* value : {"soon", "", "true"}) {
    SCOPED_TRACE(value);
    CError* e = timer->setAttribute(CString("interval"), CString(value), 1);
    EXPECT_EQ(takeMessage(e), "Timer interval '" + std::string(value) + "' is not a number.");
  }
  EXPECT_EQ(timer->getInterval(), 0.0);
  EXPECT_FALSE(timer->isInstalled());

  // A running timer keeps its interval.
  ASSERT_EQ(timer->setAttribute(CString("interval"), CString("0.5"), 1), nullptr);
  EXPECT_NE(timer->setAttribute(CString("interval"), CString("x"), 1), nullptr);
  EXPECT_EQ(timer->getInterval(), 0.5);
  EXPECT_NEAR(nextDueSeconds(), 0.5, 1e-9);
}

TEST_F(CTimerQueuedTest, SameRateKeepsThePhaseAndANewRateRestartsIt) {
  CTimerQueued* timer = addTimer();
  ASSERT_EQ(timer->setAttribute(CString("fps"), CString("10"), 1), nullptr);
  clock.advance(40ms);
  ASSERT_EQ(timer->setAttribute(CString("fps"), CString("10"), 1), nullptr);
  ASSERT_EQ(timer->setAttribute(CString("interval"), CString("0.1"), 1), nullptr);
  EXPECT_NEAR(nextDueSeconds(), 0.1, 1e-9);

  ASSERT_EQ(timer->setAttribute(CString("fps"), CString("20"), 1), nullptr);
  EXPECT_NEAR(nextDueSeconds(), 0.04 + 0.05, 1e-9);
}

TEST_F(CTimerQueuedTest, WithoutARateOrWithHighPrecisionAloneThereIsNoTimer) {
  CTimerQueued* timer = addTimer();
  ASSERT_EQ(timer->setAttribute(CString("is-high-precision"), CString("true"), 1), nullptr);
  EXPECT_FALSE(timer->isInstalled());
  EXPECT_EQ(timer->getInterval(), 0.0);
  EXPECT_EQ(nextDueSeconds(), -1);
}

TEST_F(CTimerQueuedTest, RefusedTimerIsAnErrorAndStaysOff) {
  CTimerQueued* timer = addTimer();
  clock.loop().shutdown();
  const std::string lines = takeAllLines(timer->setAttribute(CString("fps"), CString("30"), 1));
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Timer creation error -1.");
  // Located at initTimer, setFps's interval change and the attribute stub, each with the object.
  size_t located = 0;
  for (size_t at = lines.find(" // timer\n"); at != std::string::npos; at = lines.find(" // timer\n", at + 1)) ++located;
  EXPECT_GE(located, 3u);
  EXPECT_FALSE(timer->isInstalled());
}

// A timer, and a listener of its "tick" below a bridge owner that keeps the
// posted calls until the test delivers them.
class CTimerQueuedTicks : public testing::Test {
protected:
  CTimerQueuedTicks() {
    test::registerEventFixtures();
    test::CallLog::take();
    listener->listenObject(CString("timer"), CString("tick"), CString("hit"));
  }

  ManualMainLoop clock;
  RootObject root{new CEventRegistry()};
  CTimerQueued* timer = static_cast<CTimerQueued*>(root.add("timer", nullptr, "core:timer"));
  test::CQueueBridgeOwner* bridge = test::addBridgeOwner(root, "main");
  test::CEventListener* listener = test::addListener(root, "l", bridge);
};

TEST_F(CTimerQueuedTicks, TicksReachListenersThroughTheirBridgeOnly) {
  ASSERT_EQ(timer->setAttribute(CString("fps"), CString("10"), 1), nullptr);
  clock.advance(99ms);
  EXPECT_EQ(bridge->pending(), 0u);
  clock.advance(1ms);
  // Posted, not called, although the listener lives on this thread.
  ASSERT_EQ(bridge->pending(), 1u);
  EXPECT_EQ(test::CallLog::take(), std::vector<std::string>{});
  EXPECT_EQ(bridge->pendingText(0, "sender"), "timer");
  clock.advance(250ms);
  EXPECT_EQ(bridge->pending(), 3u);
  EXPECT_EQ(bridge->deliver(), std::vector<std::string>{});
  EXPECT_EQ(test::CallLog::take(), (std::vector<std::string>{"l:tick", "l:tick", "l:tick"}));
}

TEST_F(CTimerQueuedTicks, FailedDeliveryIsLoggedAndTickingGoesOn) {
  test::ConsoleCapture capture;
  ASSERT_EQ(timer->setAttribute(CString("interval"), CString("0.5"), 1), nullptr);
  bridge->failNextPost();
  clock.advance(500ms);
  EXPECT_EQ(bridge->pending(), 0u);
  const auto lines = capture.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Bridge refused."), lines.end());
  clock.advance(500ms);
  EXPECT_EQ(bridge->pending(), 1u);
}

TEST_F(CTimerQueuedTicks, NoTickAfterRelease) {
  ASSERT_EQ(timer->setAttribute(CString("fps"), CString("100"), 1), nullptr);
  clock.advance(10ms);
  ASSERT_EQ(bridge->pending(), 1u);
  timer->release();
  clock.advance(1s);
  EXPECT_EQ(bridge->pending(), 1u);
  EXPECT_FALSE(clock.loop().nextDue());
}

} // namespace
} // namespace zel
