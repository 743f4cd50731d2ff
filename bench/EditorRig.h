#pragma once
// The product's editor for the benchmarks: Product/UserInterface.xml with
// the product's shared data and an instance of the product, in the headless
// window system (get) or another one (open), on a manual main loop. Made on
// first use and never released.

#include <string>

#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "ProductStart.h"
#include "Support/ManualMainLoop.h"
#include "Support/ProductWrapper.h"
#include "UI/CStdEventBridge.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CWindowRenderer.h"

namespace zel::bench {

// Drops an error; the benchmark reports a broken rig by skipping.
inline bool ok(CError* e) {
  if (!e) return true;
  delete e;
  return false;
}

// An editor of the process: made on first use, never released.
class EditorRig {
public:
  static EditorRig* get() {
    static EditorRig* rig = [] {
      startLoop();
      return open(*new CHeadlessWindowSystem());
    }();
    return rig;
  }
  // An editor of its own in the window system, which is installed from now
  // on; null when it did not open.
  static EditorRig* open(CWindowSystem& windows) {
    startLoop();
    auto* r = new EditorRig(windows);
    return r->valid ? r : nullptr;
  }

  // The window at a UI scale and pixel ratio, its layout brought up to date.
  bool setScale(double uiScale, double pixelRatio) {
    if (!ok(root->setAttrDouble(CString("VisualScale"), uiScale, 1))) return false;
    window->nativeWindow->setBackingScale(pixelRatio);
    return ok(window->runEvent(CString("update-pixel-size"))) && ok(main->viewArea->update()) && paintAll();
  }
  CView* view(const char* path) { return dynamic_cast<CView*>(root->findObject(CString(path))); }

  // Every area queued for relayout, then one update.
  void fullRelayout() {
    queueAll(main->viewArea);
    zel::dropError(main->viewArea->update());
  }
  // Paints what is dirty, showing the rectangle (window points, from the
  // window's top left).
  bool paint(const CScreenRect& r) {
    CAttrMap args;
    args.findOrInsert(CString("x"))->value.setDouble(r.x);
    args.findOrInsert(CString("y"))->value.setDouble(r.y);
    args.findOrInsert(CString("width"))->value.setDouble(r.w);
    args.findOrInsert(CString("height"))->value.setDouble(r.h);
    return ok(window->runEvent(CString("paint"), args));
  }
  // Every view invalidated and the whole window painted.
  bool paintAll() {
    main->invalidate();
    main->invalidateDescendants();
    const CScreenRect r = window->nativeWindow->contentRectOnScreen();
    return paint({0, 0, r.w, r.h});
  }
  // One view invalidated and painted.
  bool paintOne(CView* v) {
    v->invalidate();
    const CViewAreaRect& t = v->viewArea->totalRect;
    const double k = 1.0 / main->viewArea->scale->pixelRatio;
    return paint({t.x * k, t.y * k, t.width * k, t.height * k});
  }

  CObject* root = nullptr;
  CWindowRenderer* window = nullptr;
  CView* main = nullptr;

private:
  explicit EditorRig(CWindowSystem& windows) {
    if (!bench::startProduct()) return;
    CWindowSystem::install(&windows);
    // The instance the editor's client connector joins, as in a host.
    if (!instance.start(2, 48000.0).empty()) return;
    instanceRoot = instance.getInstanceRoot();
    root = CStdEventBridge::create();
    root->setupNew(new CEventRegistry());
    if (!ok(root->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot, 1))) return;
    if (!ok(root->loadXMLData(CString("UserInterface.xml"), 1))) return;
    window = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
    main = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    valid = window && main && window->nativeWindow && setScale(1.0, 1.0);
  }
  // One loop for every editor of the process, made before the first.
  static void startLoop() { static auto* loop = new test::ManualMainLoop(); (void)loop; }
  static void queueAll(CViewArea* a) {
    a->graph->addRelayoutArea(a);
    for (CViewArea* child : a->children) queueAll(child);
  }

  test::ProductWrapper instance;
  CObject* instanceRoot = nullptr;
  bool valid = false;
};

} // namespace zel::bench
