// The window drag frame: the window follows the pointer once per move,
// only while a drag of a draggable window runs; a release or a cancel ends
// the drag with one "constrain-window"; a program warp is no step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CClassTable.h"
#include "Platform/CNativeWindow.h"
#include "Support/AppDataFolders.h"
#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CWinDrag.h"

namespace zel {
namespace {

using test::takeAllLines;

// A window stand-in that records its moves (the setter of "y" moves to
// both) and constraints.
class DragWindow : public CObject {
public:
  static CObject* create() { return createObject<DragWindow>(); }
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_ATTR_HANDLER(table, "x", DragWindow, attrX);
    ZEL_ATTR_HANDLER(table, "y", DragWindow, attrY);
    ZEL_EVENT_HANDLER(table, "constrain-window", DragWindow, onConstrainWindow);
  }
  [[nodiscard]] CError* attrX(CAttrValue&) {
    calls.push_back("x alone");
    return nullptr;
  }
  [[nodiscard]] CError* attrY(CAttrValue&) {
    calls.push_back("move " + std::to_string(int(getAttrDouble("x"))) + " " + std::to_string(int(getAttrDouble("y"))));
    return nullptr;
  }
  [[nodiscard]] CError* onConstrainWindow() {
    calls.push_back("constrain");
    return nullptr;
  }
  std::vector<std::string> calls;

protected:
  ~DragWindow() override = default;
};

const CCreatorRecord kDragCreators[] = {
    {"test:drag-window", &DragWindow::create, &DragWindow::registerHandlers},
    {"", nullptr, nullptr},
};

struct DragBed : test::ControlBed {
  explicit DragBed(bool draggable) {
    test::registerOnce(kDragCreators);
    CObject* ui = editor.root()->findObject(CString("ui"));
    EXPECT_EQ(takeAllLines(ui->createChild(&window, CString("test:drag-window"), CString("dragwin"), false, nullptr)), "");
    test::setText(window, "actual-x", "100");
    test::setText(window, "actual-y", "200");
    window->calls.clear();
    test::setText(root, "window", "ui.dragwin");
    root->windowDraggable = draggable;
    frame = add<CWinDrag>("ui:window-drag", "title-bar");
    // Each move command runs "mouse-enter" on the root, which logs it.
    CObject* command = nullptr;
    CAttrMap attributes;
    attributes.findOrInsert(CString("on-event"))->value.setFromText("mouse-move");
    attributes.findOrInsert(CString("run-event"))->value.setFromText("mouse-enter");
    attributes.findOrInsert(CString("run-event-target"))->value.setFromText("ui.main");
    EXPECT_EQ(takeAllLines(frame->createChild(&command, CString("ui:view-command"), CString("c"), false, &attributes)),
              "");
  }
  [[nodiscard]] CError* mouse(const char* event, double screenX, double screenY) {
    editor.shared()->hidInfo.mouse = {screenX, screenY};
    CAttrMap args;
    args.findOrInsert(CString("x"))->value.setDouble(screenX - 100);
    args.findOrInsert(CString("y"))->value.setDouble(screenY - 200);
    return frame->runEvent(CString(event), args);
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(window->calls);
    for (const std::string& e : editor.takeEvents()) out.push_back("command: " + e);
    return out;
  }
  DragWindow* window = nullptr;
  CWinDrag* frame = nullptr;
};

using Calls = std::vector<std::string>;

TEST(CWinDrag, WindowFollowsThePointer) {
  DragBed bed(true);
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-press", 500, 300)), "");
  EXPECT_TRUE(bed.frame->dragging);
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-move", 540, 310)), "");
  EXPECT_EQ(bed.take(), (Calls{"move 140 210", "command: main mouse-enter"}));
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-move", 480, 330)), "");
  EXPECT_EQ(bed.take(), (Calls{"move 80 230", "command: main mouse-enter"}));
  // The release constrains once (a window let go off its screen comes back).
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-release", -400, 330)), "");
  EXPECT_EQ(bed.take(), (Calls{"constrain"}));
  EXPECT_FALSE(bed.frame->dragging);
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-move", 600, 330)), "");
  EXPECT_EQ(bed.take(), Calls{});
}

TEST(CWinDrag, NotDraggableRunsNothing) {
  DragBed bed(false);
  for (const char* event : {"mouse-press", "mouse-move", "mouse-release", "mouse-cancel"})
    ASSERT_EQ(takeAllLines(bed.mouse(event, 540, 310)), "") << event;
  EXPECT_EQ(bed.take(), Calls{});
}

// A cancel (the button went up elsewhere) ends the drag as a release does.
TEST(CWinDrag, CancelEndsTheDrag) {
  DragBed bed(true);
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-press", 500, 300)), "");
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-cancel", 510, 300)), "");
  EXPECT_EQ(bed.take(), (Calls{"constrain"}));
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-move", 600, 330)), "");
  EXPECT_EQ(bed.take(), Calls{});
  // A cancel without a drag constrains nothing.
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-cancel", 510, 300)), "");
  EXPECT_EQ(bed.take(), Calls{});
}

// The program moves the pointer 100 points during the drag: the next move
// of 10 moves the window by 10.
TEST(CWinDrag, ProgramWarpIsNoStep) {
  DragBed bed(true);
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-press", 500, 300)), "");
  bed.editor.shared()->hidInfo.programMove({600, 300});
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-move", 610, 305)), "");
  EXPECT_EQ(bed.take(), (Calls{"move 110 205", "command: main mouse-enter"}));
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-release", 610, 305)), "");
  EXPECT_TRUE(bed.editor.shared()->hidInfo.handlers.empty());
}

// Without the window the press starts no drag and the release constrains
// nothing.
TEST(CWinDrag, NoWindow) {
  DragBed bed(true);
  test::setText(bed.root, "window", "ui.gone");
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-press", 500, 300)), "");
  EXPECT_FALSE(bed.frame->dragging);
  ASSERT_EQ(takeAllLines(bed.mouse("mouse-release", 500, 300)), "");
  EXPECT_EQ(bed.take(), Calls{});
}

// A headless window: dragged 40 right and 10 down from (100, 200) it stands
// at (140, 210); let go far off its screen, it comes back.
TEST(CWinDrag, MovesAWindow) {
  test::AppDataFolders folders;
  folders.global();
  folders.local();
  test::ControlBed bed(200, 100);
  bed.root->windowDraggable = true;
  test::setText(bed.root, "window-alignment", "center");
  std::string error;
  CWindowRenderer* window = bed.editor.openWindow(bed.root, error, {{"is-main-window", "true"}});
  ASSERT_EQ(error, "");
  test::setText(bed.root, "window", (test::text(bed.root->getFullName()) + ".window-renderer").c_str());
  window->nativeWindow->setFrame({100, 200, 200, 100});
  ASSERT_EQ(takeAllLines(window->updateActualPosition(false)), "");
  auto* frame = bed.add<CWinDrag>("ui:window-drag", "title-bar");
  auto mouse = [&](const char* event, double x, double y) {
    bed.editor.shared()->hidInfo.mouse = {x, y};
    CAttrMap args;
    return takeAllLines(frame->runEvent(CString(event), args));
  };
  ASSERT_EQ(mouse("mouse-press", 150, 210), "");
  ASSERT_EQ(mouse("mouse-move", 190, 220), "");
  EXPECT_EQ(window->nativeWindow->contentRectOnScreen().x, 140);
  EXPECT_EQ(window->nativeWindow->contentRectOnScreen().y, 210);
  ASSERT_EQ(mouse("mouse-move", -2000, 220), "");
  EXPECT_EQ(window->nativeWindow->contentRectOnScreen().x, -2050);
  ASSERT_EQ(mouse("mouse-release", -2000, 220), "");
  EXPECT_GT(window->nativeWindow->contentRectOnScreen().x, -200);
}

} // namespace
} // namespace zel
