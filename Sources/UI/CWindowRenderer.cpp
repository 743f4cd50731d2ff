#include "UI/CWindowRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Audio/CAudioWrapper.h"
#include "Core/CConsole.h"
#include "Core/CEventRegistry.h"
#include "Core/ProcessStart.h"
#include "Core/RoundSaturated.h"
#include "Core/TypedLookup.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CUnfairLock.h"
#include "Platform/CWindowSystem.h"
#include "Platform/MonotonicClock.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CViewColors.h"
#include "UI/CViewStateData.h"
#include "UI/CWindowContent.h"
#include "UI/CWindowRendererThread.h"
#include "Core/CWorkerThreadPool.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

// Window ids are process-wide and never reused.
std::atomic<uint32_t> g_windowCounter{0};

std::atomic<int32_t> g_processorCount{0};

int32_t processorsOnline() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : int32_t(std::min<long>(n, 4096));
}

double secondsSinceStart() { return double(monotonicRawNs() - g_processStartNs) * 1e-9; }

// Zero when not greater than 2.22e-16 times itself: 0 and NaN.
bool isZero(double v) { return !(std::fabs(v) > 2.22e-16 * std::fabs(v)); }

void logLine(CObject* object, const CString& text) {
  const CString& name = object->getFullName();
  if (name.isEmpty())
    consoleWriteFormat(g_emptyString, "%s", text.narrowCopy().getText());
  else
    consoleWriteFormat(g_emptyString, "%s // %s", text.narrowCopy().getText(), name.narrowCopy().getText());
}

CString formatSeconds(const char* format, double a, double b = 0.0) {
  char buffer[160];
  snprintf(buffer, sizeof buffer, format, a, b);
  return CString(buffer);
}

CView* viewAt(CObject* from, const CString& path) {
  return path.isEmpty() ? nullptr : dynamic_cast<CView*>(from->findObject(path));
}

CAttrValue* argValue(CAttrMap& args, const char* name) {
  auto* node = args.find(CString(name));
  return node ? &node->value : nullptr;
}

// The view's layer 1 inside the sector, in sector coordinates.
CBitmapRect sectorPart(const CView& view, const CSectorMap::CSector& sector) {
  if (view.layers.count < 2) return {};
  CBitmapRect r = view.layers[1]->visibleRect;
  r.x -= sector.windowRect.x;
  r.y -= sector.windowRect.y;
  return CView::clipRect(r, sector.localRect);
}

// The draw list's static views up to its first dynamic one are exactly the
// cached views it holds, as they are for the whole sector: then the cache
// can be mended inside the draw rectangle alone.
bool cachedViewsLead(const CSectorMap::CSector& sector) {
  const std::vector<CView*>& cached = sector.cachedViews;
  auto isCached = [&](const CView* v) { return std::find(cached.begin(), cached.end(), v) != cached.end(); };
  const size_t n = sector.drawList.size();
  size_t i = 0;
  while (i < n && !sector.drawList[i]->dynamic && isCached(sector.drawList[i])) ++i;
  if (i < n && !sector.drawList[i]->dynamic) return false;
  for (; i < n; ++i)
    if (isCached(sector.drawList[i])) return false;
  return true;
}

CWindowRenderer* windowOf(CView* view) {
  return view ? dynamic_cast<CWindowRenderer*>(view->getWindowObject()) : nullptr;
}

} // namespace

CObject* CWindowRenderer::create() { return createObject<CWindowRenderer>(); }

void CWindowRenderer::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "is-retina-mode", CWindowRenderer, attrRetinaMode);
  ZEL_ATTR_HANDLER(table, "x", CWindowRenderer, attrPosition);
  ZEL_ATTR_HANDLER(table, "y", CWindowRenderer, attrPosition);
  ZEL_EVENT_HANDLER(table, "close-window", CWindowRenderer, onCloseWindow);
  ZEL_EVENT_HANDLER(table, "content-ready", CWindowRenderer, onContentReady);
  ZEL_EVENT_HANDLER(table, "minimize-window", CWindowRenderer, onMinimizeWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "move-mouse-cursor", CWindowRenderer, onMoveMouseCursor);
  ZEL_EVENT_HANDLER_ARGS(table, "paint", CWindowRenderer, onPaint);
  ZEL_EVENT_HANDLER(table, "perform-close-window", CWindowRenderer, onPerformCloseWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-changed", CWindowRenderer, onPopupChanged);
  ZEL_EVENT_HANDLER(table, "popup-close", CWindowRenderer, onPopupClose);
  ZEL_EVENT_HANDLER(table, "popup-position-timer", CWindowRenderer, onPopupPositionTimer);
  ZEL_EVENT_HANDLER(table, "render-timer", CWindowRenderer, onRenderTimer);
  ZEL_EVENT_HANDLER(table, "reset-auto-click", CWindowRenderer, onResetAutoClick);
  ZEL_EVENT_HANDLER(table, "update-actual-pos-timer", CWindowRenderer, onUpdateActualPosTimer);
  ZEL_EVENT_HANDLER(table, "update-pixel-size", CWindowRenderer, onUpdatePixelSize);
  ZEL_EVENT_HANDLER_ARGS(table, "update-window-bounds", CWindowRenderer, onUpdateWindowBounds);
  ZEL_EVENT_HANDLER(table, "update-window-origin", CWindowRenderer, onUpdateWindowOrigin);
  ZEL_EVENT_HANDLER_ARGS(table, "update-window-scale", CWindowRenderer, onUpdateWindowScale);
  ZEL_EVENT_HANDLER(table, "wrap-around-mouse-cursor", CWindowRenderer, onWrapAroundMouseCursor);
  ZEL_EVENT_HANDLER(table, "activate-window", CWindowRenderer, onActivateWindow);
  ZEL_EVENT_HANDLER(table, "auto-click-timer", CWindowRenderer, onAutoClickTimer);
  ZEL_EVENT_HANDLER_ARGS(table, "change-key-focus", CWindowRenderer, onChangeKeyFocus);
  ZEL_EVENT_HANDLER(table, "close-app", CWindowRenderer, onCloseApp);
  ZEL_EVENT_HANDLER(table, "constrain-window", CWindowRenderer, onConstrainWindow);
  ZEL_EVENT_HANDLER(table, "deactivate-timer", CWindowRenderer, onDeactivateTimer);
  ZEL_EVENT_HANDLER(table, "deactivate-window", CWindowRenderer, onDeactivateWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "drop-files", CWindowRenderer, onDropFiles);
  ZEL_EVENT_HANDLER(table, "focus-lost", CWindowRenderer, onFocusLost);
  ZEL_EVENT_HANDLER_ARGS(table, "key-press", CWindowRenderer, onKeyPress);
  ZEL_EVENT_HANDLER_ARGS(table, "key-release", CWindowRenderer, onKeyRelease);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-button", CWindowRenderer, onMouseButton);
  ZEL_EVENT_HANDLER(table, "mouse-exit", CWindowRenderer, onMouseExit);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-move", CWindowRenderer, onMouseMove);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-wheel", CWindowRenderer, onMouseWheel);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-xbutton", CWindowRenderer, onMouseXbutton);
}

CWindowRenderer::~CWindowRenderer() = default;

CView* CWindowRenderer::getRootView() { return dynamic_cast<CView*>(getParent()); }

// ---- life cycle

CError* CWindowRenderer::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  logLine(this, formatSeconds("Open window on: %.4f s", secondsSinceStart()));
  sharedData.init(this, CString("ui.window-shared-data"));
  windowId = ++g_windowCounter;
  isMainWindow = getAttrBool("is-main-window");
  // The host's window, an opaque handle on the tree root, holds the main window.
  if (isMainWindow && getTreeRoot())
    if (auto* node = getTreeRoot()->getAttributes().find(CString("ParentWindow")))
      hostView = uint64_t(reinterpret_cast<uintptr_t>(node->value.getPointer()));
  rootView = getRootView();
  if (!rootView) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CWindow_init_NoRootView Unable to find root view.");
  if (CError* e = rootView->setAttribute(CString("window"), getFullName(), 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateScale(true)) return ZEL_PASS_ERROR(e, getFullName());
  CView* top = rootView->rootCView ? rootView->rootCView : rootView;
  sectorMap = top->sectorMap;
  if (!sectorMap)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CWindow_init_NoSectorMap Unable to find sector map.");
  uniqueName = rootView->getAttrString("unique-name");
  if (CWindowSharedData* data = shared())
    if (CError* e = data->registerWindow(this)) return ZEL_PASS_ERROR(e, getFullName());
  pthread_t bridgeThread{};
  CObjectEventBridge* bridge = nullptr;
  if (!findBridgeOwner(&bridgeThread, &bridge) || !pthread_equal(bridgeThread, pthread_self()))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
  basePos = {double(rootView->getAttrInt("window-x")), double(rootView->getAttrInt("window-y"))};
  if (CError* e = setAttrInt(CString("x"), int32_t(basePos.x), 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrInt(CString("y"), int32_t(basePos.y), 1)) return ZEL_PASS_ERROR(e, getFullName());
  isHelperWindow = rootView->getAttrBool("is-helper-window");
  isPopupWindow = rootView->getAttrBool("is-popup-window");
  if (isPopupWindow)
    if (CWindowSharedData* data = shared())
      data->setCurrentPopup(rootView->findObject(rootView->getAttrString("opener")), this);
  isPositionStored = rootView->getAttrBool("is-window-position-stored");
  isPositionStoredGlobally = rootView->getAttrBool("is-window-position-stored-globally");
  if (isMainWindow)
    if (auto* client = dynamic_cast<CParamInterfaceClient*>(findObject(CString("ui.interface-client"))))
      if (CParamInterfaceClientConnector* connector = client->getConnector())
        if (CError* e = connector->pollBaseData()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::initAttributes() {
  if (CError* e = CObject::initAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  if (isMainWindow)
    if (CWindowSharedData* data = shared()) data->setMainWindow(this);
  return nullptr;
}

CError* CWindowRenderer::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (rootView && rootView->getAttrDouble("auto-click-timeout") > 0)
    if (CError* e = findObjectChecked(&autoClickTimer, CString(".auto-click-timer")))
      return ZEL_PASS_ERROR(e, getFullName());
  if (isPopupWindow)
    if (CError* e = findObjectChecked(&deactivateTimer, CString(".deactivate-timer")))
      return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&renderTimer, CString(".render-timer"))) return ZEL_PASS_ERROR(e, getFullName());
  // The stored frame rate is outside input: a 0 would paint every 1,000 s.
  if (CError* e = renderTimer->readFpsAsFrameRate()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&actualPosTimer, CString(".update-actual-pos-timer")))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CWindowRenderer::detachFromParent() {
  storeWindowPosition();
  CWindowContent::releaseKeyFocusWindow(this);
  forgetWindowTag();
  if (CWindowSharedData* data = sharedData.resolve()) {
    CError* e = data->unregisterWindow(this);
    printError(e);
    delete e;
  }
  closeNativeWindow(false);
  CObject::detachFromParent();
}

void CWindowRenderer::forgetWindowTag() {
  CView* root = getRootView();
  const CString tag = root ? root->getAttrString("window-tag") : CString();
  CView* top = tag.isEmpty() ? nullptr : root->getTopRootView();
  auto* entry = top ? top->popupWindows.find(tag) : nullptr;
  if (!entry) return;
  // A newer window of the same tag keeps its entry.
  auto* named = dynamic_cast<CWindowRenderer*>(top->findObject(entry->value));
  if (!named || named == this) top->popupWindows.erase(entry);
}

// ---- attributes

CError* CWindowRenderer::attrPosition(CAttrValue&) {
  requestedPos = {double(getAttrInt("x")), double(getAttrInt("y"))};
  if (CError* e = updateWindowBounds()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::attrRetinaMode(CAttrValue& value) {
  CWindowSharedData* data = shared();
  if (data && data->getMainWindow() == this) {
    const std::vector<CString> names = data->getWindowList();
    for (const CString& name : names) {
      auto* other = dynamic_cast<CWindowRenderer*>(findObject(name));
      if (!other || other == this) continue;
      if (CError* e = other->setAttrInt(CString("is-retina-mode"), value.getBool() ? 1 : 0, 1))
        return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  if (getState() < kStateChildsReady) return nullptr;
  if (CError* e = updateScale(false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- windows

CWindowRenderer* CWindowRenderer::getParentWindow() {
  CView* root = getRootView();
  if (!root) return nullptr;
  return windowOf(dynamic_cast<CView*>(root->getParent()));
}

CWindowRenderer* CWindowRenderer::getRootWindow() {
  CWindowRenderer* window = this;
  // A chain of openers is short; the bound keeps a broken tree from looping.
  for (int32_t i = 0; i < 256; ++i) {
    CWindowRenderer* parent = window->getParentWindow();
    if (!parent || parent == window) break;
    window = parent;
  }
  return window;
}

void CWindowRenderer::getClientSize(double& width, double& height) {
  width = height = 0.0;
  if (!rootView || !rootView->viewArea) return;
  const double inv = rootView->viewArea->scale ? rootView->viewArea->scale->invPixelRatio : 1.0;
  width = rootView->viewArea->clipRect.width * inv;
  height = rootView->viewArea->clipRect.height * inv;
}

bool CWindowRenderer::onHostMouseWheel(bool negative) {
  const CDeviceState device = CWindowSystem::get().deviceState();
  CAttrMap args;
  args.findOrInsert(CString("delta"))->value.setInt(negative ? -1 : 1);
  args.findOrInsert(CString("x"))->value.setDouble(device.pointer.x);
  args.findOrInsert(CString("y"))->value.setDouble(device.pointer.y);
  args.findOrInsert(CString("is-button-l"))->value.setInt((device.buttons & kButtonLeftBit) ? 1 : 0);
  args.findOrInsert(CString("is-button-r"))->value.setInt((device.buttons & kButtonRightBit) ? 1 : 0);
  args.findOrInsert(CString("is-alt"))->value.setInt(device.alt ? 1 : 0);
  args.findOrInsert(CString("is-ctrl"))->value.setInt(device.control ? 1 : 0);
  args.findOrInsert(CString("is-shift"))->value.setInt(device.shift ? 1 : 0);
  CError* e = runEvent(CString("mouse-wheel"), args);
  printError(e);
  delete e;
  return true;
}

void CWindowRenderer::raiseQuietly(const char* event) {
  CError* e = runEvent(CString(event));
  printError(e);
  delete e;
}

bool CWindowRenderer::onRawInput(const CRawInput& input) {
  switch (input.kind) {
  case CRawInputKind::expose: {
    CAttrMap args;
    args.findOrInsert(CString("x"))->value.setDouble(input.area.x);
    args.findOrInsert(CString("y"))->value.setDouble(input.area.y);
    args.findOrInsert(CString("width"))->value.setDouble(input.area.w);
    args.findOrInsert(CString("height"))->value.setDouble(input.area.h);
    CError* e = runEvent(CString("paint"), args);
    printError(e);
    delete e;
    break;
  }
  case CRawInputKind::backingChanged:
    raiseQuietly("update-pixel-size");
    break;
  case CRawInputKind::closeRequest:
    raiseQuietly("close-window");
    break;
  case CRawInputKind::activate:
  case CRawInputKind::deactivate:
    takeActivation(input.kind == CRawInputKind::activate);
    break;
  case CRawInputKind::hidden:
  case CRawInputKind::shown:
    setHidden(input.kind == CRawInputKind::hidden);
    // Hosts hide an editor without removing it: the windows it opened go
    // with it rather than stay over the host. Being covered is no hiding.
    if (input.kind == CRawInputKind::hidden && !input.covered && isMainWindow)
      if (CWindowSharedData* data = shared()) dropError(data->closeOtherWindows(this));
    break;
  default:
    return CWindowContent::deliver(*this, input);
  }
  return true;
}

void CWindowRenderer::takeActivation(bool active) {
  if (active)
    if (CWindowSharedData* data = shared()) data->hidInfo.readSystemState(true, true);
  const char* event = active ? "activate-window" : "deactivate-window";
  raiseQuietly(event);
  CWindowSharedData* data = shared();
  if (CWindowRenderer* popup = data ? data->getPopupWindow() : nullptr; popup && popup != this)
    popup->raiseQuietly(event);
  if (active && nativeWindow && CWindowContent::getKeyFocusWindow() == this) nativeWindow->takeKeyFocus();
}

// ---- handlers

CError* CWindowRenderer::onCloseWindow() {
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  if (CError* e = data->closeWindowTree(this)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onMinimizeWindow() {
  if (nativeWindow) nativeWindow->minimize();
  return nullptr;
}

CError* CWindowRenderer::onPerformCloseWindow() {
  if (isOpen && !inHostView && nativeWindow) nativeWindow->hide();
  CWindowSharedData* data = shared();
  if (data && data->isPumping()) {
    // Not inside the pump's dispatch: the pump runs the close once it has
    // returned (posting it again would come back while the pump still runs).
    closeDeferred = true;
    data->deferClose(this);
    return nullptr;
  }
  if (isPopupWindow && data) {
    if (CObject* opener = data->getPopupOpener())
      if (CError* e = opener->runEvent(CString("popup-closed"))) return ZEL_PASS_ERROR(e, getFullName());
    data->setCurrentPopup(nullptr, nullptr);
  }
  closeNativeWindow(true);
  if (CView* root = getRootView()) root->releaseBridged();
  return nullptr;
}

CError* CWindowRenderer::onPopupChanged(CAttrMap& args) {
  CAttrValue* openerText = argValue(args, "opener");
  CAttrValue* popupText = argValue(args, "popup");
  const CString openerPath = openerText ? openerText->getString() : CString();
  const CString popupPath = popupText ? popupText->getString() : CString();
  CObject* opener = openerPath.isEmpty() ? nullptr : findObject(openerPath);
  CWindowRenderer* popup = nullptr;
  if (CObject* popupObject = popupPath.isEmpty() ? nullptr : findObject(popupPath)) {
    const CString& window = popupObject->getAttrString("window");
    if (!window.isEmpty()) popup = dynamic_cast<CWindowRenderer*>(popupObject->findObject(window));
  }
  if (CWindowSharedData* data = shared()) data->setCurrentPopup(opener, popup);
  return nullptr;
}

CError* CWindowRenderer::onPopupClose() {
  CWindowSharedData* data = shared();
  if (!data) return nullptr;
  if (CWindowRenderer* popup = data->getPopupWindow())
    if (CError* e = popup->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onPopupPositionTimer() {
  CWindowRenderer* openerWindow = nullptr;
  if (isPopupWindow) {
    CWindowSharedData* data = shared();
    openerWindow = windowOf(data ? dynamic_cast<CView*>(data->getPopupOpener()) : nullptr);
  } else if (isHelperWindow && rootView) {
    openerWindow = windowOf(dynamic_cast<CView*>(rootView->getParent()));
  }
  if (!openerWindow || !openerWindow->isOpen || !openerWindow->nativeWindow) return nullptr;
  const CScreenRect r = openerWindow->nativeWindow->contentRectOnScreen();
  if (openerWindowPos.x == 0 && openerWindowPos.y == 0) openerWindowPos = {r.x, r.y};
  if (r.x == openerWindowPos.x && r.y == openerWindowPos.y) return nullptr;
  CError* e = isHelperWindow && !isPopupWindow ? openerWindow->runEvent(CString("focus-lost"))
                                               : runEvent(CString("close-window"));
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onResetAutoClick() {
  const CWindowSharedData* data = shared();
  autoClickDeadline = (data ? data->getCurrentTime() : 0.0) + (rootView ? rootView->getAttrDouble("auto-click-timeout") : 0.0);
  return nullptr;
}

CError* CWindowRenderer::updateActualPosition(bool silent) {
  if (!nativeWindow) return nullptr;
  const CScreenRect r = nativeWindow->contentRectOnScreen();
  actualPos = {r.x, r.y};
  screenRect = r;
  if (silent) return nullptr;
  requestedPos = actualPos;
  for (const char* name : {"actual-x", "x"})
    if (CError* e = setAttrInt(CString(name), roundSaturated<int32_t>(r.x), 0)) return ZEL_PASS_ERROR(e, getFullName());
  for (const char* name : {"actual-y", "y"})
    if (CError* e = setAttrInt(CString(name), roundSaturated<int32_t>(r.y), 0)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onUpdateActualPosTimer() {
  if (CError* e = updateActualPosition(true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onUpdateWindowOrigin() {
  if (CError* e = updateActualPosition(false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onWrapAroundMouseCursor() {
  CWindowSystem& system = CWindowSystem::get();
  const CScreenPoint p = system.pointerPosition();
  CScreenRect s{};
  if (!system.visibleFrameAt(p, s)) return nullptr;
  const double m = kWrapMargin;
  double x = p.x, y = p.y;
  bool near = false;
  if (p.x > s.x + s.w - m) {
    x = p.x - s.w + 2 * m;
    near = true;
  }
  if (x < s.x + m) {
    x = x + s.w - 2 * m;
    near = true;
  }
  if (p.y > s.y + s.h - m) {
    y = p.y + 2 * m - s.h;
    near = true;
    if (y < s.y + m) y += s.h - 2 * m;
  } else if (p.y < s.y + m) {
    y = p.y + s.h - 2 * m;
    near = true;
  }
  if (!near) return nullptr;
  CAttrMap args;
  args.findOrInsert(CString("x"))->value.setDouble(x);
  args.findOrInsert(CString("y"))->value.setDouble(y);
  args.findOrInsert(CString("is-skip-update"))->value.setInt(1);
  args.findOrInsert(CString("is-wrap-around"))->value.setInt(1);
  if (CError* e = runEvent(CString("move-mouse-cursor"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onMoveMouseCursor(CAttrMap& args) {
  CAttrValue* x = argValue(args, "x");
  CAttrValue* y = argValue(args, "y");
  bool okX = true, okY = true;
  const CScreenPoint to{x ? x->getDouble(&okX) : 0.0, y ? y->getDouble(&okY) : 0.0};
  if (!okX || !okY || !std::isfinite(to.x) || !std::isfinite(to.y)) return nullptr;
  if (CWindowSharedData* data = shared()) data->hidInfo.programMove(to);
  CWindowSystem::get().warpPointer(to);
  return nullptr;
}

// ---- scale

CError* CWindowRenderer::updateScale(bool initial) {
  if (!rootView || !rootView->viewArea || !rootView->viewArea->scale) return nullptr;
  double u = getTreeRoot() ? getTreeRoot()->getAttrDouble("VisualScale") : 0.0;
  // The host's scale is bounded like the stored one.
  if (isZero(u) || !std::isfinite(u)) u = CAudioWrapper::readUIScale();
  u = std::clamp(u, CAudioWrapper::kMinUIScale, CAudioWrapper::kMaxUIScale);
  double r = 1.0;
  if (!initial && nativeWindow) {
    const double b = nativeWindow->backingScale();
    r = b > 0.01 && std::isfinite(b) ? b : 1.0;
  }
  CWindowSharedData* data = shared();
  CWindowRenderer* owner = data ? data->getMainWindow() : nullptr;
  if (!owner && isMainWindow) owner = this;
  if (owner && owner->getAttrBool("is-retina-mode")) r = 2.0;
  const double total = u * r;
  CViewAreaScale& scale = *rootView->viewArea->scale;
  if (!initial && scale.pixelRatio == r && scale.uiScale == total) return nullptr;
  scale.pixelRatio = r;
  scale.invPixelRatio = 1.0 / r;
  scale.uiScale = total;
  scale.invUIScale = 1.0 / total;
  if (rootView->viewArea->graph) rootView->viewArea->setUIScale(total, r);
  if (initial) return nullptr;
  // The bounds come from the layout at the new scale: a frame from the old
  // pixels over the new ratio would shrink or grow the window meanwhile.
  if (CError* e = rootView->viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = restoreWindowPosition()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateWindowBounds()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onUpdatePixelSize() {
  needLayerSetup = true;
  if (CError* e = updateScale(false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::onUpdateWindowScale(CAttrMap& args) {
  CAttrValue* mode = argValue(args, "mode");
  bool ok = false;
  const int32_t m = mode ? mode->getInt(&ok) : 0;
  if (ok && m == 1) {
    storeWindowPosition();
    return nullptr;
  }
  if (ok && m == 2) {
    if (CError* e = updateScale(false)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.");
}

// ---- bounds and alignment

CBitmapRect CWindowRenderer::frameFromLayout() {
  double w = 0, h = 0;
  getClientSize(w, h);
  CBitmapRect f;
  if (!inHostView) {
    f.x = roundSaturated<int32_t>(requestedPos.x);
    f.y = roundSaturated<int32_t>(requestedPos.y);
  }
  f.w = roundSaturated<int32_t>(w);
  f.h = roundSaturated<int32_t>(h);
  return f;
}

static bool sameRect(const CBitmapRect& a, const CBitmapRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

CError* CWindowRenderer::setPosition(bool setX, bool setY) {
  // The handler of "x" and "y" reads them back into requestedPos.
  // A value already held is not written again: the handler's bounds update
  // places the window anew, which would come back here.
  const CScreenPoint wanted = requestedPos;
  const int32_t x = roundSaturated<int32_t>(wanted.x), y = roundSaturated<int32_t>(wanted.y);
  if (setX && (getAttributes().find(CString("x")) == nullptr || getAttrInt("x") != x))
    if (CError* e = setAttrInt(CString("x"), x, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (setY && (getAttributes().find(CString("y")) == nullptr || getAttrInt("y") != y))
    if (CError* e = setAttrInt(CString("y"), y, 1)) return ZEL_PASS_ERROR(e, getFullName());
  requestedPos = wanted;
  return nullptr;
}

static bool hasLayoutSize(CView* root) {
  return root && root->viewArea && root->viewArea->clipRect.width >= 1 && root->viewArea->clipRect.height >= 1;
}

CError* CWindowRenderer::updateWindowBounds() {
  if (getState() < kStateChildsReady || !hasLayoutSize(rootView)) return nullptr;
  const CViewAreaRect& clip = rootView->viewArea->clipRect;
  if (CError* e = sectorMap->build(rootView, clip.width, clip.height, rootView->viewArea->scale->pixelRatio))
    return ZEL_PASS_ERROR(e, getFullName());
  // An embedded main window is placed by its host.
  if (!inHostView && !(isMainWindow && hostView)) {
    CWindowRenderer* parentWindow = getParentWindow();
    if (parentWindow && parentWindow->getParentWindow() && rootView->getAttrBool("is-window-centered-at-parent")) {
      if (CError* e = parentWindow->updateActualPosition(true)) {
        printError(e);
        delete e;
      }
      double pw = 0, ph = 0, w = 0, h = 0;
      parentWindow->getClientSize(pw, ph);
      getClientSize(w, h);
      requestedPos = {parentWindow->actualPos.x + (pw - w) * 0.5, parentWindow->actualPos.y + (ph - h) * 0.5};
      if (CError* e = setPosition(true, true)) return e;
    } else if (!rootView->getAttrBool("is-window-alignment-auto")) {
      if (CError* e = placePopupAbove()) return e;
    } else if (CError* e = createWindow()) {
      return e;
    }
  }
  if (isOpen) {
    if (paintCount == 0) {
      applyWindowFrame();
    } else {
      const CBitmapRect f = frameFromLayout();
      if (f.w != frame.w || f.h != frame.h) {
        resizePending = true;
        wakeRenderTimer();
      } else if (f.x != frame.x || f.y != frame.y)
        applyWindowFrame();
    }
  }
  return nullptr;
}

CError* CWindowRenderer::createWindow() {
  if (!hasLayoutSize(rootView)) return nullptr;
  const CString& a = rootView->getAttrString("window-alignment");
  const char* known[] = {"bottom", "bottom-center", "bottom-local-center", "center", "center-overlay", "left", "right", "cursor"};
  bool valid = false;
  for (const char* k : known) valid = valid || a.equals(k);
  if (!valid) {
    // An embedded main window is never placed, so it needs no alignment.
    if (isMainWindow && (hostView || inHostView)) return nullptr;
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", a);
  }
  requestedPos = basePos;
  if (a.equals("cursor")) {
    const CScreenPoint p = CWindowSystem::get().pointerPosition();
    requestedPos = {p.x + 5, p.y + 3};
    return setPosition(true, true);
  }
  if (!(a.equals("bottom"))) {
    CView* opener = viewAt(rootView, rootView->getAttrString("opener"));
    CView* openerRoot = opener ? (opener->rootCView ? opener->rootCView : opener) : nullptr;
    if (opener && opener->viewArea && openerRoot->viewArea && openerRoot->viewArea->scale) {
      const CViewAreaRect& o = opener->viewArea->totalRect;
      const double rw = openerRoot->viewArea->totalRect.width, rh = openerRoot->viewArea->totalRect.height;
      const double w = rootView->viewArea->totalRect.width, h = rootView->viewArea->totalRect.height;
      const double k = rootView->viewArea->scale->uiScale / openerRoot->viewArea->scale->uiScale;
      double dx = 0, dy = 0;
      if (a.equals("bottom-center")) {
        dx = (rw / 2 - o.x) * k - w / 2;
      } else if (a.equals("center")) {
        dx = (rw / 2 - o.x) * k - w / 2;
        dy = (rh / 2 - (o.y + o.height)) * k - h / 2;
      } else if (a.equals("bottom-local-center")) {
        dx = (o.width / 2) * k - w / 2;
      } else if (a.equals("center-overlay")) {
        dx = (o.width / 2) * k - w / 2;
        dy = (o.height / 2) * k - h / 2;
      } else if (a.equals("left")) {
        dx = -o.x * k - w;
        dy = -(o.y + o.height) * k;
      } else if (a.equals("right")) {
        dx = (rw - o.x) * k;
        dy = -(o.y + o.height) * k;
      }
      const double inv = rootView->viewArea->scale->invPixelRatio;
      if (!isZero(dx)) requestedPos.x = basePos.x + dx * inv;
      if (!isZero(dy)) requestedPos.y = basePos.y + dy * inv;
      if (CError* e = setPosition(!isZero(dx), !isZero(dy))) return e;
    }
  }
  if (CError* e = placePopupAbove()) return e;
  if (isMainWindow && !inHostView && !hostView) {
    const std::vector<CScreenInfo> screens = CWindowSystem::get().screens();
    if (!screens.empty()) {
      const CScreenRect& v = screens.front().visibleFrame;
      double w = 0, h = 0;
      getClientSize(w, h);
      requestedPos = {v.x + (v.w - w) * 0.5, v.y + (v.h - h) * 0.5};
      if (CError* e = setPosition(true, true)) return e;
    }
  }
  return nullptr;
}

CError* CWindowRenderer::placePopupAbove() {
  if (!isPopupWindow) return nullptr;
  const CString& a = rootView->getAttrString("window-alignment");
  if (!(a.equals("bottom")) && !(a.equals("bottom-local-center"))) return nullptr;
  double w = 0, h = 0;
  getClientSize(w, h);
  if (w < 1 || h < 1) return nullptr;
  CView* opener = viewAt(rootView, rootView->getAttrString("opener"));
  CWindowRenderer* parent = windowOf(opener);
  if (!parent || !parent->nativeWindow || !opener->viewArea) return nullptr;
  CView* openerRoot = opener->rootCView ? opener->rootCView : opener;
  if (!openerRoot->viewArea || !openerRoot->viewArea->scale) return nullptr;
  const CScreenRect c = parent->nativeWindow->contentRectOnScreen();
  CScreenRect v{};
  if (!CWindowSystem::get().visibleFrameAt({c.x, c.y}, v)) return nullptr;
  const double limit = v.y + v.h - 50;
  double reference = 0;
  if (rootView->getAttrBool("is-manual-coords")) {
    const double wy = rootView->getAttrInt("window-y");
    if (wy + h <= limit) return nullptr;
    reference = wy;
  } else {
    const CViewAreaRect& o = opener->viewArea->totalRect;
    const double u = rootView->viewArea->scale->uiScale * rootView->viewArea->scale->invPixelRatio;
    const double t = o.y * u / openerRoot->viewArea->scale->uiScale;
    const double rh = openerRoot->viewArea->totalRect.height;
    if (requestedPos.y + h <= limit && !(o.y + o.height / 2 > rh / 2)) return nullptr;
    reference = c.y + t;
  }
  const double y = reference - h;
  if (y < v.y + 50) return nullptr;
  requestedPos.y = y;
  return setPosition(false, true);
}

// ---- opening and closing

CError* CWindowRenderer::openingSequence() {
  if (getState() < kStateChildsReady || !hasLayoutSize(rootView)) return nullptr;
  if (isOpen) return updateWindowBounds();
  const CViewAreaRect size = rootView->viewArea->clipRect;
  if (isPopupWindow)
    if (CWindowSharedData* data = shared())
      if (CError* e = data->setKeyFocus(nullptr, false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = createWindow()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = restoreWindowPosition()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = sectorMap->build(rootView, size.width, size.height, rootView->viewArea->scale->pixelRatio))
    return ZEL_PASS_ERROR(e, getFullName());
  frame = frameFromLayout();
  if (CError* e = openWindow()) return ZEL_PASS_ERROR(e, getFullName());
  const CString self = getFullName();
  if (autoClickTimer) listenObject(autoClickTimer->getFullName(), CString("tick"), CString("auto-click-timer"));
  if (deactivateTimer) listenObject(deactivateTimer->getFullName(), CString("tick"), CString("deactivate-timer"));
  if (renderTimer) listenObject(renderTimer->getFullName(), CString("tick"), CString("render-timer"));
  if (actualPosTimer)
    listenObject(actualPosTimer->getFullName(), CString("tick"), CString("update-actual-pos-timer"));
  // Layout and repaint requests wake the render timer; it rests otherwise.
  if (CViewAreaGraph* graph = rootView->viewArea->graph) graph->setWorkListener([this] { wakeRenderTimer(); });
  isOpen = true;
  return nullptr;
}

CError* CWindowRenderer::onContentReady() {
  if (CError* e = openingSequence()) return ZEL_PASS_ERROR(e, getFullName());
  if (!inHostView && nativeWindow) {
    // The windows of an editor in a host's window take the backing scale the
    // host gave that window.
    CWindowRenderer* root = getRootWindow();
    if (root && root != this && root->inHostView && root->nativeWindow &&
        root->nativeWindow->backingScale() != nativeWindow->backingScale())
      nativeWindow->setBackingScale(root->nativeWindow->backingScale());
    nativeWindow->show();
  }
  if (CError* e = constrainWindow()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowRenderer::openWindow() {
  CWindowSystem& system = CWindowSystem::get();
  CWindowStatus status;
  if (hostView) {
    inHostView = true;
    ownedWindow = system.createEmbedded(hostView, frame.w, frame.h, this, status);
  } else {
    inHostView = false;
    CWindowKind kind = CWindowKind::main;
    if (!isMainWindow)
      kind = rootView->getAttrBool("is-modal-window") ? CWindowKind::modal
             : (isPopupWindow || isHelperWindow)      ? CWindowKind::popup
                                                      : CWindowKind::auxiliary;
    CNativeWindow* owner = nullptr;
    if (!isMainWindow && !getRootWindow()->inHostView)
      if (CWindowRenderer* parent = getParentWindow()) owner = parent->nativeWindow;
    if (owner) kind = kind == CWindowKind::auxiliary ? CWindowKind::child : kind;
    const CScreenRect content{double(frame.x), double(frame.y), double(frame.w), double(frame.h)};
    ownedWindow = system.createTopLevel(content, kind, owner, this, status);
  }
  if (!ownedWindow)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CWindowRenderer_openWindow_Failed Unable to open the window: %1",
                     CString(status.reason.c_str()));
  nativeWindow = ownedWindow.get();
  screenRect = nativeWindow->contentRectOnScreen();
  if (!isPopupWindow && !isHelperWindow) return nullptr;
  CAttrMap attributes;
  attributes.findOrInsert(CString("fps"))->value.setFromText("{*/^ fps}");
  if (CError* e = createChild(&popupPositionTimer, getAttrString("timer-tag"), CString("popup-position-timer"), true,
                              nullptr, &attributes))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = popupPositionTimer->readFpsAsFrameRate()) return ZEL_PASS_ERROR(e, getFullName());
  listenObject(popupPositionTimer->getFullName(), CString("tick"), CString("popup-position-timer"));
  if (CError* e = onPopupPositionTimer()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CWindowRenderer::applyWindowFrame() {
  resizePending = false;
  const CBitmapRect f = frameFromLayout();
  if (sameRect(f, frame)) return;
  frame = f;
  if (!nativeWindow) return;
  if (inHostView) {
    const CScreenRect at = nativeWindow->contentRectOnScreen();
    nativeWindow->setFrame({at.x, at.y, double(f.w), double(f.h)});
  } else {
    nativeWindow->setFrame({double(f.x), double(f.y), double(f.w), double(f.h)});
  }
  screenRect = nativeWindow->contentRectOnScreen();
}

void CWindowRenderer::closeNativeWindow(bool releaseTimers) {
  if (rootView && rootView->viewArea && rootView->viewArea->graph) rootView->viewArea->graph->setWorkListener({});
  if (!isOpen) return;
  if (CWindowSharedData* data = sharedData.resolve()) data->showCursorForced();
  if (!isHelperWindow) CWindowContent::releaseKeyFocusWindow(this);
  if (releaseTimers) {
    if (autoClickTimer) unlistenObject(autoClickTimer->getFullName(), CString("tick"));
    if (deactivateTimer) unlistenObject(deactivateTimer->getFullName(), CString("tick"));
    if (renderTimer) unlistenObject(renderTimer->getFullName(), CString("tick"));
    renderTimer = nullptr;
  }
  if (ownedWindow) {
    ownedWindow->close();
    ownedWindow.reset();
  }
  nativeWindow = nullptr;
}

CError* CWindowRenderer::onUpdateWindowBounds(CAttrMap& args) {
  if (CError* e = updateWindowBounds()) return ZEL_PASS_ERROR(e, getFullName());
  CAttrValue* winsize = argValue(args, "is-winsize");
  if (winsize && winsize->getBool())
    if (CError* e = constrainWindow()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- the frame

CError* CWindowRenderer::onRenderTimer() {
  CWindowSharedData* data = shared();
  if (data) data->updateTime();
  // Before the first paint a tick does nothing, and a window nobody sees
  // paints nothing: the timer rests until either changes.
  if (paintCount == 0 || windowHidden) {
    if (renderTimer) renderTimer->setResting(true);
    return nullptr;
  }
  if (CError* e = sendEvent(CString("render"))) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = drainRepaints()) return ZEL_PASS_ERROR(e, getFullName());
  if (resizePending) {
    applyWindowFrame();
  } else if (!sectorMap->dirtySectors.empty()) {
    requestDisplay(sectorMap->getPendingPixelRect());
  }
  restRenderTimerWhenIdle();
  return nullptr;
}

bool CWindowRenderer::hasFrameWork() {
  const CViewAreaGraph* graph = rootView && rootView->viewArea ? rootView->viewArea->graph : nullptr;
  return resizePending || (graph && graph->hasWork()) || (sectorMap && !sectorMap->dirtySectors.empty());
}

bool CWindowRenderer::isAnimating() {
  CEventRegistry* registry = getRegistry();
  if (!registry) return false;
  // Interval timers ride on the frames; they do not keep them coming.
  return registry->countListeners(getFullName(), CString("render"),
                                  [](CObject* listener) { return dynamic_cast<CIntervalTimer*>(listener) == nullptr; }) > 0;
}

void CWindowRenderer::wakeRenderTimer() {
  if (renderTimer && isOpen && !windowHidden) renderTimer->setResting(false);
}

void CWindowRenderer::restRenderTimerWhenIdle() {
  if (renderTimer && !hasFrameWork() && !isAnimating()) renderTimer->setResting(true);
}

void CWindowRenderer::setHidden(bool hidden) {
  if (hidden == windowHidden) return;
  windowHidden = hidden;
  if (!renderTimer) return;
  if (hidden) {
    renderTimer->setResting(true);
  } else if (paintCount > 0 && (hasFrameWork() || isAnimating())) {
    // What changed meanwhile: the server's expose paints it, the timer
    // carries on what still runs.
    renderTimer->setResting(false);
  }
}

void CWindowRenderer::requestDisplay(const CBitmapRect& pixels) {
  if (!nativeWindow || !rootView->viewArea->scale) return;
  const double inv = rootView->viewArea->scale->invPixelRatio;
  const int32_t x = roundSaturated<int32_t>(pixels.x * inv), y = roundSaturated<int32_t>(pixels.y * inv);
  const int32_t w = roundSaturated<int32_t>(pixels.w * inv), h = roundSaturated<int32_t>(pixels.h * inv);
  if (w < 1 || h < 1) return;
  nativeWindow->invalidate({double(x), double(y), double(w), double(h)});
}

CError* CWindowRenderer::onPaint(CAttrMap& args) {
  // Shown again, the window is painted whole with what changed meanwhile.
  if (windowHidden) return nullptr;
  const uint64_t startNs = monotonicRawNs();
  CWindowSharedData* data = shared();
  if (data) data->updateTime();
  ++paintCount;
  if (paintCount == 1) {
    if (CError* e = updateScale(false)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = sendEvent(CString("render"))) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = drainRepaints()) return ZEL_PASS_ERROR(e, getFullName());
  if (paintCount == 1) applyWindowFrame();
  sectorMap->renderQueue.clear();
  sectorMap->renderedHead = sectorMap->renderedTail = nullptr;
  sectorMap->passCost = 0;
  sectorMap->queuedDraws = 0;
  for (int32_t key : sectorMap->dirtySectors) {
    CSectorMap::CSector* sector = sectorMap->sectorAt(key & 0xFFFF, key >> 16);
    if (!sector) continue;
    prepareSector(*sector);
    // An underlay is shown even when nothing above it is drawn.
    if (sector->drawList.empty() && !sector->underlay) continue;
    sectorMap->renderQueue.push_back(sector);
    sectorMap->queuedDraws += uint32_t(sector->drawList.size());
  }
  sectorMap->dirtySectors.clear();
  if (!sectorMap->renderQueue.empty())
    if (CError* e = renderQueue()) return ZEL_PASS_ERROR(e, getFullName());
  // Showing: the paint rectangle joined with what is still pending.
  auto arg = [&](const char* name) {
    CAttrValue* v = argValue(args, name);
    return v ? v->getDouble() : 0.0;
  };
  const double ratio = rootView->viewArea->scale->pixelRatio;
  const CViewAreaRect e{arg("x") * ratio, arg("y") * ratio, arg("width") * ratio, arg("height") * ratio};
  CBitmapRect ei{roundSaturated<int32_t>(e.x), roundSaturated<int32_t>(e.y), roundSaturated<int32_t>(e.width),
                 roundSaturated<int32_t>(e.height)};
  const CBitmapRect p = sectorMap->getPendingPixelRect();
  if (p.w > 0 || p.h > 0) {
    if (ei.w > 0 || ei.h > 0) {
      const int32_t x0 = std::min(ei.x, p.x), y0 = std::min(ei.y, p.y);
      const int32_t x1 = std::max(ei.x + ei.w, p.x + p.w), y1 = std::max(ei.y + ei.h, p.y + p.h);
      ei = {x0, y0, x1 - x0, y1 - y0};
    } else {
      ei = p;
    }
  }
  const CSectorRange range = sectorMap->getSectorRange(e);
  // A paint that shows nothing leaves the pending rectangle for the next one.
  if (!range.isEmpty()) sectorMap->pendingRect = {};
  if (nativeWindow)
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
      for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column)
        if (CSectorMap::CSector* sector = sectorMap->sectorAt(column, row); sector && sector->screen)
          sector->screen->drawToView(&nativeWindow->surface(), ei);
  if (paintCount == 1) {
    firstRenderSeconds = double(monotonicRawNs() - startNs) * 1e-9;
    logLine(this, formatSeconds("First render time: %.4f s @ %.4f s", firstRenderSeconds, secondsSinceStart()));
  }
  needLayerSetup = false;
  // What the paint left, or an animation, keeps the frames coming; else the
  // timer rests now rather than tick once more for nothing: the next
  // request wakes it, at once when its frame is due.
  if (hasFrameWork() || isAnimating())
    wakeRenderTimer();
  else if (renderTimer)
    renderTimer->setResting(true);
  return nullptr;
}

// ---- the paint pass

CError* CWindowRenderer::drainRepaints() {
  if (!rootView || !rootView->viewArea) return nullptr;
  if (CError* e = rootView->viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  CViewAreaGraph* graph = rootView->viewArea->graph;
  CViewAreaGraph::AreaSet* set = graph ? graph->takeRepaintSet() : nullptr;
  if (!set) return nullptr;
  for (CViewArea* area : set->areas) {
    auto* view = dynamic_cast<CView*>(area->handler);
    if (!view) continue;
    if (view->fullRepaint || view->dirtyRects.count == 0) {
      sectorMap->addDirtyRect(area->clipRect, view);
    } else {
      for (const CViewAreaRect& r : view->dirtyRects) sectorMap->addDirtyRect(r, view);
    }
    view->fullRepaint = false;
    view->dirtyRects.count = 0;
  }
  delete set;
  return nullptr;
}

void CWindowRenderer::prepareSector(CSectorMap::CSector& sector) {
  if (sector.cachedViews.empty()) {
    sector.drawRect = sector.localRect;
  } else {
    const CViewAreaRect& d = sector.dirtyRect;
    const double x0 = std::floor(d.x), y0 = std::floor(d.y);
    const double x1 = std::ceil(d.x + d.width), y1 = std::ceil(d.y + d.height);
    const CBitmapRect r{roundSaturated<int32_t>(x0) - sector.windowRect.x, roundSaturated<int32_t>(y0) - sector.windowRect.y,
                        roundSaturated<int32_t>(x1 - x0), roundSaturated<int32_t>(y1 - y0)};
    sector.drawRect = CView::clipRect(r, sector.localRect);
  }
  // A pass inside a dynamic view's underlay starts from it: the views
  // below that one are neither prepared nor drawn. A stale cache is mended
  // by drawing the cached views, so it starts from none.
  sector.underlay =
      sector.cachedViews.empty() || sector.cacheStale ? nullptr : sector.findUnderlay(sector.drawRect);
  if (!collectDraws(sector) && sector.underlay) {
    // Its view has left the sector's lists: the pass draws everything.
    sector.underlay->valid = false;
    sector.underlay = nullptr;
    collectDraws(sector);
  }
  if (sector.cacheStale && !sector.cachedViews.empty() && !cachedViewsLead(sector)) {
    // Mended in the draw rectangle, the cache would disagree with the rest
    // of the sector: the whole sector is redrawn.
    sector.dropCache();
    prepareSector(sector);
  }
}

bool CWindowRenderer::collectDraws(CSectorMap::CSector& sector) {
  sector.drawList.clear();
  sector.viewRects.clear();
  sector.opaqueRects.clear();
  const CView* skipTo = sector.underlay ? sector.underlay->view : nullptr;
  const int32_t stamp = int32_t(paintCount);
  // From an underlay the lists below its view's z-order hold nothing to
  // draw: the walk starts there (a view that went lower is not found, and
  // the pass then draws everything).
  auto first = skipTo ? sector.zLists.lower_bound(sector.underlay->zOrder) : sector.zLists.begin();
  for (auto it = first; it != sector.zLists.end(); ++it) {
    for (CView* view : it->second) {
      if (skipTo) {
        if (view != skipTo) continue;
        skipTo = nullptr;
      }
      CViewArea* area = view->viewArea;
      if (!area || !area->visible || view->effectiveOpacity < 0.005) continue;
      if (!(area->clipRect.width > 0.1) || !(area->clipRect.height > 0.1)) continue;
      CBitmapRect viewRect;
      if (!view->intersectLayerClip(1, sector, viewRect)) continue;
      if (view->paintStamp >= stamp) {
        if (!view->drawable) continue;
      } else {
        view->paintStamp = -1;
        view->drawDisabled = view->isDisabledInTree();
        if (!view->sharedColors && view->colors) {
          CViewStateData* state = view->getStateData();
          // A cross-fade draws in both states: both exist before the workers start.
          if (state && state->appearanceMorphActive) view->colors->selectState(state->toAppearance.colorState);
          view->colors->selectState(state ? state->fromAppearance.colorState : CString());
          view->colors->refresh();
        }
        view->drawable = view->isDrawable();
        view->paintStamp = stamp;
        if (!view->drawable) continue;
      }
      CBitmapRect opaque;
      if (!(view->effectiveOpacity >= 0.99 && view->effectiveDrawOpacity >= 0.99 &&
            view->layerRectToContext(1, sector, opaque) && view->getOpaqueCoverage(opaque) >= 0.99))
        opaque = {};
      sectorMap->passCost += uint64_t(viewRect.w) * uint64_t(viewRect.h);
      sector.drawList.push_back(view);
      sector.viewRects.push_back(viewRect);
      sector.opaqueRects.push_back(opaque);
    }
  }
  return skipTo == nullptr;
}

CError* CWindowRenderer::renderQueue() {
  const int32_t helpers = helperCount(getProcessorCount());
  if (CWindowSharedData* data = shared()) data->prepareImages(helpers);
  const uint64_t cost = uint64_t(sectorMap->queuedDraws) * kDrawCost + sectorMap->passCost;
  sectorMap->passCost = cost;
  const int32_t tasks = taskCount(helpers, sectorMap->queuedDraws, cost - uint64_t(sectorMap->queuedDraws) * kDrawCost);
  CError* error = nullptr;
  if (tasks >= 1) {
    CWorkerThreadPool pool;
    for (int32_t i = 0; i < tasks && !error; ++i) error = pool.submit(new CWindowRendererThread(this));
    if (!error) {
      for (CPersistentThread* worker : pool.workers) worker->startJob();
      while (renderNextJob()) {
      }
      error = pool.waitAll(true);
      pool.releaseWorkers();
      if (error) return ZEL_PASS_ERROR(error, getFullName());
      return nullptr;
    }
    pool.releaseWorkers();
  }
  // Alone, or when a worker could not be had: the main thread renders what
  // is queued, so that no dirty sector is lost; then the error is returned.
  while (renderNextJob()) {
  }
  if (error) return ZEL_PASS_ERROR(error, getFullName());
  return nullptr;
}

bool CWindowRenderer::renderNextJob() {
  CSectorMap::CSector* sector = nullptr;
  bool more = false;
  {
    CUnfairLockGuard guard(sectorMap->renderQueueLock);
    if (sectorMap->renderQueue.empty()) return false;
    sector = sectorMap->renderQueue.back();
    sectorMap->renderQueue.pop_back();
    sector->nextRendered = nullptr;
    if (sectorMap->renderedTail)
      sectorMap->renderedTail->nextRendered = sector;
    else
      sectorMap->renderedHead = sector;
    sectorMap->renderedTail = sector;
    more = !sectorMap->renderQueue.empty();
  }
  renderSector(*sector);
  return more;
}

void CWindowRenderer::renderSector(CSectorMap::CSector& sector) {
  if (!sector.screen) return;
  const CBitmapRect d = sector.drawRect;
  sector.target = sector.screen.get();
  bool cacheValid = !sector.cachedViews.empty();
  const CSectorMap::CSector::CUnderlay* under = sector.underlay;
  // A stale cache: its views are drawn in the draw rectangle and copied back
  // where they end.
  bool mending = cacheValid && sector.cacheStale && !under;
  if (under) {
    // The underlay's view comes first; when it restores the whole draw
    // rectangle from its kept part, the underlay's copy would be overwritten.
    if (!(!sector.drawList.empty() && sector.drawList[0] == under->view && sameRect(sector.viewRects[0], d) &&
          sector.drawList[0]->coversUnderlay(sector))) {
      const CBitmapRect& u = under->rect;
      sector.screen->copyRectShifted(under->pixels, u.x, u.y, {d.x - u.x, d.y - u.y, d.w, d.h});
    }
  } else if (cacheValid && !mending) {
    sector.screen->copyRect(sector.cache, d);
  }
  bool inPrefix = cacheValid && !under && !mending;
  const size_t n = sector.drawList.size();
  for (size_t i = 0; i < n; ++i) {
    CView* view = sector.drawList[i];
    if (view->dynamic) {
      if (!cacheValid) {
        sector.cache.copyFrom(*sector.screen);
        cacheValid = true;
      }
      if (mending) {
        sector.cache.copyRect(*sector.screen, d);
        mending = false;
      }
      // Drawn whole, the view keeps what lies under it for the passes that
      // redraw only it and what is above it.
      if (!sector.hasUnderlay(view)) {
        const CBitmapRect whole = sectorPart(*view, sector);
        if (whole.w > 0 && whole.h > 0 && CSectorMap::holds(d, whole)) sector.takeUnderlay(view, whole);
      }
      sector.drawRect = sector.viewRects[i];
      view->paint(sector);
      inPrefix = false;
      continue;
    }
    if (inPrefix && std::find(sector.cachedViews.begin(), sector.cachedViews.end(), view) != sector.cachedViews.end())
      continue;
    if (!cacheValid) sector.cachedViews.push_back(view);
    // Occlusion: drop the parts that later opaque views hide, up to the
    // first dynamic view.
    std::vector<CBitmapRect>* parts = &sector.scratch[0];
    std::vector<CBitmapRect>* next = &sector.scratch[1];
    parts->assign(1, sector.viewRects[i]);
    for (size_t j = i + 1; j < n && !sector.drawList[j]->dynamic; ++j) {
      const CBitmapRect& o = sector.opaqueRects[j];
      if (o.w <= 0 || o.h <= 0) continue;
      next->clear();
      for (const CBitmapRect& r : *parts) subtractRect(r, o, *next);
      std::swap(parts, next);
      if (parts->empty()) break;
    }
    for (const CBitmapRect& r : *parts) {
      sector.drawRect = r;
      view->paint(sector);
    }
  }
  if (!cacheValid && !sector.cachedViews.empty()) sector.cache.copyFrom(*sector.screen);
  if (mending) sector.cache.copyRect(*sector.screen, d);
  sector.cacheStale = false;
  sector.drawRect = d;
  sector.dirtyRect = {};
  sector.underlay = nullptr;
}

// ---- the paint pass's arithmetic

void CWindowRenderer::setProcessorCount(int32_t n) { g_processorCount.store(n < 1 ? 0 : n); }

int32_t CWindowRenderer::getProcessorCount() {
  static const int32_t online = processorsOnline();
  const int32_t n = g_processorCount.load();
  return n > 0 ? n : online;
}

int32_t CWindowRenderer::helperCount(int32_t processors) {
  const int32_t threads = int32_t(std::ceil(std::max(processors, 1) * kHelperFactor));
  return std::min(threads, kHelperCap) - 1;
}

int32_t CWindowRenderer::taskCount(int32_t helpers, uint64_t draws, uint64_t pixels) {
  const double cost = double(draws * kDrawCost + pixels);
  const double tasks = std::floor(cost * (1.0 / kTaskCost) + 0.5);
  return int32_t(std::min<double>(helpers, tasks));
}

void CWindowRenderer::subtractRect(const CBitmapRect& r, const CBitmapRect& s, std::vector<CBitmapRect>& out) {
  const bool overlap = r.x < s.x + s.w && s.x < r.x + r.w && r.y < s.y + s.h && s.y < r.y + r.h;
  if (!overlap) {
    out.push_back(r);
    return;
  }
  const int32_t left = std::max(r.x, s.x), right = std::min(r.x + r.w, s.x + s.w);
  if (r.x < s.x) out.push_back({r.x, r.y, s.x - r.x, r.h});
  if (r.x + r.w > s.x + s.w) out.push_back({right, r.y, r.x + r.w - right, r.h});
  if (r.y < s.y) out.push_back({left, r.y, right - left, s.y - r.y});
  if (r.y + r.h > s.y + s.h) out.push_back({left, s.y + s.h, right - left, r.y + r.h - (s.y + s.h)});
}

} // namespace zel
