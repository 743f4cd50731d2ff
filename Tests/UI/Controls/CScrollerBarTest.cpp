// The scroller bar on the parameter controls' bed: the offset and ratio
// rules in every mode and under random sequences, the minimum thumb, the
// parent's "shown", paging and stepping on the manual clock, drags with
// their limits, the wheel, snapshots, and input that is not finite.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Core/AttrArgs.h"
#include "Support/ObjectTree.h"
#include "Support/ParamControlFixture.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CScrollerBar.h"

namespace zel {
namespace {

using test::takeAllLines;
using namespace std::chrono_literals;

// A scrollable view "list" with its scroller "scroller-v" and the vertical
// bar "bar", laid out 20 x length pixels at the window's origin.
struct SScrollerRig : test::ParamControlFixture {
  explicit SScrollerRig(const std::string& barAttributes = "", double length = 200) {
    EXPECT_EQ(load(R"(<ui:view name="list" is-scrollable="true">
  <ui:view name="scroller-v" scrolled-view="^">
    <ui:view-state name="shown-state" state-name="shown" state-attrs="mark" mark="1"/>
    <ui:scroller-bar name="bar" is-vertical="true" scroll-step-size="0.1" scroll-frame-size="0.9"
        scroll-hold-time="0.2" scroll-fast-fps="8" scroll-screens-per-second="4" scroll-timer=".scroll-timer" )" +
                   barAttributes + R"(>
      <ui:update-timer name="scroll-timer" fps="50"/>
    </ui:scroller-bar>
  </ui:view>
</ui:view>)"),
              "");
    list = find<CView>("main.control.list");
    scroller = find<CView>("main.control.list.scroller-v");
    bar = find<CScrollerBar>("main.control.list.scroller-v.bar");
    if (!bar) return;
    const CViewAreaRect r{0, 0, 20, length};
    EXPECT_EQ(takeAllLines(bar->handleViewAreaUpdate(r, r)), "");
  }
  std::string run(const char* event, std::initializer_list<std::pair<const char*, double>> args = {}) {
    CAttrMap map;
    for (const auto& [k, v] : args) map.findOrInsert(CString(k))->value.setDouble(v);
    return takeAllLines(bar->runEvent(CString(event), map));
  }
  // The thumb covers the true window and the window lies in [0, 1].
  void expectInvariants() const {
    const double eps = 1e-9;
    EXPECT_GE(bar->offset, -eps);
    EXPECT_LE(bar->offset, 1.0 - bar->ratio + eps);
    EXPECT_GT(bar->ratio, 0.0);
    EXPECT_LE(bar->ratio, 1.0 + eps);
    EXPECT_GE(bar->thumbLength, bar->ratio - eps);
    EXPECT_LE(bar->thumbPosition, bar->offset + eps);
    EXPECT_GE(bar->thumbPosition + bar->thumbLength, bar->offset + bar->ratio - eps);
  }
  void tick(std::chrono::milliseconds d) {
    editor.loop().advance(d);
    EXPECT_EQ(run("scroll-timer"), "");
  }

  CView* list = nullptr;
  CView* scroller = nullptr;
  CScrollerBar* bar = nullptr;
};

TEST(CScrollerBar, OffsetAndRatioByMode) {
  // From offset 0.4, ratio 0.5 on a 200-pixel bar (minimum thumb 0.2).
  struct SCase {
    const char* name;
    double ratio;
    int32_t mode;
    double offset, ratioAfter, thumbPosition, thumbLength;
  } const cases[] = {
      {"mode 0 keeps the centre", 0.3, 0, 0.5, 0.3, 0.5, 0.3},
      {"mode 1 keeps the end", 0.3, 1, 0.6, 0.3, 0.6, 0.3},
      {"mode -1 keeps the start", 0.3, -1, 0.4, 0.3, 0.4, 0.3},
      {"mode 1 cannot grow past the start", 1.0, 1, 0.0, 0.9, 0.0, 0.9},
      {"mode -1 cannot grow past the end", 0.8, -1, 0.4, 0.6, 0.4, 0.6},
      {"below the minimum thumb: centred thumb", 0.1, 0, 0.6, 0.1, 0.55, 0.2},
      {"above 1 is 1", 3.0, 0, 0.0, 1.0, 0.0, 1.0},
      {"below the view's minimum is raised", 0.0, -1, 0.4, 0.0001, 0.4, 0.2},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SScrollerRig rig;
    ASSERT_NE(rig.bar, nullptr);
    ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.5, 0, false)), "");
    ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.4, false, true)), "");
    rig.bar->thumbPosition = 0.4;
    ASSERT_EQ(takeAllLines(rig.bar->setRatio(k.ratio, k.mode, false)), "");
    EXPECT_NEAR(rig.bar->offset, k.offset, 1e-9);
    EXPECT_NEAR(rig.bar->ratio, k.ratioAfter, 1e-9);
    EXPECT_NEAR(rig.bar->thumbPosition, k.thumbPosition, 1e-9);
    EXPECT_NEAR(rig.bar->thumbLength, k.thumbLength, 1e-9);
    // Offsets are kept inside [0, 1 - ratio].
    ASSERT_EQ(takeAllLines(rig.bar->setOffset(-1.0, false, true)), "");
    EXPECT_EQ(rig.bar->offset, 0.0);
    ASSERT_EQ(takeAllLines(rig.bar->setOffset(5.0, false, true)), "");
    EXPECT_NEAR(rig.bar->offset, 1.0 - rig.bar->ratio, 1e-12);
  }
}

TEST(CScrollerBar, RandomSequencesKeepTheInvariants) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    SScrollerRig rig;
    ASSERT_NE(rig.bar, nullptr);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-0.2, 1.2);
    std::uniform_int_distribution<int32_t> choice(-1, 2);
    for (int i = 0; i < 300; ++i) {
      const int32_t c = choice(random);
      SCOPED_TRACE("step " + std::to_string(i) + " op " + std::to_string(c) + " from offset " +
                   std::to_string(rig.bar->offset) + " ratio " + std::to_string(rig.bar->ratio) + " thumb " +
                   std::to_string(rig.bar->thumbPosition) + " + " + std::to_string(rig.bar->thumbLength));
      if (c == 2) ASSERT_EQ(takeAllLines(rig.bar->setOffset(value(random), false, true)), "");
      else ASSERT_EQ(takeAllLines(rig.bar->setRatio(value(random) * 0.6, c, false)), "");
      rig.expectInvariants();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(CScrollerBar, ShownAndTheMinimumThumb) {
  SScrollerRig rig;
  ASSERT_NE(rig.bar, nullptr);
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.5, 0, false)), "");
  EXPECT_TRUE(rig.scroller->isStateActive(CString("shown")));
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(1.0, 0, false)), "");
  EXPECT_FALSE(rig.scroller->isStateActive(CString("shown")));
  EXPECT_EQ(rig.bar->offset, 0.0);
  EXPECT_EQ(rig.bar->thumbLength, 1.0);
  // A bar shorter than 40 units: the thumb covers it whenever the ratio is below 1.
  SScrollerRig shortRig("", 30);
  ASSERT_NE(shortRig.bar, nullptr);
  ASSERT_EQ(takeAllLines(shortRig.bar->setRatio(0.3, 0, false)), "");
  EXPECT_EQ(shortRig.bar->thumbLength, 1.0);
  EXPECT_EQ(shortRig.bar->thumbPosition, 0.0);
}

// Notified values go to the scrolled view; values that are not finite
// change nothing.
TEST(CScrollerBar, WritesTheViewAndIgnoresNaN) {
  SScrollerRig rig;
  ASSERT_NE(rig.bar, nullptr);
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.25, 0, true)), "");
  ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.5, true, true)), "");
  EXPECT_DOUBLE_EQ(rig.list->getAttrDouble("ratio-y"), 0.25);
  EXPECT_DOUBLE_EQ(rig.list->getAttrDouble("offset-y"), 0.5);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ASSERT_EQ(takeAllLines(rig.bar->setOffset(nan, true, true)), "");
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(inf, 0, true)), "");
  ASSERT_EQ(rig.run("mouse-wheel", {{"delta", nan}}), "");
  EXPECT_EQ(rig.bar->offset, 0.5);
  EXPECT_EQ(rig.bar->ratio, 0.25);
  EXPECT_DOUBLE_EQ(rig.list->getAttrDouble("offset-y"), 0.5);
}

// A press on the track pages 0.9 of the window at once, then every 0.125 s
// after 0.2 s until the window covers the pointer.
TEST(CScrollerBar, PagingHoldsAndRepeats) {
  SScrollerRig rig;
  ASSERT_NE(rig.bar, nullptr);
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.1, 0, false)), "");
  ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.0, false, true)), "");
  ASSERT_EQ(rig.run("mouse-press", {{"x", 10}, {"y", 150}}), "");
  EXPECT_TRUE(rig.bar->scrolling);
  EXPECT_NEAR(rig.bar->offset, 0.09, 1e-9);
  rig.tick(100ms);
  EXPECT_NEAR(rig.bar->offset, 0.09, 1e-9);
  rig.tick(110ms);
  EXPECT_NEAR(rig.bar->offset, 0.18, 1e-9);
  rig.tick(100ms);
  EXPECT_NEAR(rig.bar->offset, 0.18, 1e-9);
  rig.tick(30ms);
  EXPECT_NEAR(rig.bar->offset, 0.27, 1e-9);
  for (int i = 0; i < 20; ++i) rig.tick(130ms);
  // 0.72 .. 0.82 covers the pointer at 0.75.
  EXPECT_NEAR(rig.bar->offset, 0.72, 1e-9);
  // A move before the thumb re-aims the paging backwards.
  ASSERT_EQ(rig.run("mouse-move", {{"x", 10}, {"y", 20}}), "");
  rig.tick(130ms);
  EXPECT_NEAR(rig.bar->offset, 0.63, 1e-9);
  ASSERT_EQ(rig.run("mouse-release", {{"x", 10}, {"y", 20}}), "");
  EXPECT_FALSE(rig.bar->scrolling);
  // A right press on the track does not page.
  ASSERT_EQ(rig.run("mouse-press-r", {{"x", 10}, {"y", 5}}), "");
  EXPECT_FALSE(rig.bar->scrolling);
}

TEST(CScrollerBar, ArrowsStep) {
  struct SCase {
    const char* name;
    const char* attributes;
    bool withDelta;
    double delta;
    double first;
  } const cases[] = {
      {"down", "", true, 1.0, 0.51},
      {"up", "", true, -1.0, 0.49},
      {"no delta: up", "", false, 0.0, 0.49},
      {"step size 0: nothing", "0", true, 1.0, 0.5},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SScrollerRig rig;
    ASSERT_NE(rig.bar, nullptr);
    if (*k.attributes) test::setText(rig.bar, "scroll-step-size", "0");
    ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.1, 0, false)), "");
    ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.5, false, true)), "");
    ASSERT_EQ(k.withDelta ? rig.run("scroll-start", {{"delta", k.delta}}) : rig.run("scroll-start"), "");
    EXPECT_NEAR(rig.bar->offset, k.first, 1e-9);
    EXPECT_FALSE(std::isnan(rig.bar->offset));
    rig.tick(250ms);
    ASSERT_EQ(rig.run("scroll-stop"), "");
    rig.tick(250ms);
    EXPECT_FALSE(rig.bar->scrolling);
  }
}

TEST(CScrollerBar, DragsWithinTheirLimits) {
  SScrollerRig rig;
  ASSERT_NE(rig.bar, nullptr);
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.5, 0, false)), "");
  ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.0, false, true)), "");
  rig.move(10, 10);
  ASSERT_EQ(rig.run("mouse-press", {{"x", 10}, {"y", 10}}), "");
  EXPECT_EQ(rig.bar->draggedPart, 0);
  EXPECT_FALSE(rig.bar->scrolling);
  rig.move(10, 30);
  ASSERT_EQ(rig.run("mouse-move", {{"x", 10}, {"y", 30}}), "");
  EXPECT_NEAR(rig.bar->offset, 0.1, 1e-9);
  EXPECT_NEAR(rig.list->getAttrDouble("offset-y"), 0.1, 1e-9);
  // The wheel waits while dragging.
  ASSERT_EQ(rig.run("mouse-wheel", {{"delta", 1}}), "");
  EXPECT_NEAR(rig.bar->offset, 0.1, 1e-9);
  rig.move(10, 900);
  ASSERT_EQ(rig.run("mouse-move", {{"x", 10}, {"y", 900}}), "");
  EXPECT_NEAR(rig.bar->offset, 0.5, 1e-9);
  ASSERT_EQ(rig.run("mouse-release", {{"x", 10}, {"y", 900}}), "");
  EXPECT_EQ(rig.bar->draggedPart, -1);
}

// A release away from the bar arrives as a cancel of the press: the drag
// ends there, so the pointer's later moves drag nothing and the bar follows
// its view again.
TEST(CScrollerBar, CancelledPressEndsTheDrag) {
  for (const char* button : {"", "-r"}) {
    SCOPED_TRACE(*button ? "right" : "left");
    SScrollerRig rig;
    ASSERT_NE(rig.bar, nullptr);
    ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.5, 0, false)), "");
    ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.0, false, true)), "");
    rig.move(10, 10);
    ASSERT_EQ(rig.run((std::string("mouse-press") + button).c_str(), {{"x", 10}, {"y", 10}}), "");
    ASSERT_EQ(rig.bar->draggedPart, 0);
    rig.move(10, 30);
    ASSERT_EQ(rig.run("mouse-move", {{"x", 10}, {"y", 30}}), "");
    ASSERT_NEAR(rig.bar->offset, 0.1, 1e-9);
    ASSERT_EQ(rig.run((std::string("mouse-cancel") + button).c_str()), "");
    EXPECT_EQ(rig.bar->draggedPart, -1);
    EXPECT_FALSE(rig.bar->drag.dragging);
    EXPECT_FALSE(rig.bar->pressed);
    rig.move(10, 60);
    ASSERT_EQ(rig.run("mouse-move", {{"x", 10}, {"y", 60}}), "");
    EXPECT_NEAR(rig.bar->offset, 0.1, 1e-9);
  }
}

TEST(CScrollerBar, WheelMovesHalfTheVisiblePart) {
  SScrollerRig rig;
  ASSERT_NE(rig.bar, nullptr);
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.1, 0, false)), "");
  ASSERT_EQ(takeAllLines(rig.bar->setOffset(0.5, false, true)), "");
  rig.list->viewArea->totalRect.height = 1000;
  rig.list->viewArea->clipRect.height = 100;
  ASSERT_EQ(rig.run("mouse-wheel", {{"delta", -1}}), "");
  EXPECT_NEAR(rig.bar->offset, 0.55, 1e-9);
  ASSERT_EQ(rig.run("mouse-wheel", {{"delta", 1}}), "");
  EXPECT_NEAR(rig.bar->offset, 0.5, 1e-9);
}

TEST(CScrollerBar, SnapshotsAndRatioChanges) {
  SScrollerRig rig("is-snapshots-enabled=\"true\" is-resizeable=\"true\"");
  ASSERT_NE(rig.bar, nullptr);
  ASSERT_EQ(rig.run("switch-snapshot"), "");
  EXPECT_EQ(rig.bar->snapshotIndex, 1);
  EXPECT_DOUBLE_EQ(rig.list->getAttrDouble("offset-y"), 0.0);
  EXPECT_DOUBLE_EQ(rig.list->getAttrDouble("ratio-y"), 1.0);
  ASSERT_EQ(rig.run("switch-snapshot"), "");
  EXPECT_EQ(rig.bar->snapshotIndex, 0);
  // A resizeable bar changes its ratio by "change-ratio-by"; NaN does nothing.
  ASSERT_EQ(takeAllLines(rig.bar->setRatio(0.5, 0, false)), "");
  ASSERT_EQ(rig.run("change-ratio-by", {{"delta", -0.2}}), "");
  EXPECT_NEAR(rig.bar->ratio, 0.3, 1e-9);
  ASSERT_EQ(rig.run("change-ratio-by", {{"delta", std::numeric_limits<double>::quiet_NaN()}}), "");
  EXPECT_NEAR(rig.bar->ratio, 0.3, 1e-9);
  // Without snapshots nothing switches.
  SScrollerRig plain;
  ASSERT_NE(plain.bar, nullptr);
  ASSERT_EQ(plain.run("switch-snapshot"), "");
  EXPECT_EQ(plain.bar->snapshotIndex, 0);
  ASSERT_EQ(plain.run("change-ratio-by", {{"delta", -0.2}}), "");
  EXPECT_EQ(plain.bar->ratio, 1.0);
}

TEST(CScrollerBar, TextViewsFindTheBar) {
  SScrollerRig rig;
  ASSERT_NE(rig.bar, nullptr);
  EXPECT_EQ(rig.list->findObject(CString(".scroller-v.bar")), rig.bar);
}

} // namespace
} // namespace zel
