// Window positions in temporary application data stores: a top window's
// screen position kept on its screen, a child window's offset in unscaled
// units, untrusted stored texts and ids, and what a window stores only
// after the pointer moved over it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/CHeadlessWindow.h"
#include "Support/AppDataFolders.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zel {
namespace {

using test::takeAllLines;

class CWindowPositionTest : public testing::Test {
protected:
  void SetUp() override {
    folders.global();
    folders.local();
  }

  // An open window of w x h points whose root has the position id.
  CWindowRenderer* open(const char* name, CObject* owner, const char* id, double w, double h, bool globally = false) {
    test::EditorView* root = owner ? editor.addRootView(name, owner, w, h) : editor.addView(name, nullptr, 0, 0, w, h);
    root->viewArea->totalRect = root->viewArea->clipRect;
    test::setText(root, "window-alignment", "center");
    test::setText(root, "window-position-id", id);
    test::setText(root, "is-window-position-stored", "true");
    test::setText(root, "is-window-position-storing-enabled", "true");
    if (globally) test::setText(root, "is-window-position-stored-globally", "true");
    std::string error;
    CWindowRenderer* window = editor.openWindow(root, error, {{"is-main-window", owner ? "false" : "true"}});
    EXPECT_EQ(error, "");
    return window;
  }

  // A pointer move over the window, as the content raises it.
  static void pointerMove(CWindowRenderer* window) {
    CRawInput move;
    move.kind = CRawInputKind::move;
    move.position = {1, 1};
    static_cast<CHeadlessWindow*>(window->nativeWindow)->inject(move);
  }

  static CScreenRect at(CWindowRenderer* window) { return window->nativeWindow->contentRectOnScreen(); }

  std::string stored(const char* name, bool globally = false) {
    return test::text((globally ? folders.global() : folders.local()).readString(CString(name), CString()));
  }

  test::AppDataFolders folders;
  test::HeadlessEditor editor;
};

TEST_F(CWindowPositionTest, TopWindowStaysOnItsScreen) {
  // The screen's visible frame is (0, 25, 1440, 875).
  CWindowRenderer* window = open("main", nullptr, "main", 1040, 300);
  window->nativeWindow->setFrame({700.6, 10.4, 1040, 300});
  window->storeWindowPosition();
  EXPECT_EQ(stored("winpos-main"), ""); // the pointer never moved over it
  pointerMove(window);
  window->storeWindowPosition();
  EXPECT_EQ(stored("winpos-main"), "701 10");
  ASSERT_EQ(takeAllLines(window->restoreWindowPosition()), "");
  EXPECT_EQ(at(window).x, 400);
  EXPECT_EQ(at(window).y, 25);

  const struct {
    const char* text;
    double x, y;
  } cases[] = {
      {"900 -12", 400, 25},      // on no screen: stays
      {"100", 400, 25},          // one number
      {"100 200 300", 400, 25},  // three
      {"100 200", 100, 200},
      {"abc 300", 100, 300},     // no number: that axis stays
      {"2000000 40", 100, 40},   // beyond a million points
      {"5.5 50", 100, 50},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(takeAllLines(folders.local().writeString(CString("winpos-main"), CString(c.text), nullptr)), "");
    ASSERT_EQ(takeAllLines(window->restoreWindowPosition()), "") << c.text;
    EXPECT_EQ(at(window).x, c.x) << c.text;
    EXPECT_EQ(at(window).y, c.y) << c.text;
  }
  // Before a scale change the position is stored.
  window->nativeWindow->setFrame({300, 200, 1040, 300});
  CAttrMap mode;
  mode.findOrInsert(CString("mode"))->value.setInt(1);
  ASSERT_EQ(takeAllLines(window->runEvent(CString("update-window-scale"), mode)), "");
  EXPECT_EQ(stored("winpos-main"), "300 200");
}

TEST_F(CWindowPositionTest, ChildWindowInUnscaledUnits) {
  CWindowRenderer* main = open("main", nullptr, "main", 400, 300);
  CView* mainRoot = main->getRootView();
  test::EditorView* anchor = editor.addView("anchor", mainRoot, 0, 0, 10, 10);
  CWindowRenderer* tool = open("tool", anchor, "tool", 100, 100, true);
  ASSERT_EQ(tool->getParentWindow(), main);
  const CScreenRect p = at(main);
  mainRoot->viewArea->scale->uiScale = 2.0;
  tool->nativeWindow->setFrame({p.x + 100, p.y, 100, 100});
  pointerMove(tool);
  tool->storeWindowPosition();
  EXPECT_EQ(stored("winpos-main-tool", true), "50 0");
  mainRoot->viewArea->scale->uiScale = 1.5;
  ASSERT_EQ(takeAllLines(tool->restoreWindowPosition()), "");
  EXPECT_EQ(at(tool).x, p.x + 75);
  EXPECT_EQ(at(tool).y, p.y);

  // A parent without an id: logged, nothing restored.
  test::setText(mainRoot, "window-position-id", "");
  test::ConsoleCapture console;
  ASSERT_EQ(takeAllLines(tool->restoreWindowPosition()), "");
  const auto lines = console.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Parent window position ID is empty.", 0) == 0;
  }));
}

TEST_F(CWindowPositionTest, UntrustedIds) {
  test::ConsoleCapture console;
  CWindowRenderer* window = open("main", nullptr, "a/b", 400, 300);
  pointerMove(window);
  window->storeWindowPosition();
  window->storeWindowPosition();
  EXPECT_EQ(takeAllLines(window->restoreWindowPosition()), "");
  const auto lines = console.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("not a valid item name") != std::string::npos; }),
            1);
  EXPECT_EQ(stored("winpos-a/b"), "");

  test::setText(window->getRootView(), "window-position-id", "");
  EXPECT_NE(takeAllLines(window->restoreWindowPosition()).find("Window position ID is empty."), std::string::npos);
}

} // namespace
} // namespace zel
