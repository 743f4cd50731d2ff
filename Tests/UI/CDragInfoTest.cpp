// The drag helper and the input-device state on an open headless window:
// step limits and clamps, fine steps, program moves that are no steps,
// cursor hiding and tablet mode, a missing settings object, the pointer in
// window and view pixels, and the program's pointer moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/CHeadlessWindow.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/KnobWindow.h"
#include "UI/CDragInfo.h"
#include "UI/CGlobalSettings.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::takeAllLines;

class CDragInfoTest : public test::KnobWindowTest {
protected:
  void SetUp() override {
    KnobWindowTest::SetUp();
    if (HasFatalFailure()) return;
    settings = editor.find<CGlobalSettings>("ui.global-settings");
    ASSERT_NE(settings, nullptr);
  }

  // The pointer at window pixels (x, y) (ratio 1), as an input event leaves it.
  void pointer(double x, double y) { hid().mouse = {x, 100 + y}; }

  CGlobalSettings* settings = nullptr;
};

TEST_F(CDragInfoTest, StepLimitsAndClamps) {
  CDragInfo drag;
  pointer(30, 30);
  ASSERT_EQ(takeAllLines(drag.beginDrag(knob, nullptr, false, false, false)), "");
  drag.setAxisLimits(0, 100);
  CDragTrackedValue& v = *drag.trackedValues.front();
  v.positionX = v.rawSumX = 90;
  const struct {
    double move, step, position, raw;
  } steps[] = {{15, 10, 100, 105}, {5, 0, 100, 110}, {-5, 0, 100, 105}, {-10, -10, 90, 95}};
  double x = 30;
  for (const auto& s : steps) {
    x += s.move;
    pointer(x, 30);
    drag.updateDrag(false, false);
    EXPECT_EQ(v.stepX, s.step) << s.move;
    EXPECT_EQ(v.positionX, s.position) << s.move;
    EXPECT_EQ(v.rawSumX, s.raw) << s.move;
  }

  drag.setLimitsFromRects({0, 0, 200, 100}, {50, 20, 40, 30});
  EXPECT_FALSE(drag.stepLimitMode);
  EXPECT_EQ(drag.minX, -90);
  EXPECT_EQ(drag.minY, -50);
  EXPECT_EQ(drag.maxX, 150);
  EXPECT_EQ(drag.maxY, 80);
  pointer(x + 100, 30 + 100);
  drag.updateDrag(false, false);
  EXPECT_EQ(v.positionX, 150);
  EXPECT_EQ(v.positionY, 80);

  // A clamp at the value: above 0 it is a maximum.
  drag.setLimitAtValue();
  EXPECT_TRUE(drag.hasMaxX);
  EXPECT_FALSE(drag.hasMinX);
  EXPECT_EQ(drag.maxX, 150);
}

TEST_F(CDragInfoTest, FineStepsAndTheHandlerList) {
  settings->shiftKeyPrecision = 0.1;
  CDragInfo drag, other;
  drag.endDrag(); // never begun: nothing
  pointer(30, 30);
  EXPECT_EQ(test::takeMessage(drag.beginDrag(knob, nullptr, false, false, false)), "");
  EXPECT_EQ(test::takeMessage(other.beginDrag(knob, &drag, true, false, false)), "");
  EXPECT_EQ(other.startPoint.x, drag.startPoint.x);
  EXPECT_EQ(hid().handlers.size(), 2u);
  pointer(50, 30);
  drag.updateDrag(true, false);
  EXPECT_NEAR(drag.trackedValues.front()->positionX, 2.0, 1e-12);
  EXPECT_NEAR(drag.getDistanceFromStart(), 20.0, 1e-12);
  drag.endDrag();
  ASSERT_EQ(hid().handlers.size(), 1u);
  EXPECT_EQ(hid().handlers.front(), &other);
  EXPECT_EQ(drag.trackedValues.size(), 1u);
}

TEST_F(CDragInfoTest, ProgramMovesAreNoSteps) {
  CDragInfo drag;
  pointer(30, 30);
  EXPECT_EQ(test::takeMessage(drag.beginDrag(knob, nullptr, false, true, true)), "");
  pointer(60, 30);
  drag.updateDrag(false, false);
  EXPECT_EQ(drag.trackedValues.front()->positionX, 30);
  EXPECT_EQ(editor.windows().cursorLog(), std::vector<bool>{true});
  // Back to the start point: the move is taken as the new reference.
  drag.restoreCursor();
  ASSERT_FALSE(editor.windows().warps().empty());
  EXPECT_EQ(editor.windows().warps().back().x, 30);
  EXPECT_EQ(editor.windows().warps().back().y, 130);
  drag.updateDrag(false, false);
  EXPECT_EQ(drag.trackedValues.front()->stepX, 0);
  EXPECT_EQ(drag.trackedValues.front()->positionX, 30);
  const size_t warps = editor.windows().warps().size();
  drag.endDrag();
  EXPECT_EQ(editor.windows().warps().size(), warps + 1);
  EXPECT_EQ(editor.windows().cursorLog(), (std::vector<bool>{true, false}));
}

TEST_F(CDragInfoTest, TabletModeNeverHidesOrWarps) {
  settings->tabletMode = true;
  CDragInfo drag;
  pointer(30, 30);
  EXPECT_EQ(test::takeMessage(drag.beginDrag(knob, nullptr, false, true, true)), "");
  pointer(60, 30);
  drag.updateDrag(false, false);
  drag.restoreCursor();
  drag.centerCursorInRect({0, 0, 40, 40});
  editor.windows().setPointer({5, 500});
  drag.wrapAroundCursor();
  drag.endDrag();
  EXPECT_TRUE(editor.windows().warps().empty());
  EXPECT_TRUE(editor.windows().cursorLog().empty());
}

TEST_F(CDragInfoTest, WithoutGlobalSettings) {
  settings->release();
  test::ConsoleCapture console;
  CDragInfo drag;
  pointer(30, 30);
  EXPECT_EQ(test::takeMessage(drag.beginDrag(knob, nullptr, false, true, false)), "");
  pointer(40, 30);
  drag.updateDrag(true, false);
  pointer(50, 30);
  drag.updateDrag(true, false);
  EXPECT_EQ(drag.trackedValues.front()->positionX, 20);
  EXPECT_EQ(editor.windows().cursorLog(), std::vector<bool>{true}); // no tablet mode: hidden
  drag.endDrag();
  const auto lines = console.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("No global settings") != std::string::npos; }),
            1);
}

TEST_F(CDragInfoTest, PointerInViewAndWindowPixels) {
  // Exactly representable: the window at x 0, the view's left edge at 0.
  knob->viewArea->totalRect = knob->viewArea->clipRect = {0, 10, 40, 40};
  const struct {
    double x;
    bool inside;
  } cases[] = {{-0.01, false}, {-0.009, true}, {40.009, true}, {40.01, false}};
  for (const auto& c : cases) {
    hid().mouse = {c.x, 120};
    CScreenPoint p;
    EXPECT_EQ(knob->getMousePos(p, true, true), c.inside) << c.x;
    EXPECT_EQ(p.x, c.x) << c.x;
  }
  // At a pixel ratio of 2, 100 pixels right of the origin are 50 points; a
  // running drag takes the move as its reference.
  root->viewArea->scale->pixelRatio = 2.0;
  root->viewArea->scale->invPixelRatio = 0.5;
  CDragInfo drag;
  EXPECT_EQ(test::takeMessage(drag.beginDrag(knob, nullptr, false, false, false)), "");
  knob->moveMouseCursor({100, 40});
  ASSERT_FALSE(editor.windows().warps().empty());
  EXPECT_EQ(editor.windows().warps().back().x, 50);
  EXPECT_EQ(editor.windows().warps().back().y, 120);
  EXPECT_EQ(hid().mouse.x, 50);
  EXPECT_EQ(drag.lastPoint.x, 100);
  drag.updateDrag(false, false);
  EXPECT_EQ(drag.trackedValues.front()->positionX, 0);
}

} // namespace
} // namespace zel
