// Popups of a view: "popup-toggle" opening and closing by tag and as a local
// popup, the position and width handed to the window opener,
// "popup-created", "popup-result" and its forwarding chain, and the error
// popup.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/CWindowRenderer.h"

namespace zel {
namespace {

using test::setText;
using test::takeAllLines;
using Log = std::vector<std::string>;

// A window that records "close-window" and "popup-close" instead of running them.
class PopupWindow : public CWindowRenderer {
public:
  static CObject* create() { return createObject<PopupWindow>(); }
  [[nodiscard]] CError* onCloseWindow() override {
    calls.push_back("close-window " + test::text(getFullName()));
    return nullptr;
  }
  [[nodiscard]] CError* onPopupClose() override {
    calls.push_back("popup-close " + test::text(getFullName()));
    return nullptr;
  }
  static Log calls;

protected:
  ~PopupWindow() override = default;
};
Log PopupWindow::calls;

// A scroller bar that records the wheel steps it gets.
class WheelBar : public CView {
public:
  static CObject* create() { return createObject<WheelBar>(); }
  [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override {
    steps.push_back(args.find(CString("delta"))->value.getInt());
    return nullptr;
  }
  std::vector<int> steps;

protected:
  ~WheelBar() override = default;
};

const CCreatorRecord kPopupCreators[] = {
    {"test:popup-window", &PopupWindow::create, &CWindowRenderer::registerHandlers},
    {"test:wheel-bar", &WheelBar::create, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

// A main window at actual position (300, 200), uiScale 2 and pixel ratio 2,
// with the view "btn" at (100, 40), 200 x 20 pixels.
class CViewPopup : public ::testing::Test {
protected:
  CViewPopup() {
    test::registerOnce(kPopupCreators);
    PopupWindow::calls.clear();
    main = editor.addView("main", nullptr, 0, 0, 620, 168);
    window = addWindow(main);
    setText(window, "actual-x", "300");
    setText(window, "actual-y", "200");
    CViewAreaScale* scale = main->viewArea->scale;
    scale->uiScale = 2.0;
    scale->pixelRatio = 2.0;
    scale->invPixelRatio = 0.5;
    btn = editor.addView("btn", main);
    btn->viewArea->totalRect = {100, 40, 200, 20};
  }

  CWindowRenderer* addWindow(CView* root) {
    auto* renderer = static_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
    if (!renderer) {
      CObject* child = nullptr;
      EXPECT_EQ(takeAllLines(root->addChild(&child, CString("test:popup-window"), CString("window-renderer"), 0)), "");
      renderer = static_cast<CWindowRenderer*>(child);
    }
    renderer->rootView = root;
    setText(root, "window", (test::text(root->getFullName()) + ".window-renderer").c_str());
    return renderer;
  }

  std::string toggle(CView* view, std::initializer_list<std::pair<const char*, const char*>> params) {
    CAttrMap args;
    for (const auto& [k, v] : params) args.findOrInsert(CString(k))->value.setFromText(v);
    return takeAllLines(view->runEvent(CString("popup-toggle"), args));
  }

  std::string created(CView* view, const char* tag, const char* windowName, bool local) {
    CAttrMap args;
    args.findOrInsert(CString("window-tag"))->value.setFromText(tag);
    args.findOrInsert(CString("window"))->value.setFromText(windowName);
    if (local) args.findOrInsert(CString("is-local-popup"))->value.setInt(1);
    return takeAllLines(view->runEvent(CString("popup-created"), args));
  }

  // A popup window root (as the opener makes it, under the opener view).
  std::string addPopup(CView* opener, const char* name) {
    test::EditorView* root = editor.addRootView(name, opener, 100, 50);
    addWindow(root);
    return test::text(root->getFullName());
  }

  test::EditorOpener* opener() { return editor.find<test::EditorOpener>("ui.window-shared-data.window-opener"); }

  test::HeadlessEditor editor;
  test::EditorView* main = nullptr;
  test::EditorView* btn = nullptr;
  CWindowRenderer* window = nullptr;
};

TEST_F(CViewPopup, PositionWidthAndTheAttributesHandedOn) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> params;
    // As text (doubles with four decimals); "<absent>" for a removed one.
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      // The view's bottom-left corner on the screen; the width fits the content.
      {{{"popup-tag", "ui:menu"}, {"title", "Menu"}, {"tag", "x"}, {"do-showerror", "1"}},
       {{"window-x", "350.0000"}, {"window-y", "230.0000"}, {"popup-width", "compact"}, {"window-tag", "ui:menu"},
        {"opener", "ui.main.btn"}, {"title", "Menu"}, {"popup-tag", "ui:menu"}, {"tag", "<absent>"},
        {"do-showerror", "<absent>"}, {"is-manual-coords", "<absent>"}}},
      // The view's width plus 10 UI units, in UI units; shifts in UI units.
      {{{"popup-tag", "ui:menu"}, {"is-same-width", "1"}, {"width-modif", "10"}, {"shift-x", "4"}, {"shift-y", "-2"}},
       {{"window-x", "354.0000"}, {"window-y", "228.0000"}, {"popup-width", "110.0000"}, {"is-same-width", "<absent>"},
        {"width-modif", "<absent>"}, {"shift-x", "<absent>"}, {"shift-y", "<absent>"}}},
      // Manual coordinates count from the window's top-left corner.
      {{{"popup-tag", "ui:menu"}, {"is-manual-coords", "1"}, {"shift-x", "10"}, {"shift-y", "5"}},
       {{"window-x", "310.0000"}, {"window-y", "205.0000"}, {"is-manual-coords", "1"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    ASSERT_EQ(toggle(btn, c.params), "");
    ASSERT_EQ(opener()->attributes.size(), size_t(n + 1));
    const auto& got = opener()->attributes.back();
    for (const auto& [name, value] : c.expected) {
      auto it = got.find(name);
      EXPECT_EQ(it == got.end() ? "<absent>" : it->second, value) << name;
    }
    ++n;
  }
  EXPECT_EQ(opener()->requests,
            (Log{"ui.main.btn ui:menu popup-1  1", "ui.main.btn ui:menu popup-2  0", "ui.main.btn ui:menu popup-3  0"}));
}

TEST_F(CViewPopup, ToggleOpensThenClosesThePopupOfItsTag) {
  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:menu"}}), "");
  const std::string popup = addPopup(btn, "popup-1");
  ASSERT_EQ(created(btn, "ui:menu", (popup + ".window-renderer").c_str(), false), "");
  // Recorded on the top-level root view, so any view's toggle finds it.
  ASSERT_NE(main->popupWindows.find(CString("ui:menu")), nullptr);

  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:menu"}}), "");
  EXPECT_EQ(PopupWindow::calls, Log{"close-window " + popup + ".window-renderer"});
  EXPECT_EQ(opener()->requests.size(), 1u); // closed, nothing opened

  // A popup that went away by itself counts as closed: the toggle opens anew.
  PopupWindow::calls.clear();
  editor.find<CObject>(popup.c_str())->release();
  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:menu"}}), "");
  EXPECT_EQ(PopupWindow::calls, Log{});
  EXPECT_EQ(opener()->requests.back(), "ui.main.btn ui:menu popup-2  0");

  // An empty tag with nothing open does nothing.
  ASSERT_EQ(toggle(btn, {}), "");
  EXPECT_EQ(opener()->requests.size(), 2u);
}

TEST_F(CViewPopup, AlwaysCreateClosesAndOpensAgainWaitingForTheClosedOne) {
  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:error"}}), "");
  const std::string popup = addPopup(btn, "popup-1");
  ASSERT_EQ(created(btn, "ui:error", (popup + ".window-renderer").c_str(), false), "");
  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:error"}, {"is-popup-toggle-always-create", "1"}}), "");
  EXPECT_EQ(PopupWindow::calls, Log{"close-window " + popup + ".window-renderer"});
  EXPECT_EQ(opener()->requests.back(), "ui.main.btn ui:error popup-2 " + popup + ".window-renderer 0");
}

TEST_F(CViewPopup, LocalPopupIsClosedByTheNextToggle) {
  const std::string popup = addPopup(btn, "popup-1");
  ASSERT_EQ(created(btn, "ui:list", popup.c_str(), true), "");
  ASSERT_TRUE(btn->popupOpen);
  ASSERT_NE(btn->localPopupName, nullptr);

  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:list"}}), "");
  EXPECT_FALSE(btn->popupOpen);
  EXPECT_EQ(btn->localPopupName, nullptr);
  EXPECT_TRUE(opener()->requests.empty());
  // "close-window" ran on the popup's root view, which passed it to its window.
  EXPECT_EQ(PopupWindow::calls, Log{"close-window " + popup + ".window-renderer"});

  // A local popup that is gone is forgotten, and the toggle opens a new one.
  ASSERT_EQ(created(btn, "ui:list", "ui.main.btn.gone", true), "");
  ASSERT_EQ(toggle(btn, {{"popup-tag", "ui:list"}}), "");
  EXPECT_FALSE(btn->popupOpen);
  EXPECT_EQ(opener()->requests, Log{"ui.main.btn ui:list popup-1  0"});
}

TEST_F(CViewPopup, ShowErrorOpensTheErrorPopup) {
  EXPECT_FALSE(btn->showError(nullptr, CString("Load"), true));
  EXPECT_TRUE(opener()->requests.empty());

  setText(btn, "win-error-message-tag", "ui:error-message");
  EXPECT_TRUE(btn->showError(ZEL_ERROR(nullptr, g_emptyString, "@zelstr_Test_showError The preset is damaged."),
                             CString("Load"), false));
  ASSERT_EQ(opener()->requests, Log{"ui.main.btn ui:error-message popup-1  0"});
  const auto& got = opener()->attributes.back();
  EXPECT_EQ(got.at("title-message"), "The preset is damaged.\n");
  EXPECT_EQ(got.at("title"), "Load");
  EXPECT_EQ(got.at("is-copy-to-clipboard-hidden"), "1");
  EXPECT_EQ(got.at("owner-window"), "ui.main");
  EXPECT_EQ(got.count("is-popup-toggle-always-create"), 1u);
}

TEST_F(CViewPopup, ResultForwardingStopsAtItselfAndAfterEightHops) {
  test::EditorView* a = editor.addView("a", main);
  test::EditorView* b = editor.addView("b", main);
  CAttrMap args;
  args.findOrInsert(CString("value"))->value.setInt(3);

  // A view that names itself gets its own result back once.
  setText(a, "popup-result-target", "ui.main.a");
  {
    test::ConsoleCapture console;
    ASSERT_EQ(takeAllLines(a->runEvent(CString("popup-result"), args)), "");
    EXPECT_EQ(console.lines(), Log{"Infinite loop caused by popup-result-target // ui.main.a"});
  }
  EXPECT_EQ(PopupWindow::calls, Log{"popup-close ui.main.window-renderer"});

  // A to B to A used to recurse until the stack ran out.
  PopupWindow::calls.clear();
  setText(a, "popup-result-target", "ui.main.b");
  setText(b, "popup-result-target", "ui.main.a");
  {
    test::ConsoleCapture console;
    ASSERT_EQ(takeAllLines(a->runEvent(CString("popup-result"), args)), "");
    EXPECT_EQ(console.lines(), Log{"Infinite loop caused by popup-result-target // ui.main.a"});
  }
  EXPECT_EQ(PopupWindow::calls.size(), size_t(CView::kMaxPopupResultHops));
  // The chain is over: the next result runs again.
  PopupWindow::calls.clear();
  setText(b, "popup-result-target", "");
  ASSERT_EQ(takeAllLines(a->runEvent(CString("popup-result"), args)), "");
  EXPECT_EQ(PopupWindow::calls.size(), 2u);
}

// A scrollable view passes wheel steps to its vertical scroller bar; any
// other view drops them.
TEST_F(CViewPopup, WheelStepsGoToTheScrollerBar) {
  test::EditorView* text = editor.addView("text", main);
  test::EditorView* scroller = editor.addView("scroller-v", text);
  CObject* child = nullptr;
  ASSERT_EQ(takeAllLines(scroller->createChild(&child, CString("test:wheel-bar"), CString("bar"), false, nullptr)), "");
  auto* bar = static_cast<WheelBar*>(child);
  CAttrMap args;
  args.findOrInsert(CString("delta"))->value.setInt(-1);
  ASSERT_EQ(takeAllLines(text->forwardMouseWheel(args)), "");
  EXPECT_TRUE(bar->steps.empty()); // not scrollable
  text->scrollable = true;
  ASSERT_EQ(takeAllLines(text->forwardMouseWheel(args)), "");
  EXPECT_EQ(bar->steps, std::vector<int>{-1});
  ASSERT_EQ(takeAllLines(btn->forwardMouseWheel(args)), "");
}

} // namespace
} // namespace zel
