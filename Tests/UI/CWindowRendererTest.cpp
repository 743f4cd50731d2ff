// The window renderer on the headless window system: initialisation and its
// errors, ids, opening on "content-ready", scale, alignment, the frame
// cycle's first paint, closing, the pointer wrap-around and the paint
// pass's distribution arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/CHeadlessWindow.h"
#include "Core/CCreatorTable.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "Support/ObjectTree.h"
#include "UI/CIntervalTimer.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::takeAllLines;

// A window that logs whether its "perform-close-window" ran inside the
// shared data's pump.
class CloseLogWindow : public CWindowRenderer {
public:
  static CObject* create() { return createObject<CloseLogWindow>(); }
  [[nodiscard]] CError* onPerformCloseWindow() override {
    closes.push_back(sharedData.get()->isPumping() ? "during" : "after");
    return CWindowRenderer::onPerformCloseWindow();
  }
  std::vector<std::string> closes;

protected:
  ~CloseLogWindow() override = default;
};

const CCreatorRecord kRendererCreators[] = {
    {"test:close-log-window", &CloseLogWindow::create, &CWindowRenderer::registerHandlers},
    {"", nullptr, nullptr},
};

class CWindowRendererTest : public ::testing::Test {
protected:
  CWindowRendererTest() { test::registerOnce(kRendererCreators); }

  // A root view of w x h pixels (total rectangle too) under owner ("ui" when
  // null) with attributes given as name, value pairs.
  test::EditorView* addRoot(const char* name, CObject* owner, double w, double h,
                            std::initializer_list<std::pair<const char*, const char*>> attrs = {}) {
    test::EditorView* root = owner ? editor.addRootView(name, owner, w, h) : editor.addView(name, nullptr, 0, 0, w, h);
    root->viewArea->totalRect = {0, 0, w, h};
    for (const auto& [k, v] : attrs) test::setText(root, k, v);
    return root;
  }

  // Creates "window-renderer" under root with its timers and runs its
  // initialisation; the error text ("" on success) goes to error.
  CWindowRenderer* addRenderer(CView* root, std::string& error,
                               std::initializer_list<std::pair<const char*, const char*>> attrs = {},
                               const char* tag = "ui:window-renderer") {
    CObject* child = nullptr;
    EXPECT_EQ(takeAllLines(root->addChild(&child, CString(tag), CString("window-renderer"), 0)), "");
    auto* window = static_cast<CWindowRenderer*>(child);
    for (const auto& [k, v] : attrs) test::setText(window, k, v);
    CError* e = window->init();
    if (!e) e = window->initAttributes();
    if (!e) {
      CAttrMap fps;
      fps.findOrInsert(CString("fps"))->value.setInt(40);
      CUpdateTimer* render = nullptr;
      CUpdateTimer* deactivate = nullptr;
      CIntervalTimer* pos = nullptr;
      e = window->createChild(&render, CString("ui:update-timer"), CString("render-timer"), false, nullptr, &fps);
      if (!e)
        e = window->createChild(&deactivate, CString("ui:update-timer"), CString("deactivate-timer"), false, nullptr, &fps);
      if (!e)
        e = window->createChild(&pos, CString("ui:interval-timer"), CString("update-actual-pos-timer"), false, nullptr);
    }
    if (!e) e = window->initChilds();
    error = takeAllLines(e);
    return window;
  }

  CWindowRenderer* openMain(std::initializer_list<std::pair<const char*, const char*>> rootAttrs = {{"window-alignment", "center"}}) {
    mainRoot = addRoot("main-window", nullptr, 620, 168, rootAttrs);
    std::string error;
    CWindowRenderer* window = addRenderer(mainRoot, error, {{"is-main-window", "true"}});
    EXPECT_EQ(error, "");
    EXPECT_EQ(takeAllLines(window->runEvent(CString("content-ready"))), "");
    return window;
  }

  CHeadlessWindow* headless(CWindowRenderer* window) { return static_cast<CHeadlessWindow*>(window->nativeWindow); }

  [[nodiscard]] CError* paint(CWindowRenderer* window, double x, double y, double w, double h) {
    CAttrMap args;
    args.findOrInsert(CString("x"))->value.setDouble(x);
    args.findOrInsert(CString("y"))->value.setDouble(y);
    args.findOrInsert(CString("width"))->value.setDouble(w);
    args.findOrInsert(CString("height"))->value.setDouble(h);
    return window->runEvent(CString("paint"), args);
  }

  test::HeadlessEditor editor;
  test::EditorView* mainRoot = nullptr;
};

TEST_F(CWindowRendererTest, InitErrors) {
  std::string error;
  CObject* notAView = editor.root()->findObject(CString("ui"));
  CObject* child = nullptr;
  ASSERT_EQ(takeAllLines(notAView->addChild(&child, CString("ui:window-renderer"), CString("stray"), 0)), "");
  error = takeAllLines(child->init());
  EXPECT_NE(error.find("Unable to find root view."), std::string::npos) << error;

  test::EditorView* noMap = addRoot("no-map", nullptr, 100, 100);
  delete noMap->sectorMap;
  noMap->sectorMap = nullptr;
  addRenderer(noMap, error);
  EXPECT_NE(error.find("Unable to find sector map."), std::string::npos) << error;

  test::EditorView* noTimer = addRoot("no-timer", nullptr, 100, 100);
  CObject* bare = nullptr;
  ASSERT_EQ(takeAllLines(noTimer->addChild(&bare, CString("ui:window-renderer"), CString("window-renderer"), 0)), "");
  EXPECT_EQ(takeAllLines(bare->init()), "");
  EXPECT_EQ(takeAllLines(bare->initAttributes()), "");
  error = takeAllLines(bare->initChilds());
  EXPECT_NE(error.find("render-timer"), std::string::npos) << error;
}

TEST_F(CWindowRendererTest, IdsFollowOneAnother) {
  std::string error;
  CWindowRenderer* a = addRenderer(addRoot("a", nullptr, 100, 100, {{"window-alignment", "cursor"}}), error);
  CWindowRenderer* b = addRenderer(addRoot("b", nullptr, 100, 100, {{"window-alignment", "cursor"}}), error);
  EXPECT_EQ(b->windowId, a->windowId + 1);
  EXPECT_EQ(test::text(a->getRootView()->getAttrString("window")), "ui.a.window-renderer");
}

TEST_F(CWindowRendererTest, OpensCentredAndFirstPaintFinishesTheScale) {
  EXPECT_EQ(test::takeMessage(editor.root()->setAttrDouble(CString("VisualScale"), 1.5, 1)), "");
  editor.windows().setDefaultScale(2.0);
  test::ConsoleCapture console;
  CWindowRenderer* window = openMain();
  ASSERT_TRUE(window->isOpen);
  ASSERT_NE(window->nativeWindow, nullptr);
  EXPECT_FALSE(window->inHostView);
  EXPECT_EQ(window->nativeWindow->kind(), CWindowKind::main);
  EXPECT_TRUE(headless(window)->isVisible());
  // Before the first paint the pixel ratio is 1: 620 x 168 pixels are points.
  const CScreenRect r = window->nativeWindow->contentRectOnScreen();
  EXPECT_EQ(r.w, 620);
  EXPECT_EQ(r.h, 168);
  // Centred on the visible frame (0, 25, 1440, 875).
  EXPECT_EQ(r.x, 410);
  EXPECT_EQ(r.y, 379);
  EXPECT_EQ(mainRoot->viewArea->scale->uiScale, 1.5);

  EXPECT_EQ(takeAllLines(paint(window, 0, 0, 620, 168)), "");
  EXPECT_EQ(mainRoot->viewArea->scale->pixelRatio, 2.0);
  EXPECT_EQ(mainRoot->viewArea->scale->uiScale, 3.0);
  EXPECT_EQ(takeAllLines(paint(window, 0, 0, 10, 10)), "");
  const auto lines = console.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("First render time:", 0) == 0; }), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Open window on:", 0) == 0; }), 1);
  EXPECT_EQ(window->paintCount, 2u);
}

TEST_F(CWindowRendererTest, PixelRatio) {
  struct Case {
    const char* what;
    double backing;
    bool retina;
    double ratio;
  } cases[] = {{"backing 2", 2.0, false, 2.0}, {"retina on backing 1", 1.0, true, 2.0}, {"backing 0.005", 0.005, false, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::HeadlessEditor local;
    local.windows().setDefaultScale(c.backing);
    test::EditorView* root = local.addView("main-window", nullptr, 0, 0, 100, 100);
    test::setText(root, "window-alignment", "center");
    CObject* child = nullptr;
    ASSERT_EQ(takeAllLines(root->addChild(&child, CString("ui:window-renderer"), CString("window-renderer"), 0)), "");
    auto* window = static_cast<CWindowRenderer*>(child);
    test::setText(window, "is-main-window", "true");
    if (c.retina) test::setText(window, "is-retina-mode", "true");
    ASSERT_EQ(takeAllLines(window->init()), "");
    ASSERT_EQ(takeAllLines(window->initAttributes()), "");
    ASSERT_EQ(takeAllLines(window->updateScale(false)), "");
    EXPECT_EQ(root->viewArea->scale->pixelRatio, c.retina ? 2.0 : 1.0); // no native window yet
    window->nativeWindow = nullptr;
    std::unique_ptr<CNativeWindow> native;
    CWindowStatus status;
    native = local.windows().createTopLevel({0, 0, 100, 100}, CWindowKind::main, nullptr, window, status);
    window->nativeWindow = native.get();
    ASSERT_EQ(takeAllLines(window->updateScale(false)), "");
    EXPECT_EQ(root->viewArea->scale->pixelRatio, c.ratio);
    window->nativeWindow = nullptr;
  }
}

TEST_F(CWindowRendererTest, EmbeddedInTheHostWindow) {
  EXPECT_EQ(test::takeMessage(editor.root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(0x2a)), 1)), "");
  // No "window-alignment": an embedded main window is never placed.
  CWindowRenderer* window = openMain({});
  ASSERT_TRUE(window->isOpen);
  EXPECT_TRUE(window->inHostView);
  EXPECT_EQ(window->nativeWindow->kind(), CWindowKind::embedded);
  EXPECT_EQ(window->frame.w, 620);
  EXPECT_EQ(window->frame.h, 168);
}

// The host's content scale is the backing scale of the embedded window and
// of the windows it opens.
TEST_F(CWindowRendererTest, WindowsOfAnEmbeddedEditorTakeItsBackingScale) {
  EXPECT_EQ(test::takeMessage(editor.root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(0x2a)), 1)), "");
  CWindowRenderer* main = openMain({});
  ASSERT_TRUE(main->inHostView);
  main->nativeWindow->setBackingScale(2.0);
  EXPECT_EQ(mainRoot->viewArea->scale->pixelRatio, 2.0);
  test::EditorView* opener = editor.addView("knob", mainRoot, 100, 20, 40, 40);
  opener->viewArea->totalRect = {100, 20, 40, 40};
  test::EditorView* popupRoot = addRoot("popup", opener, 200, 300,
                                        {{"window-alignment", "right"}, {"opener", "ui.main-window.knob"}});
  std::string error;
  CWindowRenderer* popup = addRenderer(popupRoot, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("content-ready"))), "");
  ASSERT_NE(popup->nativeWindow, nullptr);
  EXPECT_EQ(popup->nativeWindow->kind(), CWindowKind::auxiliary);
  EXPECT_EQ(popup->nativeWindow->backingScale(), 2.0);
  EXPECT_EQ(popupRoot->viewArea->scale->pixelRatio, 2.0);
}

TEST_F(CWindowRendererTest, MissingAlignmentStopsATopLevelWindow) {
  mainRoot = addRoot("main-window", nullptr, 620, 168);
  std::string error;
  CWindowRenderer* window = addRenderer(mainRoot, error, {{"is-main-window", "true"}});
  ASSERT_EQ(error, "");
  error = takeAllLines(window->runEvent(CString("content-ready")));
  EXPECT_NE(error.find("Invalid window alignment ''"), std::string::npos) << error;
  EXPECT_FALSE(window->isOpen);
}

TEST_F(CWindowRendererTest, PopupRightOfItsOpenersWindow) {
  CWindowRenderer* main = openMain();
  mainRoot->viewArea->totalRect = {0, 0, 800, 168};
  test::EditorView* opener = editor.addView("knob", mainRoot, 100, 20, 40, 40);
  opener->viewArea->totalRect = {100, 20, 40, 40};
  test::EditorView* popupRoot = addRoot("popup", opener, 200, 300,
                                        {{"window-alignment", "right"},
                                         {"is-popup-window", "true"},
                                         {"opener", "ui.main-window.knob"},
                                         {"window-x", "500"},
                                         {"window-y", "400"}});
  std::string error;
  CWindowRenderer* popup = addRenderer(popupRoot, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(takeAllLines(popup->createWindow()), "");
  EXPECT_EQ(popup->requestedPos.x, 500 + 700);
  EXPECT_EQ(popup->requestedPos.y, 400 - 60);
  EXPECT_EQ(popup->getAttrInt("x"), 1200);
  EXPECT_EQ(popup->getParentWindow(), main);
  EXPECT_EQ(popup->getRootWindow(), main);
}

TEST_F(CWindowRendererTest, PopupMovesAboveItsOpenerWhenItDoesNotFitBelow) {
  openMain();
  // The main window's content lies at (410, 379); the opener sits low in it.
  test::EditorView* opener = editor.addView("menu", mainRoot, 10, 130, 60, 20);
  opener->viewArea->totalRect = {10, 130, 60, 20};
  test::EditorView* popupRoot = addRoot("popup", opener, 100, 300,
                                        {{"window-alignment", "bottom"},
                                         {"is-popup-window", "true"},
                                         {"opener", "ui.main-window.menu"},
                                         {"window-x", "420"},
                                         {"window-y", "529"}});
  std::string error;
  CWindowRenderer* popup = addRenderer(popupRoot, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(takeAllLines(popup->createWindow()), "");
  // Above: the opener's top (379 + 130) less the popup's 300 points.
  EXPECT_EQ(popup->requestedPos.y, 209);
}

TEST_F(CWindowRendererTest, UpdateWindowScaleModes) {
  CWindowRenderer* window = openMain();
  for (const char* mode : {"1", "2"}) {
    CAttrMap args;
    args.findOrInsert(CString("mode"))->value.setFromText(mode);
    EXPECT_EQ(takeAllLines(window->runEvent(CString("update-window-scale"), args)), "") << mode;
  }
  for (const char* mode : {"3", "abc"}) {
    CAttrMap args;
    args.findOrInsert(CString("mode"))->value.setFromText(mode);
    EXPECT_NE(takeAllLines(window->runEvent(CString("update-window-scale"), args)).find("Invalid mode."),
              std::string::npos)
        << mode;
  }
}

TEST_F(CWindowRendererTest, PointerWrapsAroundNearScreenEdges) {
  CWindowRenderer* window = openMain();
  struct Case {
    CScreenPoint at;
    bool moves;
    CScreenPoint to;
  } cases[] = {
      {{1371, 400}, true, {71, 400}},
      {{30, 400}, true, {1330, 400}},
      {{700, 400}, false, {}},
      {{700, 880}, true, {700, 880 + 140 - 875}},
      {{700, 60}, true, {700, 60 + 875 - 140}},
  };
  for (const Case& c : cases) {
    editor.windows().setPointer(c.at);
    const size_t before = editor.windows().warps().size();
    EXPECT_EQ(takeAllLines(window->runEvent(CString("wrap-around-mouse-cursor"))), "");
    if (!c.moves) {
      EXPECT_EQ(editor.windows().warps().size(), before) << c.at.x;
      continue;
    }
    ASSERT_EQ(editor.windows().warps().size(), before + 1) << c.at.x;
    EXPECT_EQ(editor.windows().warps().back().x, c.to.x);
    EXPECT_EQ(editor.windows().warps().back().y, c.to.y);
  }
}

TEST_F(CWindowRendererTest, RenderTimerWaitsForTheFirstPaintThenAsksForThePendingRectangle) {
  CWindowRenderer* window = openMain();
  CHeadlessWindow* native = headless(window);
  native->deliverExpose();
  EXPECT_EQ(takeAllLines(window->runEvent(CString("render-timer"))), "");
  EXPECT_EQ(native->invalidArea().w, 0);
  EXPECT_EQ(takeAllLines(paint(window, 0, 0, 620, 168)), "");
  window->sectorMap->addDirtyRect({10, 10, 20, 20}, nullptr);
  EXPECT_EQ(takeAllLines(window->runEvent(CString("render-timer"))), "");
  EXPECT_EQ(native->invalidArea().x, 10);
  EXPECT_EQ(native->invalidArea().w, 20);
  EXPECT_EQ(native->invalidArea().h, 20);
}

TEST_F(CWindowRendererTest, EmptyPaintKeepsThePendingRectangle) {
  CWindowRenderer* window = openMain();
  EXPECT_EQ(takeAllLines(paint(window, 0, 0, 620, 168)), "");
  window->sectorMap->addDirtyRect({10, 10, 20, 20}, nullptr);
  EXPECT_EQ(takeAllLines(paint(window, 0, 0, 0, 0)), "");
  EXPECT_EQ(window->sectorMap->getPendingPixelRect().w, 20);
  EXPECT_EQ(takeAllLines(paint(window, 0, 0, 100, 100)), "");
  EXPECT_EQ(window->sectorMap->getPendingPixelRect().w, 0);
}

TEST_F(CWindowRendererTest, ExposeAndCloseFromTheWindowSystem) {
  CWindowRenderer* window = openMain();
  CHeadlessWindow* native = headless(window);
  CRawInput expose;
  expose.kind = CRawInputKind::expose;
  expose.area = {0, 0, 620, 168};
  native->inject(expose);
  EXPECT_EQ(window->paintCount, 1u);
  auto* closer = editor.find<test::EditorCloser>("ui.window-shared-data.window-closer");
  CRawInput close;
  close.kind = CRawInputKind::closeRequest;
  native->inject(close);
  ASSERT_FALSE(closer->calls.empty());
  EXPECT_EQ(closer->calls.back(), "start 7");
}

// Activation from the window system (the host's window around the editor
// gaining and losing focus): the open popup, which has no activation of
// its own, is marked deactivated and closes at its deactivate tick unless
// activated again first; an activated window that holds the key focus
// takes it back from the window system, and keys reach the view that had
// it.
TEST_F(CWindowRendererTest, ActivationFromTheWindowSystem) {
  CWindowRenderer* main = openMain();
  CHeadlessWindow* native = headless(main);
  test::EditorView* field = editor.addView("field", mainRoot, 10, 10, 40, 20);
  field->focusable = true;
  ASSERT_EQ(takeAllLines(editor.shared()->setKeyFocus(field, false)), "");
  ASSERT_TRUE(native->hasKeyFocus());
  test::EditorView* popupRoot = addRoot("popup", field, 100, 100, {{"window-alignment", "center"}});
  std::string error;
  CWindowRenderer* popup = addRenderer(popupRoot, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(takeAllLines(popup->createWindow()), "");
  editor.shared()->setCurrentPopup(field, popup);
  auto inject = [&](CRawInputKind kind) {
    CRawInput input;
    input.kind = kind;
    native->inject(input);
  };

  // The window system took the key focus away with the activation.
  native->releaseKeyFocus();
  inject(CRawInputKind::deactivate);
  EXPECT_TRUE(popup->getAttrBool("popup-deactivated"));
  inject(CRawInputKind::activate);
  EXPECT_FALSE(popup->getAttrBool("popup-deactivated"));
  EXPECT_TRUE(native->hasKeyFocus());
  editor.takeEvents();
  CRawInput key;
  key.kind = CRawInputKind::key;
  key.down = true;
  key.text = "a";
  native->inject(key);
  EXPECT_EQ(editor.takeEvents(), std::vector<std::string>{"field key-press 97"});

  auto* closer = editor.find<test::EditorCloser>("ui.window-shared-data.window-closer");
  ASSERT_NE(closer, nullptr);
  closer->calls.clear();
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("deactivate-timer"))), "");
  EXPECT_TRUE(closer->calls.empty());
  inject(CRawInputKind::deactivate);
  ASSERT_EQ(takeAllLines(popup->runEvent(CString("deactivate-timer"))), "");
  EXPECT_FALSE(closer->calls.empty());
}

// What a view asks of its open window: position, pointer in window and
// view pixels with the 0.01-pixel tolerance, pointer moves in window pixels.
TEST_F(CWindowRendererTest, ViewWindowOperations) {
  CWindowRenderer* window = openMain();
  test::EditorView* knob = editor.addView("knob", mainRoot, 10, 10, 20, 20);
  knob->viewArea->totalRect = {10, 10, 20, 20};
  EXPECT_EQ(knob->getWindowRenderer(), window);
  EXPECT_EQ(knob->getTopRootView(), mainRoot);
  double x = 0, y = 0;
  knob->getWindowPosition(x, y);
  EXPECT_EQ(x, window->actualPos.x);
  EXPECT_EQ(y, window->actualPos.y);
  EXPECT_EQ(knob->getNativeWindow(), window->nativeWindow);

  const struct {
    double dx;
    bool inside;
  } cases[] = {{-0.02, false}, {-0.005, true}, {19.995, true}, {20.02, false}};
  for (const auto& c : cases) {
    editor.shared()->hidInfo.mouse = {window->actualPos.x + 10 + c.dx, window->actualPos.y + 15};
    CScreenPoint p;
    EXPECT_EQ(knob->getMousePos(p, true, true), c.inside) << c.dx;
    EXPECT_NEAR(p.x, c.dx, 1e-9);
    EXPECT_NEAR(p.y, 5, 1e-9);
  }
  CScreenPoint p;
  knob->getMousePos(p, true, false);
  EXPECT_NEAR(p.x, 30.02, 1e-9); // window pixels, from the last pointer

  // At a pixel ratio of 2, 100 pixels right of the origin are 50 points.
  mainRoot->viewArea->scale->pixelRatio = 2.0;
  mainRoot->viewArea->scale->invPixelRatio = 0.5;
  knob->moveMouseCursor({100, 40});
  EXPECT_NEAR(editor.windows().pointerPosition().x, window->actualPos.x + 50, 1e-9);
  EXPECT_NEAR(editor.windows().pointerPosition().y, window->actualPos.y + 20, 1e-9);
}

TEST_F(CWindowRendererTest, PerformCloseReleasesTheRootView) {
  CWindowRenderer* window = openMain();
  CHeadlessWindow* native = headless(window);
  EXPECT_EQ(takeAllLines(window->runEvent(CString("perform-close-window"))), "");
  EXPECT_FALSE(native == nullptr);
  EXPECT_EQ(window->nativeWindow, nullptr);
  EXPECT_TRUE(editor.windows().windows().empty());
  editor.loop().runPending();
  EXPECT_EQ(editor.root()->findObject(CString("ui.main-window")), nullptr);
}

// A window leaving the tree takes its "window-tag" out of the top root
// view's open popups, so that the next window of that tag is recorded anew;
// an entry that already names a newer window of the tag stays.
TEST_F(CWindowRendererTest, DetachForgetsTheWindowTag) {
  openMain();
  std::string error;
  auto popup = [&](const char* name) {
    test::EditorView* root = addRoot(name, mainRoot, 100, 50, {{"window-alignment", "cursor"}, {"window-tag", "menu"}});
    CWindowRenderer* window = addRenderer(root, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(window->getParentWindow(), editor.find<CWindowRenderer>("ui.main-window.window-renderer"));
    mainRoot->popupWindows.findOrInsert(CString("menu"))->value = window->getFullName();
    return root;
  };
  auto entry = [&]() -> std::string {
    auto* node = mainRoot->popupWindows.find(CString("menu"));
    return node ? test::text(node->value) : "none";
  };
  popup("first")->release();
  EXPECT_EQ(entry(), "none");
  test::EditorView* second = popup("second");
  EXPECT_EQ(entry(), "ui.main-window.second.window-renderer");
  test::EditorView* third = popup("third");
  second->release();
  EXPECT_EQ(entry(), "ui.main-window.third.window-renderer");
  third->release();
  EXPECT_EQ(entry(), "none");
}

// Closes that reach a window while the shared data's pump dispatches (here
// two posted ones, run as the pump waits) wait for the pump and then run
// once; the main window keeps the pump's answer true.
TEST_F(CWindowRendererTest, CloseDuringAPumpRunsOnceAfterIt) {
  openMain();
  std::string error;
  test::EditorView* root = addRoot("aux", nullptr, 200, 100, {{"window-alignment", "cursor"}});
  auto* window = static_cast<CloseLogWindow*>(addRenderer(root, error, {}, "test:close-log-window"));
  ASSERT_EQ(error, "");
  ASSERT_EQ(takeAllLines(window->runEvent(CString("content-ready"))), "");
  const size_t open = editor.windows().windows().size();
  while (editor.windows().pumpEvents(CMainLoop::Duration::zero())) {
  }
  CAttrMap args;
  for (int i = 0; i < 2; ++i) window->postToBridge(window->getFullName(), CString("perform-close-window"), args);
  EXPECT_TRUE(editor.shared()->pumpEvents(false, 1));
  EXPECT_EQ(window->closes, (std::vector<std::string>{"during", "during", "after"}));
  EXPECT_TRUE(window->closeDeferred);
  EXPECT_EQ(editor.windows().windows().size(), open - 1);
  editor.loop().runPending();
  EXPECT_EQ(editor.root()->findObject(CString("ui.aux")), nullptr);
  EXPECT_TRUE(editor.shared()->pumpEvents(false, 1));
}

TEST(CWindowRendererPaintPass, HelpersAndTasks) {
  const std::pair<int32_t, int32_t> helpers[] = {{1, 0}, {2, 0}, {4, 1}, {8, 2}, {16, 5}, {20, 7}, {24, 8}, {64, 8}};
  for (const auto& [processors, expected] : helpers)
    EXPECT_EQ(CWindowRenderer::helperCount(processors), expected) << processors;
  struct Case {
    int32_t helpers;
    uint64_t draws, pixels;
    int32_t tasks;
  } cases[] = {{2, 10, 800000, 1}, {2, 3, 299000, 1}, {2, 0, 299000, 0}, {1, 20, 1500000, 1}, {8, 20, 1500000, 3}, {0, 100, 9000000, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CWindowRenderer::taskCount(c.helpers, c.draws, c.pixels), c.tasks) << c.draws << " " << c.pixels;
}

TEST(CWindowRendererPaintPass, SubtractRect) {
  auto parts = [](CBitmapRect r, CBitmapRect s) {
    std::vector<CBitmapRect> out;
    CWindowRenderer::subtractRect(r, s, out);
    std::string text;
    for (const CBitmapRect& p : out)
      text += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.w) + "," + std::to_string(p.h) + " ";
    return text;
  };
  EXPECT_EQ(parts({0, 0, 10, 10}, {20, 20, 5, 5}), "0,0,10,10 ");
  EXPECT_EQ(parts({0, 0, 10, 10}, {0, 0, 10, 10}), "");
  EXPECT_EQ(parts({0, 0, 10, 10}, {2, 3, 4, 5}), "0,0,2,10 6,0,4,10 2,0,4,3 2,8,4,2 ");
  EXPECT_EQ(parts({0, 0, 10, 10}, {5, -5, 20, 20}), "0,0,5,10 ");
}

} // namespace
} // namespace zel
