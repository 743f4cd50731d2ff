// The shared window data: modal blocking and windows that went without
// unregistering, the main window, key focus, hover chains with nested
// requests and failing handlers, hints, counted cursor hiding, the view
// under the pointer, close requests and the nested event pump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CRawInputSink.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CViewArea.h"

namespace zel {
namespace {

using Log = std::vector<std::string>;

class CWindowSharedDataTest : public testing::Test {
protected:
  // A root view and its window object, registered.
  test::EditorView* window(const char* name, bool modal = false, CObject* owner = nullptr) {
    test::EditorView* root = owner ? editor.addRootView(name, owner) : editor.addView(name, nullptr);
    if (modal) test::setText(root, "is-modal-window", "true");
    EXPECT_EQ(test::takeAllLines(shared()->registerWindow(editor.addWindow(root))), "");
    return root;
  }
  static CWindowRenderer* windowOf(CView* root) {
    return static_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
  }
  CWindowSharedData* shared() { return editor.shared(); }

  test::HeadlessEditor editor;
};

TEST_F(CWindowSharedDataTest, ModalBlocking) {
  test::EditorView* a = window("a");
  test::EditorView* b = window("b", true);
  test::EditorView* c = window("c");
  test::EditorView* popup = window("popup", false, b);
  auto blocked = [&] {
    std::string s;
    for (CView* v : {a, b, c, popup}) s += std::to_string(v->getAttrInt("is-blocked"));
    return s;
  };
  EXPECT_EQ(blocked(), "1010");
  // A second modal window registered later decides.
  test::EditorView* d = window("d", true);
  EXPECT_EQ(blocked(), "1111");
  EXPECT_EQ(d->getAttrInt("is-blocked"), 0);
  EXPECT_EQ(test::takeAllLines(shared()->unregisterWindow(windowOf(d))), "");
  EXPECT_EQ(blocked(), "1010");
  EXPECT_EQ(test::takeAllLines(shared()->unregisterWindow(windowOf(b))), "");
  EXPECT_EQ(blocked(), "0000");
}

TEST_F(CWindowSharedDataTest, AWindowGoneWithoutUnregisteringIsDropped) {
  window("a");
  test::EditorView* gone = window("gone");
  gone->release();
  test::EditorView* modal = window("modal", true);
  EXPECT_EQ(shared()->getWindowList().size(), 2u);
  EXPECT_EQ(test::takeAllLines(shared()->unregisterWindow(windowOf(modal))), "");
  EXPECT_EQ(test::takeAllLines(shared()->closeWindowTree(windowOf(editor.find<CView>("ui.a")))), "");
}

TEST_F(CWindowSharedDataTest, MainWindow) {
  struct Case {
    bool inHostView;
    bool terminated;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    test::EditorView* root = window(c.inHostView ? "plugin" : "standalone");
    CWindowRenderer* w = windowOf(root);
    w->inHostView = c.inHostView;
    shared()->setMainWindow(w);
    EXPECT_EQ(shared()->getMainWindow(), w);
    EXPECT_EQ(test::takeAllLines(shared()->unregisterWindow(w)), "");
    EXPECT_EQ(shared()->getMainWindow(), nullptr);
    EXPECT_EQ(editor.windows().isTerminated(), c.terminated);
  }
}

TEST_F(CWindowSharedDataTest, KeyFocus) {
  test::EditorView* root = window("main");
  test::EditorView* panel = editor.addView("panel", root);
  test::EditorView* x = editor.addView("x", panel);
  test::EditorView* y = editor.addView("y", root);
  test::EditorView* plain = editor.addView("plain", root);
  x->focusable = y->focusable = true;
  CWindowStatus status;
  auto native = editor.windows().createEmbedded(1, 100, 100, nullptr, status);
  EXPECT_FALSE(native); // a window needs a sink
  struct Sink : CRawInputSink {
    bool onRawInput(const CRawInput&) override { return true; }
  } sink;
  native = editor.windows().createEmbedded(1, 100, 100, &sink, status);
  windowOf(root)->nativeWindow = native.get();
  auto& headless = static_cast<CHeadlessWindow&>(*native);

  EXPECT_EQ(test::takeAllLines(shared()->setKeyFocus(x, true)), "");
  EXPECT_EQ(editor.takeEvents(), Log{"x focus tab"});
  EXPECT_TRUE(headless.hasKeyFocus());
  EXPECT_EQ(test::text(shared()->getKeyFocusWindow()), "ui.main.window-renderer");
  EXPECT_EQ(test::takeAllLines(shared()->setKeyFocus(x, false)), "");
  EXPECT_EQ(editor.takeEvents(), Log{});

  EXPECT_EQ(test::takeAllLines(shared()->setKeyFocus(y, false)), "");
  EXPECT_EQ(editor.takeEvents(), (Log{"x blur", "y focus"}));

  // From inside a disabled panel: no blur.
  ASSERT_EQ(test::takeAllLines(shared()->setKeyFocus(x, false)), "");
  editor.takeEvents();
  panel->disabled = true;
  EXPECT_EQ(test::takeAllLines(shared()->setKeyFocus(y, false)), "");
  EXPECT_EQ(editor.takeEvents(), Log{"y focus"});
  // A view that is not focusable clears the focus.
  EXPECT_EQ(test::takeAllLines(shared()->setKeyFocus(plain, false)), "");
  EXPECT_EQ(editor.takeEvents(), Log{"y blur"});
  EXPECT_TRUE(shared()->getKeyFocusView().isEmpty());
  // A failing blur ends the operation; the new names stay.
  ASSERT_EQ(test::takeAllLines(shared()->setKeyFocus(y, false)), "");
  editor.takeEvents();
  y->failOn = "blur";
  EXPECT_EQ(test::takeMessage(shared()->setKeyFocus(x, false)), "Failed on blur.");
  EXPECT_EQ(editor.takeEvents(), Log{"y blur"});
  panel->disabled = false;
  EXPECT_EQ(test::text(shared()->getKeyFocusView()), "");
}

TEST_F(CWindowSharedDataTest, Hover) {
  test::EditorView* root = window("main");
  test::EditorView* x = editor.addView("x", root);
  test::EditorView* y = editor.addView("y", x);
  test::EditorView* z = editor.addView("z", root);
  auto chain = [&] {
    Log names;
    for (const CString& n : shared()->getHoverChain()) names.push_back(test::text(n));
    return names;
  };

  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(x)), "");
  EXPECT_EQ(editor.takeEvents(), (Log{"x mouse-enter", "main mouse-enter", "main mouse-top-exit", "x mouse-enter-top"}));
  // X to its child Y.
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(y)), "");
  EXPECT_EQ(editor.takeEvents(), (Log{"y mouse-enter", "x mouse-top-exit", "main mouse-top-exit", "x mouse-exit-top",
                                      "y mouse-enter-top"}));
  EXPECT_EQ(chain(), (Log{"ui.main.x.y", "ui.main.x", "ui.main"}));
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(y)), "");
  EXPECT_EQ(editor.takeEvents(), Log{});

  // A request from inside a handler runs afterwards, with the last view asked for.
  z->during = [&](const std::string& event) {
    if (event != "mouse-enter") return;
    EXPECT_EQ(shared()->setHoverView(x), nullptr);
    EXPECT_EQ(shared()->setHoverView(y), nullptr);
  };
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(z)), "");
  z->during = nullptr;
  EXPECT_EQ(editor.takeEvents(),
            (Log{"y mouse-exit", "x mouse-exit", "z mouse-enter", "main mouse-top-exit", "y mouse-exit-top",
                 "z mouse-enter-top", "z mouse-exit", "y mouse-enter", "x mouse-enter", "x mouse-top-exit",
                 "main mouse-top-exit", "z mouse-exit-top", "y mouse-enter-top"}));

  // A disabled view is not entered; a failing handler leaves later updates free.
  x->disabled = true;
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(nullptr)), "");
  editor.takeEvents();
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(y)), "");
  EXPECT_EQ(editor.takeEvents(), (Log{"main mouse-enter", "x mouse-top-exit", "main mouse-top-exit", "y mouse-enter-top"}));
  x->disabled = false;
  z->failOn = "mouse-enter";
  EXPECT_EQ(test::takeMessage(shared()->setHoverView(z)), "Failed on mouse-enter.");
  EXPECT_EQ(chain(), (Log{"ui.main.z", "ui.main"}));
  z->failOn.clear();
  editor.takeEvents();
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(x)), "");
  EXPECT_EQ(chain(), (Log{"ui.main.x", "ui.main"}));
}

TEST_F(CWindowSharedDataTest, Hints) {
  test::EditorView* root = window("main");
  test::EditorView* status = editor.addView("status", root);
  test::EditorView* knob = editor.addView("knob", root);
  test::EditorView* part = editor.addView("part", knob);
  test::setText(knob, "hint", "Gain");

  // An empty status path: the root view shows the hint itself.
  ASSERT_EQ(test::takeAllLines(shared()->setHintTarget(part, nullptr)), "");
  EXPECT_EQ(test::text(root->getAttrString("title")), "Gain");
  test::setText(root, "window-status-path", "status");
  ASSERT_EQ(test::takeAllLines(shared()->setHintTarget(nullptr, nullptr)), "");
  EXPECT_EQ(test::text(status->getAttrString("title")), "");
  ASSERT_EQ(test::takeAllLines(shared()->setHintTarget(knob, nullptr)), "");
  EXPECT_EQ(test::text(status->getAttrString("title")), "Gain");
  test::setText(root, "window-status-path", "nowhere");
  EXPECT_EQ(test::takeMessage(shared()->setHintTarget(part, nullptr)), "Unable to find window status object.");
}

TEST_F(CWindowSharedDataTest, CountedCursorHiding) {
  test::ConsoleCapture console;
  CHeadlessWindowSystem& system = editor.windows();
  shared()->setCursorVisible(false);
  shared()->setCursorVisible(false);
  shared()->setCursorVisible(true);
  EXPECT_TRUE(system.isCursorHidden());
  EXPECT_EQ(shared()->getCursorHideCount(), 1);
  shared()->setCursorVisible(true);
  EXPECT_FALSE(system.isCursorHidden());
  EXPECT_EQ(system.cursorLog(), (std::vector<bool>{true, false}));
  // A stray show is logged and does not swallow the next hide.
  shared()->setCursorVisible(true);
  EXPECT_EQ(console.lines(), Log{"ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data"});
  EXPECT_EQ(shared()->getCursorHideCount(), 0);
  shared()->setCursorVisible(false);
  EXPECT_TRUE(system.isCursorHidden());
  shared()->setCursorVisible(false);
  shared()->showCursorForced();
  EXPECT_FALSE(system.isCursorHidden());
  EXPECT_EQ(shared()->getCursorHideCount(), 0);
  EXPECT_EQ(console.lines().back(), "Cursor is hidden in showCursorForced() // ui.window-shared-data");
  shared()->showCursorForced();
  EXPECT_EQ(console.lines().size(), 2u);
}

TEST_F(CWindowSharedDataTest, TimerGroupsByInterval) {
  CObject* ui = editor.root()->findObject(CString("ui"));
  auto make = [&](const char* name) {
    CAttrMap pending;
    pending.findOrInsert(CString("interval"))->value.setFromText("0.025");
    CUpdateTimer* t = nullptr;
    EXPECT_EQ(test::takeAllLines(ui->createChild(&t, CString("ui:update-timer"), CString(name), false, &pending)), "");
    return t;
  };
  CUpdateTimer* a = make("a");
  CUpdateTimerGroup* group = shared()->findTimerGroup(25);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getAttrInt("interval"), 25);
  EXPECT_EQ(test::text(group->getFullName()), "ui.window-shared-data.group-timer");
  CUpdateTimer* b = make("b");
  EXPECT_EQ(group->getMemberCount(), 2);
  a->release();
  b->release();
  EXPECT_EQ(shared()->findTimerGroup(25), nullptr);
  make("c");
  ASSERT_NE(shared()->findTimerGroup(25), nullptr);
  EXPECT_EQ(test::text(shared()->findTimerGroup(25)->getFullName()), "ui.window-shared-data.group-timer");
}

TEST_F(CWindowSharedDataTest, CloseWindowTree) {
  test::EditorView* main = window("main");
  window("other");
  window("plain", false, main);
  window("modal", true, main);
  ASSERT_EQ(test::takeAllLines(shared()->closeWindowTree(windowOf(main))), "");
  auto* closer = editor.find<test::EditorCloser>("ui.window-shared-data.window-closer");
  EXPECT_EQ(closer->calls, (Log{"new ui.main.window-renderer", "add 7 ui.main.modal", "add 7 ui.main.plain",
                                "add 7 ui.main", "start 7"}));
}

TEST_F(CWindowSharedDataTest, ViewAtMouse) {
  test::EditorView* root = window("main");
  root->viewArea->clipRect = {0, 0, 400, 300};
  test::EditorView* button = editor.addView("button", root, 100, 50, 80, 40);
  CWindowRenderer* w = windowOf(root);
  w->screenRect = {200, 100, 400, 300};
  ASSERT_EQ(test::takeMessage(root->sectorMap->build(root, 400, 300, 1.0)), "");
  root->viewArea->setInnerBorderLeft(10);
  root->viewArea->setInnerBorderTop(10);

  test::EditorView* popupRoot = window("popup", false, button);
  popupRoot->viewArea->clipRect = {0, 0, 100, 100};
  test::EditorView* item = editor.addView("item", popupRoot, 0, 0, 100, 50);
  windowOf(popupRoot)->screenRect = {700, 100, 100, 100};
  ASSERT_EQ(test::takeMessage(popupRoot->sectorMap->build(popupRoot, 100, 100, 1.0)), "");
  shared()->setCurrentPopup(button, windowOf(popupRoot));
  EXPECT_EQ(shared()->getPopupRootView(), popupRoot);

  struct Case {
    double x, y;
    CView* expected;
  } cases[] = {
      {320, 170, button}, {250, 250, root}, {205, 150, nullptr}, // on the inner border
      {150, 150, nullptr}, {710, 110, item}, {710, 160, popupRoot},
  };
  for (const Case& c : cases) {
    shared()->hidInfo.mouse = {c.x, c.y};
    EXPECT_EQ(shared()->findViewAtMouse(w, false, false), c.expected) << c.x << " " << c.y;
  }
  // Blocked: only the popup answers.
  test::setText(root, "is-blocked", "1");
  shared()->hidInfo.mouse = {320, 170};
  EXPECT_EQ(shared()->findViewAtMouse(w, false, false), nullptr);
  shared()->hidInfo.mouse = {710, 110};
  EXPECT_EQ(shared()->findViewAtMouse(w, false, false), item);
  EXPECT_EQ(shared()->findViewAtMouse(nullptr, false, false), item);
}

TEST_F(CWindowSharedDataTest, PumpEvents) {
  test::EditorView* root = window("main");
  struct Sink : CRawInputSink {
    CWindowSharedData* shared;
    int inputs = 0;
    bool onRawInput(const CRawInput&) override {
      ++inputs;
      EXPECT_TRUE(shared->pumpEvents(true, 5)); // nested: returns at once
      return true;
    }
  } sink;
  sink.shared = shared();
  CWindowStatus status;
  auto native = editor.windows().createEmbedded(1, 100, 100, &sink, status);
  auto& headless = static_cast<CHeadlessWindow&>(*native);
  for (int i = 0; i < 3; ++i) editor.windows().queueInput(headless, CRawInput{});
  EXPECT_TRUE(shared()->pumpEvents(true, 2));
  EXPECT_EQ(sink.inputs, 2);
  EXPECT_TRUE(shared()->pumpEvents(false, 5));
  EXPECT_EQ(sink.inputs, 3);
  EXPECT_FALSE(shared()->pumpEvents(true, 1)); // nothing came
  windowOf(root)->closeDeferred = true;
  EXPECT_FALSE(shared()->pumpEvents(false, 1));
}

} // namespace
} // namespace zel

namespace zel {
namespace {

TEST_F(CWindowSharedDataTest, OpenRequestsGoToTheOpener) {
  ASSERT_EQ(test::takeAllLines(shared()->requestWindowOpen(CString("ui.main"), CString("ui:popup"), CString("menu"),
                                                           nullptr, CString("ui.old"), true)),
            "");
  auto* opener = editor.find<test::EditorOpener>("ui.window-shared-data.window-opener");
  EXPECT_EQ(opener->requests, Log{"ui.main ui:popup menu ui.old 1"});
  opener->release();
  EXPECT_EQ(test::takeMessage(shared()->requestWindowOpen(CString("ui.main"), CString("ui:popup"), CString("menu"),
                                                          nullptr, CString(), false)),
            "Unable to find the window opener.");
}

} // namespace
} // namespace zel

namespace zel {
namespace {

TEST_F(CWindowSharedDataTest, HandlersThatReleaseViews) {
  test::EditorView* root = window("main");
  test::EditorView* x = editor.addView("x", root);
  test::EditorView* y = editor.addView("y", root);
  test::EditorView* z = editor.addView("z", y);
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(x)), "");
  editor.takeEvents();
  // x, leaving, releases y and z before they are entered.
  x->during = [&](const std::string& event) {
    if (event == "mouse-exit") y->release();
  };
  ASSERT_EQ(test::takeAllLines(shared()->setHoverView(z)), "");
  EXPECT_EQ(editor.takeEvents(), (Log{"x mouse-exit", "main mouse-top-exit", "x mouse-exit-top"}));

  // A "blur" that releases the view taking the focus.
  test::EditorView* a = editor.addView("a", root);
  test::EditorView* b = editor.addView("b", root);
  a->focusable = b->focusable = true;
  ASSERT_EQ(test::takeAllLines(shared()->setKeyFocus(a, false)), "");
  a->during = [&](const std::string& event) {
    if (event == "blur") b->release();
  };
  ASSERT_EQ(test::takeAllLines(shared()->setKeyFocus(b, false)), "");
  EXPECT_EQ(editor.takeEvents(), (Log{"a focus", "a blur"}));
}

} // namespace
} // namespace zel
