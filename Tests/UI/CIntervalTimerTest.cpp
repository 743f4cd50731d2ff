// Interval timers: ticking on the window's "render" once the interval has
// passed (every frame at 0), at most once a frame, and a view without a
// window logged.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CIntervalTimer.h"

namespace zel {
namespace {

using namespace std::chrono_literals;

class CIntervalTimerTest : public testing::Test {
protected:
  CIntervalTimer* make(CObject* parent, const char* interval) {
    CAttrMap pending;
    if (interval) pending.findOrInsert(CString("interval"))->value.setFromText(interval);
    CIntervalTimer* t = nullptr;
    EXPECT_EQ(test::takeAllLines(parent->createChild(&t, CString("ui:interval-timer"), CString("timer"), true, &pending)), "");
    return t;
  }
  test::HeadlessEditor editor;
};

// Counts "tick" of the timers it listens to.
class TickCounter : public CObject {
public:
  static CObject* create() { return createObject<TickCounter>(); }
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER(table, "count", TickCounter, count);
  }
  [[nodiscard]] CError* count() {
    ++ticks;
    return nullptr;
  }
  int ticks = 0;

protected:
  ~TickCounter() override = default;
};

const CCreatorRecord kCounterCreators[] = {
    {"test:tick-counter", &TickCounter::create, &TickCounter::registerHandlers},
    {"", nullptr, nullptr},
};

TEST_F(CIntervalTimerTest, TicksOnTheWindowsFramesOnceTheIntervalPassed) {
  test::registerOnce(kCounterCreators);
  test::EditorView* root = editor.addView("main", nullptr);
  CWindowRenderer* window = editor.addWindow(root);
  test::EditorView* panel = editor.addView("panel", root);
  struct Case {
    const char* interval;
    std::vector<std::pair<std::chrono::milliseconds, bool>> frames; // time since the last frame, ticks
  } cases[] = {
      {"0.5", {{100ms, false}, {399ms, false}, {1ms, true}, {100ms, false}, {400ms, true}, {2000ms, true}}},
      {nullptr, {{0ms, true}, {0ms, true}, {16ms, true}}}, // no interval: every frame
      {"0", {{16ms, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval ? c.interval : "none");
    CIntervalTimer* timer = make(panel, c.interval);
    CObject* counterObject = nullptr;
    ASSERT_EQ(test::takeAllLines(editor.root()->addChild(&counterObject, CString("test:tick-counter"), CString("counter"), 0)), "");
    auto* counter = static_cast<TickCounter*>(counterObject);
    counter->listenObject(timer->getFullName(), CString("tick"), CString("count"));
    int expected = 0;
    for (auto [wait, ticks] : c.frames) {
      editor.loop().advance(wait);
      ASSERT_EQ(test::takeAllLines(window->sendEvent(CString("render"))), "");
      expected += ticks ? 1 : 0;
      EXPECT_EQ(counter->ticks, expected);
    }
    counter->release();
    timer->release();
  }
}

TEST_F(CIntervalTimerTest, WithoutAWindow) {
  test::EditorView* root = editor.addView("main", nullptr);
  test::ConsoleCapture console;
  CIntervalTimer* timer = make(root, "0.5");
  EXPECT_EQ(console.lines(), std::vector<std::string>{"No parent CView for the interval timer! // ui.main.timer"});
  // Without a view ancestor nothing is logged.
  make(editor.root()->findObject(CString("ui")), "0.5");
  EXPECT_EQ(console.lines().size(), 1u);
  EXPECT_DOUBLE_EQ(timer->getInterval(), 0.5);
}

} // namespace
} // namespace zel
