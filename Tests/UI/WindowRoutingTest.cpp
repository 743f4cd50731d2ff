// Input from the native window to the views: the content's raw input maps
// (CWindowContent) and the window's routing (WindowRouting), as scripted raw
// input tables with the views' event logs on the headless editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/CHeadlessWindow.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Core/CCreatorTable.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowContent.h"
#include "UI/CWindowRenderer.h"

namespace zel {
namespace {

using Log = std::vector<std::string>;
using test::takeAllLines;

// A text view that counts its auto-clicks.
class AutoClickText : public CTextView {
public:
  static CObject* create() { return createObject<AutoClickText>(); }
  static void registerHandlers(CClassTable& table) {
    CView::registerHandlers(table);
    ZEL_EVENT_HANDLER_ARGS(table, "auto-click", AutoClickText, onAutoClick);
  }
  [[nodiscard]] CError* onAutoClick(CAttrMap&) override {
    ++clicks;
    return nullptr;
  }
  int clicks = 0;

protected:
  ~AutoClickText() override = default;
};

const CCreatorRecord kTextCreators[] = {
    {"test:auto-click-text", &AutoClickText::create, &AutoClickText::registerHandlers},
    {"", nullptr, nullptr},
};

// One raw input, positions in the main window's content points.
struct Step {
  CRawInputKind kind;
  double x = 0, y = 0;
  CMouseButton button = CMouseButton::none;
  bool down = false;
  int32_t clicks = 1;
  double wheel = 0;
  bool simulatedRight = false;
};

Step press(double x, double y, CMouseButton b = CMouseButton::left) { return {CRawInputKind::button, x, y, b, true}; }
Step release(double x, double y, CMouseButton b = CMouseButton::left) { return {CRawInputKind::button, x, y, b, false}; }
Step move(double x, double y) { return {CRawInputKind::move, x, y}; }

class WindowRoutingTest : public testing::Test {
protected:
  // The main window (400 x 300 points) in columns of 100 points: "a"
  // with "child" (its top 20 points), "b", "icpt" (an intercepting view
  // with "inner" on its top).
  void SetUp() override {
    root = editor.addView("main", nullptr, 0, 0, 400, 300);
    test::setText(root, "window-alignment", "center");
    test::setText(root, "width", "400");
    test::setText(root, "height", "300");
    a = column("a", root, "left");
    child = column("child", a, "top");
    b = column("b", root, "left");
    icpt = column("icpt", root, "left");
    inner = column("inner", icpt, "top");
    icpt->intercepting = true;
    ASSERT_EQ(takeAllLines(root->viewArea->update()), "");
    std::string error;
    window = editor.openWindow(root, error, {{"is-main-window", "true"}});
    ASSERT_EQ(error, "");
    native = static_cast<CHeadlessWindow*>(window->nativeWindow);
    editor.takeEvents();
  }

  test::EditorView* column(const char* name, CView* parent, const char* placement) {
    test::EditorView* v = editor.addView(name, parent);
    test::setText(v, "placement", placement);
    test::setText(v, "width", "100");
    test::setText(v, "height", placement[0] == 't' ? "20" : "300");
    return v;
  }

  // Runs the steps; the input events the views logged (hover and focus
  // events left out).
  Log run(std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
      CRawInput input;
      input.kind = s.kind;
      input.position = {s.x, s.y};
      input.button = s.button;
      input.down = s.down;
      input.clicks = s.clicks;
      input.wheelStep = s.wheel;
      input.simulatedRight = s.simulatedRight;
      if (s.kind == CRawInputKind::button && s.down)
        input.buttonsHeld = s.button == CMouseButton::left ? kButtonLeftBit : kButtonRightBit;
      native->inject(input);
    }
    Log input;
    for (const std::string& line : editor.takeEvents())
      if (line.find("-top") == std::string::npos && line.find("mouse-enter") == std::string::npos &&
          line.find(" mouse-exit") == std::string::npos && line.find("focus") == std::string::npos &&
          line.find("blur") == std::string::npos)
        input.push_back(line);
    return input;
  }

  test::HeadlessEditor editor;
  test::EditorView *root = nullptr, *a = nullptr, *child = nullptr, *b = nullptr, *icpt = nullptr, *inner = nullptr;
  CWindowRenderer* window = nullptr;
  CHeadlessWindow* native = nullptr;
};

TEST_F(WindowRoutingTest, Clicks) {
  Step simulated = press(50, 150);
  simulated.simulatedRight = true;
  const struct Case {
    const char* what;
    std::initializer_list<Step> steps;
    Log expected;
  } cases[] = {
      {"left click", {press(50, 150), release(50, 150)}, {"a mouse-press", "a mouse-release"}},
      {"simulated right", {simulated, release(50, 150)}, {"a mouse-press-r", "a mouse-release-r"}},
      {"release elsewhere", {press(50, 150), release(150, 150)}, {"a mouse-press", "a mouse-cancel"}},
      {"release over a child", {press(50, 150), release(50, 10)}, {"a mouse-press", "a mouse-cancel", "a mouse-release"}},
      {"right while left held",
       {press(50, 150), press(50, 150, CMouseButton::right), release(50, 150, CMouseButton::right), release(50, 150)},
       {"a mouse-press", "a mouse-release"}},
      {"middle", {press(50, 150, CMouseButton::middle), release(150, 150, CMouseButton::middle)},
       {"a mouse-press-r", "a mouse-cancel-r"}},
      {"extra buttons",
       {press(50, 150, CMouseButton::extra1), release(50, 150, CMouseButton::extra1), press(50, 150, CMouseButton::extra2),
        release(50, 150, CMouseButton::extra2)},
       {"a mouse-xbutton-press 2", "a mouse-xbutton-release 2", "a mouse-xbutton-press 1", "a mouse-xbutton-release 1"}},
      {"release without press", {release(50, 150)}, {}},
      {"no button", {press(50, 150, CMouseButton::none), release(50, 150, CMouseButton::none)}, {}},
      {"interception",
       {press(250, 150), move(150, 150), {CRawInputKind::exit}, move(500, 500), release(150, 150)},
       {"icpt mouse-press", "icpt mouse-move", "icpt mouse-move", "icpt mouse-release"}},
      {"wheel", {{CRawInputKind::wheel, 150, 150, CMouseButton::none, false, 0, 3.5},
                 {CRawInputKind::wheel, 150, 150, CMouseButton::none, false, 0, -0.2},
                 {CRawInputKind::wheel, 150, 150, CMouseButton::none, false, 0, 0.005}},
       {"b mouse-wheel 1", "b mouse-wheel -1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.steps), c.expected) << c.what;
    EXPECT_EQ(editor.shared()->heldButton, '?') << c.what;
    EXPECT_TRUE(editor.shared()->pressedView.isEmpty()) << c.what;
  }
}

// The content's maps: positions, modifiers, click counts, keys and drops.
using CWindowContentTest = WindowRoutingTest;

TEST_F(CWindowContentTest, ViewCoordinatesAndFlags) {
  CRawInput input;
  input.kind = CRawInputKind::button;
  input.button = CMouseButton::left;
  input.down = true;
  input.control = true;
  input.position = {30, 25};
  for (int32_t clicks : {3, 4}) {
    input.clicks = clicks;
    input.down = true;
    native->inject(input);
    EXPECT_EQ(a->lastArgs["is-double-click"], clicks == 4 ? "1" : "0");
    EXPECT_EQ(a->lastArgs["x"], "30.0000");
    EXPECT_EQ(a->lastArgs["y"], "25.0000");
    EXPECT_EQ(a->lastArgs["is-ctrl"], "1");
    EXPECT_EQ(a->lastArgs["is-alt"], "0");
    input.down = false;
    native->inject(input);
  }
  // "actual-x" and "actual-y" follow the window after it was moved.
  const CScreenRect r = native->contentRectOnScreen();
  native->setFrame({r.x + 7, r.y + 3, r.w, r.h});
  run({move(20, 30)});
  EXPECT_EQ(window->getAttrInt("actual-x"), int32_t(r.x + 7));
  EXPECT_EQ(window->getAttrInt("actual-y"), int32_t(r.y + 3));
  EXPECT_EQ(a->lastArgs["x"], "20.0000");
  EXPECT_EQ(a->lastArgs["y"], "30.0000");
  EXPECT_EQ(a->lastArgs["button"], "63");
  EXPECT_TRUE(window->mouseSeen);
}

TEST_F(WindowRoutingTest, DisabledViews) {
  // A pressed view disabled meanwhile gets no cancel.
  EXPECT_EQ(run({press(50, 150)}), Log{"a mouse-press"});
  a->disabled = true;
  EXPECT_EQ(run({release(150, 150)}), Log{});
  // A press on a disabled view raises nothing but still makes it the
  // pressed view.
  EXPECT_EQ(run({press(50, 150)}), Log{});
  EXPECT_EQ(test::text(editor.shared()->pressedView), "ui.main.a");
  EXPECT_EQ(run({release(50, 150)}), Log{});
}

TEST_F(WindowRoutingTest, InterceptionVariants) {
  icpt->interceptAllowsChildren = true;
  EXPECT_EQ(run({press(250, 150), move(250, 10), move(150, 150), release(250, 10)}),
            (Log{"icpt mouse-press", "inner mouse-move", "icpt mouse-move", "icpt mouse-cancel", "icpt mouse-release"}));
  icpt->interceptAllowsChildren = false;
  icpt->interceptHoverOther = true;
  EXPECT_EQ(run({press(250, 150), move(150, 150), release(150, 150)}),
            (Log{"icpt mouse-press", "icpt mouse-move", "b mouse-move", "icpt mouse-release"}));
}

TEST_F(WindowRoutingTest, DropDownPopup) {
  test::EditorView* popupRoot = editor.addRootView("popup", a);
  test::setText(popupRoot, "window-alignment", "center");
  test::setText(popupRoot, "width", "100");
  test::setText(popupRoot, "height", "100");
  column("item", popupRoot, "top");
  ASSERT_EQ(takeAllLines(popupRoot->viewArea->update()), "");
  std::string error;
  CWindowRenderer* popup = editor.openWindow(popupRoot, error);
  ASSERT_EQ(error, "");
  // Right of the main window, level with its top.
  const CScreenRect r = native->contentRectOnScreen();
  popup->nativeWindow->setFrame({r.x + 410, r.y, 100, 100});
  ASSERT_EQ(takeAllLines(popup->updateActualPosition(true)), "");
  editor.shared()->setCurrentPopup(a, popup);
  auto* closer = editor.find<test::EditorCloser>("ui.window-shared-data.window-closer");
  auto closes = [&] {
    const size_t n = std::count(closer->calls.begin(), closer->calls.end(), "new ui.main.a.popup.window-renderer");
    closer->calls.clear();
    return n;
  };
  const struct Case {
    const char* what;
    std::initializer_list<Step> steps;
    Log expected;
    size_t closes;
  } cases[] = {
      {"press outside", {press(150, 150), release(150, 150)}, {"b mouse-press", "b mouse-release"}, 1},
      {"release on the opener", {press(50, 150), release(50, 150)}, {"a mouse-press"}, 1},
      {"release on an item", {press(50, 150), release(460, 10)}, {"a mouse-press", "item mouse-release"}, 1},
      {"press in the popup", {press(460, 10), release(460, 10)}, {"item mouse-press", "item mouse-release"}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.steps), c.expected) << c.what;
    EXPECT_EQ(closes(), c.closes) << c.what;
  }
  test::setText(a, "is-drop-down-behavior-disabled", "true");
  EXPECT_EQ(run({press(50, 150), release(50, 150)}), (Log{"a mouse-press", "a mouse-release"}));
  closes();
  // A press on no view closes the popup and goes nowhere.
  root->clickThrough = true;
  EXPECT_EQ(run({press(350, 150), release(350, 150)}), Log{});
  EXPECT_EQ(closes(), 1u);

  // A deactivated popup closes at the next tick unless activated again.
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("deactivate-window"))), "");
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("activate-window"))), "");
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("deactivate-timer"))), "");
  EXPECT_EQ(closes(), 0u);
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("deactivate-window"))), "");
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("deactivate-timer"))), "");
  EXPECT_EQ(closes(), 1u);
}

TEST_F(CWindowContentTest, Keys) {
  b->focusable = true;
  ASSERT_EQ(takeAllLines(editor.shared()->setKeyFocus(b, false)), "");
  EXPECT_EQ(CWindowContent::getKeyFocusWindow(), window);
  editor.takeEvents();
  struct Case {
    const char* what;
    CSpecialKey special;
    const char* text;
    bool control, shift, down;
    Log expected;
  } cases[] = {
      {"Control+B", CSpecialKey::none, "b", true, false, true, {}},
      {"Control+Left", CSpecialKey::left, "", true, false, true, {"b key-press 57355"}},
      {"Shift+Control+Z", CSpecialKey::none, "Z", true, true, true, {"b key-press 57369"}},
      {"a", CSpecialKey::none, "a", false, false, true, {"b key-press 97"}},
      {"Escape", CSpecialKey::escape, "", false, false, true, {"b key-press 57345"}},
      {"keypad Enter", CSpecialKey::keypadEnter, "", false, false, true, {"b key-press 57350"}},
      {"release", CSpecialKey::none, "a", false, false, false, {}},
      {"dead key", CSpecialKey::none, "", false, false, true, {}},
      {"euro sign", CSpecialKey::none, "\xe2\x82\xac", false, false, true, {"b key-press 8364"}},
  };
  for (const Case& c : cases) {
    CRawInput key;
    key.kind = CRawInputKind::key;
    key.special = c.special;
    key.text = c.text;
    key.control = c.control;
    key.shift = c.shift;
    key.down = c.down;
    EXPECT_TRUE(native->inject(key)) << c.what;
    EXPECT_EQ(editor.takeEvents(), c.expected) << c.what;
  }
  EXPECT_EQ(b->lastArgs["is-ctrl"], "0");
  // A key that comes to another window goes to the window with key focus.
  test::EditorView* otherRoot = editor.addView("other", nullptr, 0, 0, 100, 100);
  test::setText(otherRoot, "window-alignment", "center");
  std::string error;
  CWindowRenderer* other = editor.openWindow(otherRoot, error);
  ASSERT_EQ(error, "");
  CRawInput typed;
  typed.kind = CRawInputKind::key;
  typed.down = true;
  typed.text = "q";
  EXPECT_TRUE(static_cast<CHeadlessWindow*>(other->nativeWindow)->inject(typed));
  EXPECT_EQ(editor.takeEvents(), Log{"b key-press 113"});
  // No window holds key focus: the key is left to the host.
  CWindowContent::releaseKeyFocusWindow(window);
  CRawInput key;
  key.kind = CRawInputKind::key;
  key.down = true;
  key.text = "a";
  EXPECT_FALSE(native->inject(key));
  EXPECT_EQ(editor.takeEvents(), Log{});
}

TEST_F(WindowRoutingTest, FocusEvents) {
  b->focusable = true;
  CAttrMap args;
  args.findOrInsert(CString("key-focus-view"))->value.setFromText("ui.main.b");
  args.findOrInsert(CString("is-tab"))->value.setInt(1);
  ASSERT_EQ(takeAllLines(window->runEvent(CString("change-key-focus"), args)), "");
  EXPECT_EQ(editor.takeEvents(), Log{"b focus tab"});
  editor.loop().advance(std::chrono::seconds(1));
  editor.shared()->updateTime();
  window->focusGuardTime = editor.shared()->getCurrentTime() + 0.2;
  ASSERT_EQ(takeAllLines(window->runEvent(CString("focus-lost"))), "");
  EXPECT_EQ(test::text(editor.shared()->getKeyFocusView()), "ui.main.b");
  window->focusGuardTime = 0;
  ASSERT_EQ(takeAllLines(window->runEvent(CString("focus-lost"))), "");
  EXPECT_EQ(editor.takeEvents(), Log{"b blur"});
  // Presses move key focus to the view pressed.
  run({press(150, 150, CMouseButton::right), release(150, 150, CMouseButton::right), press(150, 150), release(150, 150)});
  EXPECT_EQ(test::text(editor.shared()->getKeyFocusView()), "ui.main.b");
}

TEST_F(WindowRoutingTest, HoverAndExit) {
  run({move(150, 150)});
  EXPECT_TRUE(window->mouseInside);
  CRawInput exit;
  exit.kind = CRawInputKind::exit;
  native->inject(exit);
  EXPECT_FALSE(window->mouseInside);
  EXPECT_EQ(editor.takeEvents(), (Log{"b mouse-exit", "main mouse-exit", "b mouse-exit-top"}));
}

TEST_F(CWindowContentTest, DroppedFiles) {
  CRawInput drop;
  drop.kind = CRawInputKind::drop;
  drop.position = {50, 10};
  drop.paths = {"/x/one.cpf", "123"};
  // The window does not take drops.
  EXPECT_FALSE(native->inject(drop));
  test::setText(window, "is-drop-files-enabled", "true");
  test::setText(a, "is-drop-files-enabled", "true");
  EXPECT_TRUE(native->inject(drop));
  EXPECT_EQ(editor.takeEvents(), Log{"a drop-files 2"});
  EXPECT_EQ(a->lastArgs["0"], "/x/one.cpf");
  EXPECT_EQ(a->lastArgs["1"], "123");
  a->failOn = "drop-files 2";
  {
    test::ConsoleCapture console;
    EXPECT_FALSE(native->inject(drop));
  }
  // Over a view that takes none, nor any of its parents: nobody.
  drop.position = {150, 150};
  EXPECT_TRUE(native->inject(drop));
  EXPECT_EQ(editor.takeEvents(), Log{"a drop-files 2"});
  EXPECT_EQ(native->dropAnswers(), (std::vector<bool>{false, true, false, true}));
}

TEST_F(WindowRoutingTest, ConstrainWindow) {
  // The visible frame is (0, 25, 1440, 875); the window is 400 x 300.
  const struct Case {
    CScreenRect at;
    double x, y;
  } cases[] = {
      {{1440 - 200, 100, 400, 300}, 1440 - 200, 100}, // half beyond the right edge: left alone
      {{1440 - 100, 100, 400, 300}, 1040, 100},      // three quarters beyond: moved in
      {{100, 10, 400, 300}, 100, 25},                // above the screen
      {{1440 - 100, 10, 1200, 300}, 1440 - 100, 10}, // wider than 80 % of the screen
  };
  for (const Case& c : cases) {
    native->setFrame(c.at);
    ASSERT_EQ(takeAllLines(window->runEvent(CString("constrain-window"))), "");
    EXPECT_EQ(native->contentRectOnScreen().x, c.x) << c.at.x;
    EXPECT_EQ(native->contentRectOnScreen().y, c.y) << c.at.x;
  }
}

TEST_F(WindowRoutingTest, AutoClick) {
  test::registerOnce(kTextCreators);
  CAttrMap pending;
  pending.findOrInsert(CString("placement"))->value.setFromText("left");
  pending.findOrInsert(CString("width"))->value.setFromText("100");
  pending.findOrInsert(CString("height"))->value.setFromText("300");
  AutoClickText* text = nullptr;
  ASSERT_EQ(takeAllLines(root->createChild(&text, CString("test:auto-click-text"), CString("text"), false, &pending)), "");
  ASSERT_EQ(takeAllLines(root->viewArea->update()), "");
  ASSERT_EQ(takeAllLines(root->sectorMap->build(root, 400, 300, 1.0)), "");
  test::setText(root, "auto-click-timeout", "0.5");
  auto tick = [&](double seconds) {
    editor.loop().advance(std::chrono::milliseconds(int64_t(seconds * 1000)));
    editor.shared()->updateTime();
    EXPECT_EQ(takeAllLines(window->runEvent(CString("auto-click-timer"))), "");
    return text->clicks;
  };
  run({move(350, 150)});
  EXPECT_EQ(tick(10), 0); // the first tick arms the timer
  EXPECT_EQ(tick(0.3), 0);
  EXPECT_EQ(tick(0.3), 1);
  EXPECT_EQ(tick(0.6), 2);
  // Only text views are auto-clicked.
  run({move(150, 150)});
  EXPECT_EQ(tick(0.6), 2);
}

TEST_F(WindowRoutingTest, CloseApp) {
  auto* closer = editor.find<test::EditorCloser>("ui.window-shared-data.window-closer");
  ASSERT_EQ(takeAllLines(window->runEvent(CString("close-app"))), "");
  EXPECT_EQ(closer->calls.front(), "new ui.main.window-renderer");
  closer->calls.clear();
  window->inHostView = true;
  ASSERT_EQ(takeAllLines(window->runEvent(CString("close-app"))), "");
  EXPECT_TRUE(closer->calls.empty());
}

} // namespace
} // namespace zel
