// Update timers and their groups: the intervals from "fps" and "interval"
// (clamped, the overflowing one included), the firing order, groups made
// and released with their timers, timers leaving during a tick, and a
// failing listener that must not starve the timers after it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Core/CTimerQueued.h"
#include "Support/HeadlessEditor.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"

namespace zel {
namespace {

// Listens to one timer's "tick": logs the timer's name, then runs `action`.
class TickListener : public CObject {
public:
  static CObject* create() { return createObject<TickListener>(); }
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_EVENT_HANDLER_ARGS(table, "on-tick", TickListener, onTick);
  }
  [[nodiscard]] CError* onTick(CAttrMap& args) {
    const std::string sender = test::text(args.find(CString("sender"))->value.getString());
    log->push_back(sender.substr(sender.rfind('.') + 1));
    if (action) return action(sender);
    return nullptr;
  }
  std::vector<std::string>* log = nullptr;
  std::function<CError*(const std::string&)> action;

protected:
  ~TickListener() override = default;
};

const CCreatorRecord kListenerCreators[] = {
    {"test:tick-listener", &TickListener::create, &TickListener::registerHandlers},
    {"", nullptr, nullptr},
};

class CUpdateTimerTest : public testing::Test {
protected:
  CUpdateTimerTest() { test::registerOnce(kListenerCreators); }

  // A timer as data makes it: its attributes pending at init.
  CUpdateTimer* timer(const char* name, const char* attr, const char* value, const char* order = nullptr) {
    CAttrMap pending;
    pending.findOrInsert(CString(attr))->value.setFromText(value);
    if (order) pending.findOrInsert(CString("order-asc"))->value.setFromText(order);
    CUpdateTimer* t = nullptr;
    EXPECT_EQ(test::takeAllLines(ui()->createChild(&t, CString("ui:update-timer"), CString(name), false, &pending)), "");
    return t;
  }
  // Logs the timer's ticks.
  TickListener* listen(CUpdateTimer* t) {
    CObject* l = nullptr;
    EXPECT_EQ(test::takeAllLines(ui()->addChild(&l, CString("test:tick-listener"), CString("listener"), 0)), "");
    auto* listener = static_cast<TickListener*>(l);
    listener->log = &fired;
    listener->listenObject(t->getFullName(), CString("tick"), CString("on-tick"));
    return listener;
  }
  CUpdateTimerGroup* group(int32_t ms) { return editor.shared()->findTimerGroup(ms); }
  std::string tick(int32_t ms) { return test::takeAllLines(group(ms)->runEvent(CString("system-timer-tick"))); }
  CObject* ui() { return editor.root()->findObject(CString("ui")); }

  test::HeadlessEditor editor;
  std::vector<std::string> fired;
};

TEST_F(CUpdateTimerTest, IntervalsFromFpsAndInterval) {
  struct Case {
    const char* attr;
    const char* value;
    int32_t ms;
  } cases[] = {
      {"fps", "60", 17},       {"fps", "30", 33},          {"fps", "1000", 1},         {"fps", "5000", 1},
      {"fps", "0", 1000000},   {"fps", "text", 1000000},   {"fps", "-3", 1000000},     {"interval", "0.033", 33},
      {"interval", "0", 1},    {"interval", "-2", 1},      {"interval", "0.0015", 2},  {"interval", "0.25", 250},
      {"interval", "1e12", 1000000}, // x 1000 would overflow the milliseconds
      {"interval", "nan", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
    CUpdateTimer* t = timer("t", c.attr, c.value);
    EXPECT_EQ(t->getInterval(), c.ms);
    ASSERT_NE(group(c.ms), nullptr);
    t->release();
    EXPECT_EQ(group(c.ms), nullptr);
  }
}

// A program makes a timer with its rate in the creation's attribute map,
// which is applied before the timer's init: it joins its group all the same.
TEST_F(CUpdateTimerTest, RateFromTheCreationsAttributes) {
  CAttrMap attributes;
  attributes.findOrInsert(CString("interval"))->value.setDouble(0.2);
  CUpdateTimer* t = nullptr;
  ASSERT_EQ(test::takeAllLines(ui()->createChild(&t, CString("ui:update-timer"), CString("t"), false, nullptr, &attributes)), "");
  EXPECT_EQ(t->getInterval(), 200);
  ASSERT_NE(group(200), nullptr);
  EXPECT_EQ(group(200)->getMemberCount(), 1);
  EXPECT_EQ(t->getGroup(), group(200));
  ASSERT_EQ(test::takeAllLines(t->setInterval(50)), "");
  EXPECT_EQ(t->getGroup(), group(50));

  // The tree may release the group first (a timer below the shared data,
  // made before its group): the timer then leaves no group, and its rests
  // and wakes reach none.
  group(50)->release();
  EXPECT_EQ(group(50), nullptr);
  EXPECT_EQ(t->getGroup(), nullptr);
  t->setResting(true);
  t->setResting(false);
  t->release();
}

TEST_F(CUpdateTimerTest, GroupsShareOneSystemTimerPerInterval) {
  CUpdateTimer* a = timer("a", "fps", "30");
  CUpdateTimer* b = timer("b", "interval", "0.033");
  CUpdateTimerGroup* g = group(33);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->getMemberCount(), 2);
  EXPECT_EQ(g->getParent(), editor.shared());
  EXPECT_EQ(test::text(g->getShortName()), "group-timer");
  auto* system = dynamic_cast<CTimerQueued*>(g->findChild(CString("system-timer")));
  ASSERT_NE(system, nullptr);
  EXPECT_DOUBLE_EQ(system->getInterval(), 0.033);
  EXPECT_TRUE(system->isInstalled());

  // The same interval again: the timer keeps its place.
  timer("c", "fps", "30");
  ASSERT_EQ(test::takeAllLines(a->setAttribute(CString("interval"), CString("0.033"), 1)), "");
  EXPECT_EQ(g->getMembers()[2], a);

  // Moving to another interval; the old group goes with its last member.
  ASSERT_EQ(test::takeAllLines(b->setAttribute(CString("fps"), CString("25"), 1)), "");
  EXPECT_EQ(b->getInterval(), 40);
  EXPECT_EQ(group(40)->getMemberCount(), 1);
  b->release();
  EXPECT_EQ(group(40), nullptr);
  EXPECT_EQ(editor.shared()->findChild(CString("group-timer#")), g);

  // A group made anew has a new system timer.
  CUpdateTimer* d = timer("d", "interval", "0.04");
  ASSERT_NE(group(40), nullptr);
  EXPECT_NE(group(40)->findChild(CString("system-timer")), nullptr);
  EXPECT_NE(group(40), g);
  d->release();
}

TEST_F(CUpdateTimerTest, FiringOrder) {
  struct Case {
    std::vector<const char*> orders; // of timers t0, t1, ... in joining order
    std::vector<std::string> fired;
  } cases[] = {
      {{"2", "0", "1"}, {"t1", "t2", "t0"}},
      {{"1", "1", "1"}, {"t0", "t1", "t2"}},
      {{"0", "5", "0", "-1"}, {"t3", "t0", "t2", "t1"}},
  };
  for (const Case& c : cases) {
    std::vector<CObject*> objects;
    for (size_t i = 0; i < c.orders.size(); ++i) {
      CUpdateTimer* t = timer(("t" + std::to_string(i)).c_str(), "fps", "50", c.orders[i]);
      objects.push_back(t);
      objects.push_back(listen(t));
    }
    fired.clear();
    EXPECT_EQ(tick(20), "");
    EXPECT_EQ(fired, c.fired);
    for (CObject* o : objects) o->release();
  }
}

TEST_F(CUpdateTimerTest, ChangesDuringATick) {
  CUpdateTimer* a = timer("a", "fps", "50", "0");
  CUpdateTimer* b = timer("b", "fps", "50", "1");
  CUpdateTimer* c = timer("c", "fps", "50", "2");
  listen(c);
  listen(b);
  TickListener* first = listen(a);
  // a unlinks b and adds a timer: b misses this tick, the new one waits for the next.
  first->action = [&](const std::string&) {
    b->release();
    listen(timer("late", "fps", "50", "3"));
    first->action = nullptr;
    return nullptr;
  };
  EXPECT_EQ(tick(20), "");
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "c"}));
  fired.clear();
  EXPECT_EQ(tick(20), "");
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "c", "late"}));
}

TEST_F(CUpdateTimerTest, AFailingListenerDoesNotStarveTheOthers) {
  CUpdateTimer* a = timer("a", "fps", "50", "0");
  CUpdateTimer* b = timer("b", "fps", "50", "1");
  CUpdateTimer* c = timer("c", "fps", "50", "2");
  auto fail = [](const std::string& who) {
    return ZEL_ERROR(nullptr, CString(who.c_str()), "@zelstr_TickListener_onTick_Fail Tick failed.");
  };
  listen(a)->action = fail;
  listen(b);
  listen(c)->action = fail;
  const std::string lines = tick(20);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Tick failed.");
  EXPECT_NE(lines.find("ui.a"), std::string::npos) << lines; // the first error
  EXPECT_EQ(lines.find("ui.c"), std::string::npos) << lines;
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CUpdateTimerTest, TheLastTimerLeavingDuringItsGroupsTick) {
  CUpdateTimer* a = timer("a", "fps", "50");
  listen(a)->action = [&](const std::string&) {
    a->release();
    return nullptr;
  };
  CUpdateTimerGroup* g = group(20);
  EXPECT_EQ(test::takeAllLines(g->runEvent(CString("system-timer-tick"))), "");
  EXPECT_EQ(group(20), nullptr);
  EXPECT_EQ(editor.shared()->findChild(CString("group-timer")), nullptr);
}

} // namespace
} // namespace zel

namespace zel {
namespace {

TEST_F(CUpdateTimerTest, TheSystemTimerDrivesTheGroupOnTheMainLoop) {
  using namespace std::chrono_literals;
  listen(timer("a", "fps", "50"));
  editor.loop().advance(19ms);
  EXPECT_TRUE(fired.empty());
  editor.loop().advance(1ms);
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
  editor.loop().advance(40ms);
  EXPECT_EQ(fired.size(), 3u);
}

// The group's last member leaves in a tick the main loop runs: the group,
// its system timer and what that raises go after the tick, and nothing
// ticks again.
TEST_F(CUpdateTimerTest, AGroupEndedInItsLoopTickGoesQuietly) {
  using namespace std::chrono_literals;
  CUpdateTimer* a = timer("a", "fps", "50");
  listen(a)->action = [&](const std::string&) -> CError* {
    a->release();
    return nullptr;
  };
  editor.loop().advance(20ms);
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
  EXPECT_EQ(group(20), nullptr);
  EXPECT_EQ(editor.shared()->findChild(CString("group-timer")), nullptr);
  editor.loop().advance(100ms);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_FALSE(editor.loop().loop().nextDue());
}

// A resting timer keeps its place but does not fire; while every member of
// its group rests, nothing of the group is due on the main loop; woken when
// its frame is due, it fires in the next pass, in its old place.
TEST_F(CUpdateTimerTest, RestingTimersLeaveTheMainLoopIdle) {
  using namespace std::chrono_literals;
  CUpdateTimer* a = timer("a", "fps", "50");
  CUpdateTimer* b = timer("b", "fps", "50", "1");
  listen(a);
  listen(b);
  a->setResting(true);
  EXPECT_EQ(tick(20), "");
  EXPECT_EQ(fired, std::vector<std::string>{"b"});
  b->setResting(true);
  EXPECT_FALSE(editor.loop().loop().nextDue()) << "nothing due while all rest";
  editor.loop().advance(100ms);
  EXPECT_EQ(fired.size(), 1u);
  a->setResting(false);
  b->setResting(false);
  EXPECT_TRUE(a->wokeWhenDue() && b->wokeWhenDue());
  fired.clear();
  editor.loop().advance(0ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  fired.clear();
  editor.loop().advance(19ms);
  EXPECT_TRUE(fired.empty()) << "then at the group's rate";
  editor.loop().advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
}

// When a woken timer fires: at once when an interval (less a quarter) has
// passed since its group's last tick in which a member fired and went on,
// else at that tick's next frame. A member that rested in its own tick
// makes no frame.
TEST_F(CUpdateTimerTest, AWokenTimerFiresAtOnceWhenItsFrameIsDue) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    bool restsInItsTick;
    CMainLoop::Duration wokenAfter;
    CMainLoop::Duration firesAfter; // from the wake
  };
  const Case cases[] = {
      {"an interval after a frame", false, 20ms, 0ms},
      {"within the slack of it", false, 16ms, 0ms},
      {"early", false, 5ms, 15ms},
      {"early after a tick that made no frame", true, 5ms, 0ms},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "t" + std::to_string(round++);
    CUpdateTimer* t = timer(name.c_str(), "fps", "50");
    TickListener* listener = listen(t);
    listener->action = [&](const std::string&) -> CError* {
      t->setResting(c.restsInItsTick);
      return nullptr;
    };
    editor.loop().advance(20ms);
    ASSERT_EQ(fired.size(), 1u);
    listener->action = nullptr;
    if (!c.restsInItsTick) t->setResting(true);
    EXPECT_FALSE(editor.loop().loop().nextDue());
    editor.loop().advance(c.wokenAfter);
    fired.clear();
    t->setResting(false);
    EXPECT_EQ(t->wokeWhenDue(), c.firesAfter == 0ms);
    if (c.firesAfter > 0ms) {
      editor.loop().advance(c.firesAfter - 1ms);
      EXPECT_TRUE(fired.empty());
      editor.loop().advance(1ms);
    } else {
      editor.loop().advance(0ms);
    }
    EXPECT_EQ(fired.size(), 1u);
    t->setResting(true);
    listener->release();
    t->release();
    fired.clear();
  }
}

} // namespace
} // namespace zel
