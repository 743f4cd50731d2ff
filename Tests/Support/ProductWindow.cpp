#include "Support/ProductWindow.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Platform/CHeadlessWindow.h"
#include "Support/ErrorLines.h"
#include "Support/ObjectTree.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel::test {

namespace {

// The preferences shared by the maker's editors live in the global store.
CObject* withGlobalStore(ProductSharedData& data) {
  data.folders().global();
  return data.root();
}

} // namespace


ProductWindow::ProductWindow(double uiScale, double pixelRatio, int32_t channels)
    : editor("UserInterface.xml", withGlobalStore(shared), nullptr, channels) {
  EXPECT_EQ(editor.loadError, "");
  window = editor.find<CWindowRenderer>("ui.main-window.window-renderer");
  main = editor.find<CView>("ui.main-window");
  if (!window || !main || !window->nativeWindow) {
    ADD_FAILURE() << "no open main window";
    return;
  }
  // The audio side's answers (its channel counts among them) reach the
  // editor before the first frame.
  auto* connector = editor.find<CParamInterfaceClientConnectorUni>("ui.interface-client-connector");
  EXPECT_NE(connector, nullptr);
  for (int i = 0; connector && i < 2; ++i) {
    EXPECT_EQ(takeAllLines(connector->pollBaseData()), "");
    editor.loop().runPending();
  }
  EXPECT_EQ(takeMessage(editor.root()->setAttrDouble(CString("VisualScale"), uiScale, 1)), "");
  static_cast<CHeadlessWindow*>(window->nativeWindow)->setBackingScale(pixelRatio);
  EXPECT_EQ(takeAllLines(window->runEvent(CString("update-pixel-size"))), "");
  EXPECT_EQ(takeAllLines(main->viewArea->update()), "");
  EXPECT_EQ(takeAllLines(paint()), "");
}

CError* ProductWindow::paint() { return paintWholeWindow(window); }

CFramebufferSurface& ProductWindow::framebuffer() { return framebufferOf(window); }

void ProductWindow::settle() {
  for (int i = 0; i < 4; ++i) {
    editor.loop().advance(std::chrono::milliseconds(250));
    editor.loop().runPending();
    EXPECT_EQ(takeAllLines(window->runEvent(CString("render-timer"))), "");
    EXPECT_EQ(takeAllLines(main->viewArea->update()), "");
    EXPECT_EQ(takeAllLines(paint()), "");
  }
}

void ProductWindow::input(CRawInputKind kind, double x, double y, CMouseButton button, bool down, uint32_t held,
                          CWindowRenderer* target) {
  editor.inject(static_cast<CHeadlessWindow*>((target ? target : window)->nativeWindow),
                pointerInput(kind, x, y, button, down, held));
}

void ProductWindow::hover(const std::string& path) {
  CView* v = view(path);
  ASSERT_NE(v, nullptr) << path;
  const CViewAreaRect& r = v->viewArea->totalRect;
  input(CRawInputKind::move, r.x + r.width / 2, r.y + r.height / 2);
}

CFramebufferSurface& framebufferOf(CWindowRenderer* window) {
  return static_cast<CHeadlessWindow*>(window->nativeWindow)->framebuffer();
}

CView* ProductWindow::view(const std::string& path) { return editor.find<CView>(("ui.main-window." + path).c_str()); }

Rect ProductWindow::rectOf(CView* v) { return pixelRect(v); }

std::map<std::string, CView*> ProductWindow::namedViewsBelow(CView* root) { return test::namedViewsBelow(root); }

void forEachOtherWindow(ProductWindow& w, const std::function<void(CView* root)>& check) {
  for (const char* tag : {"ui:win-settings", "ui:win-preset-manager", "ui:win-uicolor-presets",
                          "ui:win-global-settings", "ui:uicolor-editor"}) {
    SCOPED_TRACE(tag);
    OtherWindow other(w, tag);
    if (!other.root) continue;
    check(other.root);
  }
}

OtherWindow::OtherWindow(ProductWindow& w, const char* tag) : owner(w) {
  CView* made = nullptr;
  EXPECT_EQ(takeAllLines(w.main->createChild(&made, CString(tag), CString("checked"), true, nullptr)), "");
  if (!made) return;
  root = made;
  for (int i = 0; i < 4; ++i) w.editor.loop().runPending();
  EXPECT_EQ(takeAllLines(root->viewArea->update()), "");
  renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
}

OtherWindow::~OtherWindow() {
  if (!root) return;
  root->release();
  for (int i = 0; i < 4; ++i) owner.editor.loop().runPending();
}

void OtherWindow::paint() {
  ASSERT_TRUE(renderer && renderer->nativeWindow);
  EXPECT_EQ(takeAllLines(paintWholeWindow(renderer)), "");
}

CFramebufferSurface& OtherWindow::framebuffer() { return framebufferOf(renderer); }

CView* OtherWindow::view(const std::string& path) {
  return dynamic_cast<CView*>(root->findObject(CString(("." + path).c_str())));
}

} // namespace zel::test
