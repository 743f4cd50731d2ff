// The window opener on the manual main loop: a request without a wait-for
// object opens at once with no timer; a waiting one gets an update timer
// that ticks with no window open, opens once its object has gone or is
// dropped after its wait timeout; one request per parent and tag; popups
// tell the top window; a failing pass does not open again what it opened.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Support/DataSetLoad.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"

namespace zel {
namespace {

using test::takeAllLines;
using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// A view that logs the "popup-created" it gets.
class OpenerView : public CView {
public:
  static CObject* create() { return createObject<OpenerView>(); }
  [[nodiscard]] CError* onPopupCreated(CAttrMap& args) override {
    auto text = [&](const char* name) {
      auto* node = args.find(CString(name));
      return node ? test::text(node->value.getString()) : std::string("-");
    };
    log.push_back("created " + text("is-local-popup") + " " + text("window") + " " + text("window-tag"));
    return nullptr;
  }
  Log log;

protected:
  ~OpenerView() override = default;
};

const CCreatorRecord kOpenerCreators[] = {
    {"test:opener-view", &OpenerView::create, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

// The windows the tests open, the opener's timer and a top window.
const char* const kTemplates = R"(<data-set>
  <template name="ui:window-opener-timer" creator="ui:update-timer"/>
  <template name="test:panel" creator="test:editor-view" is-root-view="true" window="ui.main.panel.window-renderer"/>
  <template name="test:local" creator="test:editor-view" is-root-view="true" is-local-popup="true"/>
  <template name="test:popup" creator="test:editor-view" is-root-view="true" is-popup-window="true"/>
  <template name="test:bad-window" creator="ui:window-renderer"/>
  <template name="test:window" creator="ui:window-renderer">
    <ui:update-timer name="render-timer" fps="40"/>
    <ui:interval-timer name="update-actual-pos-timer"/>
  </template>
</data-set>)";

class CWindowOpenerTest : public testing::Test {
protected:
  CWindowOpenerTest() {
    test::registerOnce(kOpenerCreators);
    EXPECT_EQ(takeAllLines(test::loadBytes(editor.root(), templates, true, 0)), "");
    CAttrMap attributes;
    attributes.findOrInsert(CString("interval-timer-tag"))->value.setFromText("ui:window-opener-timer");
    attributes.findOrInsert(CString("update-interval"))->value.setFromText("0.2");
    attributes.findOrInsert(CString("wait-timeout"))->value.setFromText("5");
    EXPECT_EQ(takeAllLines(ui()->createChild(&opener, CString("ui:window-opener"), CString("opener"), false, nullptr,
                                             &attributes)),
              "");
    CAttrMap pending;
    pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
    EXPECT_EQ(takeAllLines(ui()->createChild(&main, CString("test:opener-view"), CString("main"), false, &pending)), "");
    EXPECT_EQ(takeAllLines(ui()->addChild(&old, CString("core:object"), CString("old"), 0)), "");
  }

  // Files tag as name under "ui.main", waiting for waitFor; the error text.
  std::string request(const char* tag, const char* name, const char* waitFor = "", bool showError = false,
                      const char* title = nullptr) {
    CAttrMap attributes;
    if (title) attributes.findOrInsert(CString("title"))->value.setFromText(title);
    return takeAllLines(opener->queueOpenRequest(CString("ui.main"), CString(tag), CString(name), &attributes,
                                                 CString(waitFor), showError));
  }
  CObject* opened(const char* name) { return main->findChild(CString(name)); }
  // The main view as the root view of a window.
  void giveMainAWindow() {
    CWindowRenderer* window = nullptr;
    main->viewArea->clipRect = main->viewArea->totalRect = {0, 0, 300, 200};
    ASSERT_EQ(takeAllLines(main->createChild(&window, CString("test:window"), CString("window-renderer"), true, nullptr)), "");
  }
  CObject* ui() { return editor.root()->findObject(CString("ui")); }
  // Moves the clock by d in steps of the opener's 0.2 s beat.
  void wait(CMainLoop::Duration d) {
    for (CMainLoop::Duration done{}; done < d; done += 200ms) editor.loop().advance(200ms);
  }

  // Read in place: outlives the templates.
  const std::vector<uint8_t> templates = test::compileText(kTemplates);
  test::HeadlessEditor editor;
  CWindowOpener* opener = nullptr;
  OpenerView* main = nullptr;
  CObject* old = nullptr;
};

TEST_F(CWindowOpenerTest, EmptyWaitForOpensAtOnceWithNoTimer) {
  EXPECT_EQ(request("test:panel", "panel", "", false, "Hello"), "");
  CObject* panel = opened("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(test::text(panel->getAttrString("title")), "Hello");
  EXPECT_EQ(main->log, (Log{"created 0 ui.main.panel.window-renderer test:panel"}));
  EXPECT_EQ(opener->getRequestCount(), 0u);
  EXPECT_EQ(opener->getUpdateTimer(), nullptr);
  EXPECT_EQ(opener->findChild(CString("update-timer")), nullptr);

  EXPECT_EQ(request("test:local", "local"), "");
  EXPECT_EQ(main->log.back(), "created 1  test:local");
}

// No window is open anywhere: the update timer still brings the passes.
TEST_F(CWindowOpenerTest, WaitsForTheObjectThenOpens) {
  EXPECT_EQ(request("test:panel", "panel", "ui.old"), "");
  EXPECT_EQ(opened("panel"), nullptr);
  ASSERT_NE(opener->getUpdateTimer(), nullptr);
  EXPECT_EQ(opener->getUpdateTimer()->getInterval(), 200);
  wait(1s);
  EXPECT_EQ(opened("panel"), nullptr);
  old->release();
  wait(200ms);
  EXPECT_NE(opened("panel"), nullptr);
  EXPECT_EQ(main->log.size(), 1u);
  EXPECT_EQ(opener->getRequestCount(), 0u);
  EXPECT_EQ(opener->getUpdateTimer(), nullptr);
  editor.loop().runPending();
  EXPECT_EQ(opener->findChild(CString("update-timer")), nullptr);
  wait(1s);
  EXPECT_EQ(main->log.size(), 1u);
}

TEST_F(CWindowOpenerTest, WaitingTimesOut) {
  EXPECT_EQ(request("test:panel", "panel", "ui.old"), "");
  wait(4800ms);
  EXPECT_EQ(opener->getRequestCount(), 1u);
  wait(600ms);
  EXPECT_EQ(opener->getRequestCount(), 0u);
  EXPECT_EQ(opener->getUpdateTimer(), nullptr);
  old->release();
  wait(1s);
  EXPECT_EQ(opened("panel"), nullptr);
  EXPECT_TRUE(main->log.empty());
}

// The same parent and tag again: one request with the latest arguments and
// a fresh time.
TEST_F(CWindowOpenerTest, OneRequestPerParentAndTag) {
  EXPECT_EQ(request("test:panel", "first", "ui.old"), "");
  wait(4s);
  EXPECT_EQ(request("test:panel", "second", "ui.old"), "");
  EXPECT_EQ(opener->getRequestCount(), 1u);
  wait(4s);
  old->release();
  wait(200ms);
  EXPECT_EQ(opened("first"), nullptr);
  EXPECT_NE(opened("second"), nullptr);
}

// A pass that fails keeps the failing request and those after it, but not
// the windows it opened before the failure; with showError the failure is
// the parent's to show and the pass goes on.
TEST_F(CWindowOpenerTest, AFailingPassDoesNotOpenAgain) {
  EXPECT_EQ(request("test:panel", "panel", "ui.old"), "");
  EXPECT_EQ(request("test:missing", "broken", "ui.old"), "");
  EXPECT_EQ(request("test:local", "local", "ui.old"), "");
  old->release();
  for (int pass = 0; pass < 3; ++pass) {
    const std::string error = takeAllLines(opener->onUpdateTimer());
    EXPECT_NE(error.find("test:missing"), std::string::npos) << error;
  }
  EXPECT_NE(opened("panel"), nullptr);
  EXPECT_EQ(opened("panel#2"), nullptr);
  EXPECT_EQ(main->log.size(), 1u);
  EXPECT_EQ(opener->getRequestCount(), 2u);

  EXPECT_EQ(request("test:missing", "broken", "", true), "");
  EXPECT_NE(opened("local"), nullptr);
  EXPECT_EQ(opener->getRequestCount(), 0u);
  EXPECT_EQ(main->log.size(), 2u);

  // A window whose initialisation fails (no render timer) is not left half
  // made in the tree.
  EXPECT_NE(request("test:bad-window", "bad", "", false).find("render-timer"), std::string::npos);
  EXPECT_EQ(opened("bad"), nullptr);
  EXPECT_EQ(opener->getRequestCount(), 1u);
}

// A popup window tells the window of the parent's top root view, which
// records the parent as the current popup's opener.
TEST_F(CWindowOpenerTest, PopupTellsTheTopWindow) {
  giveMainAWindow();
  EXPECT_EQ(request("test:popup", "popup-1"), "");
  EXPECT_NE(opened("popup-1"), nullptr);
  EXPECT_EQ(editor.shared()->getPopupOpener(), main);
  EXPECT_EQ(main->log, (Log{"created 1  test:popup"}));
}

// With showError the parent view shows the failure in its error popup: a
// toggle of its "win-error-message-tag" (the editor's recording opener
// takes it), and the pass goes on without an error.
TEST_F(CWindowOpenerTest, ShowErrorsGoToTheParentsErrorPopup) {
  giveMainAWindow();
  test::setText(main, "win-error-message-tag", "test:error");
  EXPECT_EQ(request("test:missing", "broken", "", true), "");
  EXPECT_EQ(opener->getRequestCount(), 0u);
  auto* shown = editor.find<test::EditorOpener>("ui.window-shared-data.window-opener");
  ASSERT_EQ(shown->requests.size(), 1u);
  EXPECT_EQ(shown->requests[0].rfind("ui.main test:error popup-", 0), 0u) << shown->requests[0];
}

} // namespace
} // namespace zel
