#include "UI/CView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/AttrArgs.h"
#include "Core/CConsole.h"
#include "Core/RoundSaturated.h"
#include "Other/CShadeRamp.h"
#include "Other/CDynamicPalette.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CPreparedImage.h"
#include "UI/CSectorMap.h"
#include "UI/CShapeFillInfo.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

CObject* CView::create() { return createObject<CView>(); }

void CView::registerHandlers(CClassTable& table) {
  CViewBaseCtlEvents::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "color", CView, attrColor);
  ZEL_ATTR_HANDLER(table, "debug-area", CView, attrDebugArea);
  ZEL_ATTR_HANDLER(table, "image-set", CView, attrImageSet);
  ZEL_ATTR_HANDLER(table, "image-set-range", CView, attrImageSetRange);
  ZEL_ATTR_HANDLER(table, "is-gradient-animated", CView, attrIsGradientAnimated);
  ZEL_EVENT_HANDLER(table, "close-window", CView, onCloseWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "drop-files", CView, onDropFiles);
  ZEL_EVENT_HANDLER(table, "dynamic-palette-updated", CView, onDynamicPaletteUpdated);
  ZEL_EVENT_HANDLER(table, "gradient-timer", CView, onGradientTimer);
  ZEL_EVENT_HANDLER(table, "minimize-window", CView, onMinimizeWindow);
  ZEL_EVENT_HANDLER_ARGS(table, "pre-close-window", CView, onPreCloseWindow);
  ZEL_EVENT_HANDLER(table, "popup-closed", CView, onPopupClosed);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-created", CView, onPopupCreated);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-result", CView, onPopupResult);
  ZEL_EVENT_HANDLER_ARGS(table, "popup-toggle", CView, onPopupToggle);
  ZEL_EVENT_HANDLER(table, "request-view-area-updates", CView, onRequestViewAreaUpdates);
}

CView::~CView() {
  delete localPopupName;
  for (uint32_t i = uint32_t(layers.count); i > 0; --i) delete layers[i - 1];
  delete sectorMap;
}

void CView::detachFromParent() {
  colors.reset();
  if (viewArea && rootCView && rootCView->sectorMap) rootCView->sectorMap->removeView(this, viewArea->clipRect);
  CViewBase::detachFromParent();
}

CError* CView::init() {
  if (CError* e = CViewBase::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (!parentView) {
    delete sectorMap;
    sectorMap = new CSectorMap();
  }
  if (CError* e = findObjectChecked(&sharedData, CString("ui.window-shared-data")))
    return ZEL_PASS_ERROR(e, getFullName());
  autoRatioX = getAttrBool("is-auto-ratio-x");
  autoRatioY = getAttrBool("is-auto-ratio-y");
  debugArea = false;

  rootCView = dynamic_cast<CView*>(rootView);
  if (!rootCView) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CView_init_NoRootView Unable to find root view.");
  if (parentView) {
    parentCView = dynamic_cast<CView*>(getParent());
    if (!parentCView)
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CView_init_NoSectorMap Unable to find sector map.");
  } else {
    windowDraggable = getAttrBool("is-window-draggable");
    parentCView = nullptr;
  }
  if (CError* e = CViewColors::setUpForView(this, colors, sharedColors)) return ZEL_PASS_ERROR(e, getFullName());
  // Re-initialisation keeps the layers it has.
  while (uint32_t(layers.count) < 2) addLayer();
  return nullptr;
}

CError* CView::initChilds() {
  if (CError* e = CViewBase::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (!parentView) {
    if (viewArea)
      if (CError* e = viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
    if (CWindowRenderer* window = getWindowRenderer())
      if (CError* e = window->runEvent(CString("content-ready"))) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = sendEvent(CString("view-ready"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::initAttributes() {
  if (CError* e = CViewBase::initAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = remeasure()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CView::invalidateSectors(const CViewAreaRect& rect, CViewBasePlacement* view) {
  if (rootCView && rootCView->sectorMap) rootCView->sectorMap->invalidateViewRect(rect, dynamic_cast<CView*>(view));
}

CError* CView::updateHover() {
  if (viewArea)
    if (CError* e = viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  if (!sharedData) return nullptr;
  CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(getWindowObject());
  if (sharedData->findViewAtMouse(window, false, false) == this)
    if (CError* e = sharedData->setHoverView(this)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

double CView::getTime() { return sharedData ? sharedData->getCurrentTime() : 0.0; }

CObject* CView::getWindowObject() {
  CView* root = rootCView ? rootCView : this;
  const CString& path = root->getAttrString("window");
  if (path.isEmpty()) return nullptr;
  return root->findObject(path);
}

CWindowRenderer* CView::getWindowRenderer() { return dynamic_cast<CWindowRenderer*>(getWindowObject()); }

CView* CView::getTopRootView() {
  CWindowRenderer* window = getWindowRenderer();
  CWindowRenderer* top = window ? window->getRootWindow() : nullptr;
  return top ? top->rootView : nullptr;
}

namespace {

// The open window of a view, or null.
CWindowRenderer* openWindowOf(CView* view) {
  CWindowRenderer* window = view->getWindowRenderer();
  return window && window->isOpen ? window : nullptr;
}

} // namespace

void CView::getWindowPosition(double& x, double& y) {
  x = y = 0.0;
  CWindowRenderer* window = openWindowOf(this);
  if (!window) return;
  dropError(window->updateActualPosition(true));
  x = window->actualPos.x;
  y = window->actualPos.y;
}

double CView::getWindowScale() {
  // Pointer coordinates are points on this platform.
  return 1.0;
}

bool CView::getMousePos(CScreenPoint& out, bool useClip, bool testInside) {
  CWindowRenderer* window = openWindowOf(this);
  if (!window || !rootCView || !rootCView->viewArea || !sharedData) {
    out = {-1.0, -1.0};
    return false;
  }
  const CScreenPoint m = sharedData->hidInfo.mouse;
  dropError(window->updateActualPosition(true));
  const CViewAreaScale* scale = rootCView->viewArea->scale;
  const double ratio = scale ? scale->pixelRatio : 1.0;
  out = {(m.x - window->actualPos.x) * ratio, (m.y - window->actualPos.y) * ratio};
  if (!testInside || !viewArea) return window->mouseInside;
  const CViewAreaRect& r = useClip ? viewArea->clipRect : viewArea->totalRect;
  out.x -= r.x;
  out.y -= r.y;
  return -0.01 < out.x && -0.01 < out.y && out.x < r.width + 0.01 && out.y < r.height + 0.01;
}

void CView::moveMouseCursor(const CScreenPoint& p) {
  CWindowRenderer* window = getWindowRenderer();
  if (!window) return;
  dropError(window->runEvent(CString("update-window-origin")));
  const CViewAreaScale* scale = rootCView && rootCView->viewArea ? rootCView->viewArea->scale : nullptr;
  const double inv = scale ? scale->invPixelRatio : 1.0;
  moveMouseCursorTo(window->getAttrDouble("actual-x") + inv * p.x, window->getAttrDouble("actual-y") + inv * p.y);
}

void CView::moveMouseCursorInView(const CScreenPoint& p) {
  if (!viewArea) return moveMouseCursor(p);
  moveMouseCursor({p.x + viewArea->totalRect.x, p.y + viewArea->totalRect.y});
}

void CView::moveMouseCursorTo(double x, double y) {
  CWindowRenderer* window = getWindowRenderer();
  if (!window) return;
  CAttrMap args;
  args.findOrInsert(CString("x"))->value.setDouble(x);
  args.findOrInsert(CString("y"))->value.setDouble(y);
  dropError(window->runEvent(CString("move-mouse-cursor"), args));
}

void CView::setCursorVisible(bool visible) {
  if (sharedData) sharedData->setCursorVisible(visible);
}

bool CView::isMouseInWindow() {
  CWindowRenderer* window = getWindowRenderer();
  return window && window->mouseInside;
}

void CView::listenWindowRender(const CString& handler) {
  if (CWindowRenderer* window = getWindowRenderer()) {
    listenObject(window->getFullName(), CString("render"), handler);
    // An animation starts: the frames come while it listens.
    window->wakeRenderTimer();
  }
}

CNativeWindow* CView::getNativeWindow() {
  CWindowRenderer* window = getWindowRenderer();
  return window ? window->nativeWindow : nullptr;
}

CError* CView::updateScroller() {
  if (CError* e = sendEvent(CString("update-scroller"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

bool CView::isDisabledInTree() const {
  for (const CView* v = this; v; v = v->parentCView)
    if (v->disabled) return true;
  return false;
}

CError* CView::attrColor(CAttrValue& value) {
  if (sharedColors) return nullptr;
  const CString& name = value.getString();
  if (colors && colors->getBaseName().compare(name) != 0) {
    colors->setBaseName(name);
    colors->markDirty();
  }
  invalidate();
  return nullptr;
}

CError* CView::attrDebugArea(CAttrValue& value) {
  const bool flag = value.getBool();
  if (flag == debugArea) return nullptr;
  debugArea = flag;
  invalidate();
  return nullptr;
}

CError* CView::attrImageSet(CAttrValue&) {
  CImageSetObject* object = nullptr;
  if (CError* e = findObjectByAttr(&object, CString("image-set"), true)) return ZEL_PASS_ERROR(e, getFullName());
  imageSet = object->getImageSet();
  invalidate();
  return nullptr;
}

CError* CView::attrImageSetRange(CAttrValue&) {
  if (CError* e = remeasure()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  return nullptr;
}

CError* CView::attrIsGradientAnimated(CAttrValue& value) {
  const bool animated = value.getBool();
  if (animated == gradientAnimated) return nullptr;
  gradientAnimated = animated;
  if (animated) {
    gradientStart = sharedData ? sharedData->getCurrentTime() : 0.0;
    listenWindowRender(CString("gradient-timer"));
  }
  for (CObject* child : getChildren())
    if (dynamic_cast<CView*>(child))
      if (CError* e = child->setAttrInt(CString("is-gradient-animated"), animated ? 1 : 0, 1))
        return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onCloseWindow() {
  CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(getWindowObject());
  if (!window) return nullptr;
  if (CError* e = window->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onMinimizeWindow() {
  CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(getWindowObject());
  if (!window) return nullptr;
  if (CError* e = window->runEvent(CString("minimize-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onDropFiles(CAttrMap&) { return nullptr; }

CError* CView::onDynamicPaletteUpdated() {
  if (colors) colors->markDirty();
  invalidate();
  return nullptr;
}

// A full swing of the gradient position from 0 to 1 and back every pi^2/10
// seconds while animated; back to 0 and no more "render" once cleared.
CError* CView::onGradientTimer() {
  if (colors) {
    const double current = colors->getGradientPosition();
    if (gradientAnimated) {
      const double now = sharedData ? sharedData->getCurrentTime() : 0.0;
      const double p = (std::sin((now - gradientStart) * 20.0 / M_PI - M_PI / 2.0) + 1.0) / 2.0;
      if (std::fabs(p - current) > (std::fabs(p) + std::fabs(current)) * 2.2204461e-16) colors->setGradientPosition(p);
    } else if (current != 0.0) {
      colors->setGradientPosition(0.0);
    }
  }
  if (!gradientAnimated)
    if (CWindowRenderer* window = getWindowRenderer()) unlistenObject(window->getFullName(), CString("render"));
  invalidate();
  return nullptr;
}

// ---- popups

namespace {

// Popup results forwarded through "popup-result-target" on this stack: a
// chain of targets that leads back to an earlier view stops here.
int32_t s_popupResultHops = 0;

} // namespace

CError* CView::onPopupClosed() { return nullptr; }

CError* CView::onPopupToggle(CAttrMap& params) {
  const CString tag = argText(params, "popup-tag");
  const bool alwaysCreate = argBool(params, "is-popup-toggle-always-create");
  CString closed;

  if (localPopupName) {
    if (CObject* popup = findObject(*localPopupName)) {
      closed = popup->getFullName();
      if (CError* e = popup->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
      // Always-create keeps the name until "popup-created" replaces it.
      if (!alwaysCreate) {
        delete localPopupName;
        localPopupName = nullptr;
        popupOpen = false;
        return nullptr;
      }
    } else {
      delete localPopupName;
      localPopupName = nullptr;
      popupOpen = false;
    }
  }
  CView* top = getTopRootView();
  auto* entry = top ? top->popupWindows.find(tag) : nullptr;
  if (auto* popup = entry ? dynamic_cast<CWindowRenderer*>(findObject(entry->value)) : nullptr) {
    closed = popup->getFullName();
    if (CError* e = popup->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
    if (!alwaysCreate) return nullptr;
  }

  CWindowRenderer* window = getWindowRenderer();
  if (tag.isEmpty() || !window) return nullptr;

  CAttrMap attributes;
  attributes.cloneFrom(params);
  for (const char* name :
       {"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif"})
    attributes.eraseByKey(name);
  attributes.findOrInsert(CString("opener"))->value.setFromText(getFullName());

  const CViewAreaScale* scale = rootCView && rootCView->viewArea ? rootCView->viewArea->scale : nullptr;
  const double s = scale ? scale->uiScale : 1.0;
  const double inv = scale ? scale->invPixelRatio : 1.0;
  const CViewAreaRect total = viewArea ? viewArea->totalRect : CViewAreaRect{};
  double px = argDouble(params, "shift-x") * s;
  double py = argDouble(params, "shift-y") * s;
  if (argBool(params, "is-manual-coords")) {
    attributes.findOrInsert(CString("is-manual-coords"))->value.setInt(1);
  } else {
    px += total.x;
    py += total.y + total.height;
  }
  attributes.findOrInsert(CString("window-x"))->value.setDouble(px * inv + window->getAttrDouble("actual-x"));
  attributes.findOrInsert(CString("window-y"))->value.setDouble(py * inv + window->getAttrDouble("actual-y"));
  auto* width = attributes.findOrInsert(CString("popup-width"));
  if (argBool(params, "is-same-width"))
    width->value.setDouble((argDouble(params, "width-modif") * s + total.width) / s);
  else
    width->value.setFromText("compact");
  attributes.findOrInsert(CString("window-tag"))->value.setFromText(tag);

  if (!sharedData)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CView_onPopupToggle_NoSharedData Unable to find the window shared data.");
  const CString name = CString("popup-") + CString::fromInt64(int64_t(++sharedData->popupCounter));
  CView* opener = this;
  if (top && tag.compare(CString("ui:spectrum-editor")) == 0) opener = top;
  if (CError* e = sharedData->requestWindowOpen(opener->getFullName(), tag, name, &attributes, closed,
                                                argBool(params, "do-showerror")))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onPopupCreated(CAttrMap& params) {
  const CString window = argText(params, "window");
  if (argBool(params, "is-local-popup")) {
    delete localPopupName;
    localPopupName = window.isEmpty() ? nullptr : new CString(window);
    popupOpen = true;
    return nullptr;
  }
  if (!getWindowRenderer()) return nullptr;
  if (CView* top = getTopRootView()) top->popupWindows.findOrInsert(argText(params, "window-tag"))->value = window;
  return nullptr;
}

CError* CView::onPopupResult(CAttrMap& params) {
  // A result that comes back to the view that forwarded it, or a chain of
  // targets longer than any real one (A to B to A), ends here.
  const CString source = argText(params, "source");
  if ((params.find(CString("source")) && source.compare(getFullName()) == 0) ||
      s_popupResultHops >= kMaxPopupResultHops) {
    consoleWriteFormat(getFullName(), "Infinite loop caused by popup-result-target");
    return nullptr;
  }
  if (CError* e = runCommand(CString("popup-result"), &params)) return ZEL_PASS_ERROR(e, getFullName());
  const CString& targetPath = getAttrString("popup-result-target");
  if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
    CAttrMap forwarded;
    forwarded.cloneFrom(params);
    forwarded.findOrInsert(CString("source"))->value.setFromText(getFullName());
    ++s_popupResultHops;
    CError* e = target->runEvent(CString("popup-result"), forwarded);
    --s_popupResultHops;
    if (e) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CWindowRenderer* window = getWindowRenderer())
    if (CError* e = window->runEvent(CString("popup-close"))) return ZEL_PASS_ERROR(e, getFullName());
  // A local pop-up list is no current popup of the window: the choice
  // closes it here.
  if (popupOpen && localPopupName)
    if (CObject* popup = findObject(*localPopupName))
      if (CError* e = popup->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

bool CView::showError(CError* error, const CString& title, bool allowCopying) {
  CString text;
  const bool allLines = g_logFilePath && *g_logFilePath;
  if (!takeErrorText(error, text, allLines)) return false;
  showErrorPopup(text, title, allowCopying);
  return true;
}

void CView::showErrorPopup(const CString& message, const CString& title, bool allowCopying) {
  CAttrMap params;
  params.findOrInsert(CString("do-showerror"))->value.setInt(0);
  params.findOrInsert(CString("is-popup-toggle-always-create"))->value.setInt(1);
  params.findOrInsert(CString("popup-tag"))->value.setFromText(getAttrString("win-error-message-tag"));
  if (!title.isEmpty()) params.findOrInsert(CString("title"))->value.setFromText(title);
  params.findOrInsert(CString("is-copy-to-clipboard-hidden"))->value.setInt(allowCopying ? 0 : 1);
  params.findOrInsert(CString("title-message"))->value.setFromText(message);
  params.findOrInsert(CString("owner-window"))->value.setFromText(rootCView ? rootCView->getFullName() : CString());
  dropError(runEvent(CString("popup-toggle"), params));
}

CError* CView::forwardMouseWheel(CAttrMap& params) {
  CView* bar = CTextView::findScrollBar(this);
  if (!bar) return nullptr;
  if (CError* e = bar->runEvent(CString("mouse-wheel"), params)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::onRequestViewAreaUpdates() {
  sendViewAreaUpdates = true;
  return nullptr;
}

CError* CView::dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines) {
  CObject* target = object ? object : this;
  const std::string indentBlanks(size_t(depth + 1) * 4, ' ');
  const CString indentText(indentBlanks.c_str());
  const char* indent = indentBlanks.c_str();
  const CString targetName = target->getShortName().narrowCopy();
  if (depth == 0)
    consoleWriteFormat(g_emptyString, "<%s> // %s", targetName.getText(), target->getFullName().narrowCopy().getText());
  if (extraLines)
    for (CString* line : *extraLines)
      if (line) consoleWriteFormat(g_emptyString, "%s%s", indent, line->narrowCopy().getText());
  if (CView* view = dynamic_cast<CView*>(target); view && view->viewArea) view->viewArea->dump(indentText);
  CAttrMap& attributes = target->getAttributes();
  for (auto* entry = attributes.first(); entry; entry = attributes.next(entry))
    consoleWriteFormat(g_emptyString, "%s%s=\"%s\"", indent, entry->key.narrowCopy().getText(),
                       entry->value.getString().narrowCopy().getText());
  for (CObject* child : target->getChildren()) {
    const CString childName = child->getShortName().narrowCopy();
    consoleWriteFormat(g_emptyString, "%s<%s>    ", indent, childName.getText());
    CView* childView = dynamic_cast<CView*>(child);
    CError* e = childView ? childView->dumpViewTree(nullptr, depth + 1, nullptr) : dumpViewTree(child, depth + 1, nullptr);
    if (e) return ZEL_PASS_ERROR(e, getFullName());
    consoleWriteFormat(g_emptyString, "%s</%s>    ", indent, childName.getText());
  }
  if (depth == 0) consoleWriteFormat(g_emptyString, "</%s>", targetName.getText());
  return nullptr;
}

CError* CView::onPreCloseWindow(CAttrMap& args) {
  if (CError* e = answerCloseRequest(args, true, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::answerCloseRequest(CAttrMap& args, bool confirm, bool bridged) {
  auto* queueEntry = args.find(CString("queue-id"));
  const int32_t queue = queueEntry ? queueEntry->value.getInt() : 0;
  auto* closerEntry = args.find(CString("window-closer"));
  const CString closerPath = closerEntry ? CString(closerEntry->value.getString()) : CString();
  CObject* closer = nullptr;
  if (CError* e = findObjectChecked<CObject>(&closer, closerPath)) return ZEL_PASS_ERROR(e, getFullName());
  CAttrMap answer;
  answer.findOrInsert(CString("queue-id"))->value.setInt(queue);
  answer.findOrInsert(CString("window"))->value.setFromText(getFullName());
  const CString event(confirm ? "confirm-close-window" : "deny-close-window");
  if (bridged) {
    closer->postToBridge(getFullName(), event, answer);
    return nullptr;
  }
  if (CError* e = closer->runEvent(event, answer)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}


// ---- paint layers

namespace {

// Half away from zero to 1/128, then to a whole pixel, kept inside the
// range where the edge arithmetic cannot overflow; NaN is 0.
// roundSaturated's result for |x| up to 2^40: the value it floors is
// positive, so a truncating cast floors it without a library call (edges
// are rounded for every moved view).
int64_t roundHalfAwayNear(double x) {
  return x < 0 ? -int64_t(0.5 - x) : int64_t(x + 0.5);
}

int32_t roundEdge(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -1073741824.0, 1073741824.0);
  const double fine = double(roundHalfAwayNear(v * 128.0)) / 128.0;
  return int32_t(roundHalfAwayNear(fine));
}

} // namespace

int32_t CView::roundToPixel(double v) { return roundEdge(v); }

CBitmapRect CView::roundRectToPixels(const CViewAreaRect& r) {
  const int32_t x0 = roundEdge(r.x), y0 = roundEdge(r.y);
  const int32_t x1 = roundEdge(r.x + r.width), y1 = roundEdge(r.y + r.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

CBitmapRect CView::clipRect(const CBitmapRect& a, const CBitmapRect& b) {
  const int32_t x = std::max(a.x, b.x), right = std::min(a.x + a.w, b.x + b.w);
  const int32_t y = std::max(a.y, b.y), bottom = std::min(a.y + a.h, b.y + b.h);
  if (right <= x || bottom <= y) return {a.x, a.y, 0, 0};
  return {x, y, right - x, bottom - y};
}

int32_t CView::addLayer() {
  auto* layer = new CViewLayer();
  if (uint32_t(layers.count) > 0) layer->parent = layers[0];
  layers.add(layer);
  return int32_t(uint32_t(layers.count)) - 1;
}

CError* CView::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CViewBase::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  while (uint32_t(layers.count) < 2) addLayer();
  CViewLayer& l0 = *layers[0];
  CViewLayer& l1 = *layers[1];
  l0.rect = l0.visibleRect = roundRectToPixels(clip);
  l1.rect = roundRectToPixels(total);
  l1.visibleRect = clipRect(l1.rect, l0.visibleRect);
  l1.hasOpaqueRect = false;
  if (viewArea && viewArea->hasOpaqueBorder) {
    CViewAreaRect o = total;
    viewArea->applyOpaqueBorder(o);
    if (o.width >= 1e-5 && o.height >= 1e-5) {
      const double x = std::max(o.x, clip.x), y = std::max(o.y, clip.y);
      const double w = std::min(o.x + o.width, clip.x + clip.width) - x;
      const double h = std::min(o.y + o.height, clip.y + clip.height) - y;
      if (w >= 1e-5 && h >= 1e-5) {
        l1.hasOpaqueRect = true;
        l1.opaqueRect = {roundSaturated<int32_t>(std::floor(x)), roundSaturated<int32_t>(std::floor(y)),
                         roundSaturated<int32_t>(std::ceil(w)), roundSaturated<int32_t>(std::ceil(h))};
      }
    }
  }
  for (int32_t i = 2; i < int32_t(layers.count); ++i) {
    CViewLayer& l = *layers[i];
    l.visibleRect = clipRect(l.rect, l.parent ? l.parent->visibleRect : l0.visibleRect);
  }
  CView* root = rootCView ? rootCView : this;
  if (root->sectorMap) root->sectorMap->moveView(this, lastClipRect, clip);
  auto differs = [](double a, double b) { return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; };
  const bool changed = differs(clip.x, lastClipRect.x) || differs(clip.y, lastClipRect.y) ||
                       differs(clip.width, lastClipRect.width) || differs(clip.height, lastClipRect.height) ||
                       differs(total.x, lastTotalRect.x) || differs(total.y, lastTotalRect.y) ||
                       differs(total.width, lastTotalRect.width) || differs(total.height, lastTotalRect.height);
  lastClipRect = clip;
  lastTotalRect = total;
  if (root == this)
    if (CObject* window = dynamic_cast<CWindowRenderer*>(getWindowObject()))
      if (CError* e = window->runEvent(CString("update-window-bounds"))) return ZEL_PASS_ERROR(e, getFullName());
  if (changed && sendViewAreaUpdates)
    if (CError* e = sendEvent(CString("view-area-update"))) return ZEL_PASS_ERROR(e, getFullName());
  if (!scrollable || !viewArea) return nullptr;
  if (autoRatioX)
    if (CError* e = applyAutoRatio(CViewArea::qCompactWidth, clip.width, "offset-x", "ratio-x"))
      return ZEL_PASS_ERROR(e, getFullName());
  if (autoRatioY)
    if (CError* e = applyAutoRatio(CViewArea::qCompactHeight, clip.height, "offset-y", "ratio-y"))
      return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateScroller()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CView::applyAutoRatio(int32_t contentQuantity, double viewport, const char* offsetName, const char* ratioName) {
  const double content = viewArea->getQuantity(contentQuantity);
  double ratio = content < 1.0 ? 1.0 : std::clamp(viewport / content, 0.0, 1.0);
  if (!(ratio <= 0.99)) ratio = 1.0; // also NaN
  auto* offsetNode = getAttributes().find(CString(offsetName));
  const double offset = offsetNode ? offsetNode->value.getDouble() : 0.0;
  if (CError* e = setAttrDouble(CString(ratioName), ratio, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (offset > 1.0 - ratio)
    if (CError* e = setAttrDouble(CString(offsetName), 1.0 - ratio, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CView::setLayerRect(int32_t index, const CViewAreaRect& r) {
  if (index < 2 || uint32_t(index) >= uint32_t(layers.count)) return;
  CBitmapRect rect = roundRectToPixels(r);
  if (viewArea) {
    rect.x += roundEdge(viewArea->totalRect.x);
    rect.y += roundEdge(viewArea->totalRect.y);
  }
  CViewLayer& l = *layers[index];
  l.rect = rect;
  l.visibleRect = l.parent ? clipRect(rect, l.parent->visibleRect) : rect;
}

void CView::clearLayerRect(int32_t index) {
  if (index < 2 || uint32_t(index) >= uint32_t(layers.count)) return;
  layers[index]->rect = {};
  layers[index]->visibleRect = {};
}

bool CView::intersectLayerClip(int32_t index, const CSectorMap::CSector& sector, CBitmapRect& out) const {
  if (index < 0 || uint32_t(index) >= uint32_t(layers.count)) return false;
  CBitmapRect r = layers[index]->visibleRect;
  r.x -= sector.windowRect.x;
  r.y -= sector.windowRect.y;
  const CBitmapRect c = clipRect(r, sector.drawRect);
  if (c.w <= 0 || c.h <= 0) return false;
  out = c;
  return true;
}

bool CView::layerRectToContext(int32_t index, const CSectorMap::CSector& sector, CBitmapRect& out) const {
  if (index < 0 || uint32_t(index) >= uint32_t(layers.count)) return false;
  const CViewLayer& l = *layers[index];
  if (!l.hasOpaqueRect) return false;
  out = {l.opaqueRect.x - sector.windowRect.x, l.opaqueRect.y - sector.windowRect.y, l.opaqueRect.w, l.opaqueRect.h};
  return true;
}

// ---- painting

void CView::draw(CSectorMap::CSector&) {}

bool CView::isDrawable() { return true; }

double CView::getOpaqueCoverage(const CBitmapRect&) { return 1.0; }

bool CView::coversUnderlay(CSectorMap::CSector&) { return false; }

bool CView::drawsStraight() const {
  const CViewStateData* state = getStateData();
  return !paintsThroughScratch() && !(state && state->appearanceMorphActive);
}

double CView::getUIScale() const {
  const CView* root = rootCView ? rootCView : this;
  return root->viewArea && root->viewArea->scale ? root->viewArea->scale->uiScale : 1.0;
}

CImage* CView::lookupImage(int32_t n, bool inRange) {
  if (!imageSet) return nullptr;
  int64_t index = n;
  if (inRange) {
    CViewStateData* state = getStateData();
    const CString* range = state && !state->fromAppearance.imageSetRange.isEmpty()
                               ? &state->fromAppearance.imageSetRange
                               : &getAttrString("image-set-range");
    index += imageSet->findRange(*range);
  }
  if (index < 0 || index > INT32_MAX) return nullptr;
  return imageSet->getImage(int32_t(index));
}

namespace {

// The drawn size of an image layer at a scale, truncated.
int32_t drawnSide(const CImageLayer& layer, double scale, int32_t side, int32_t extra) {
  const double v = layer.inverseScale * scale * (double(side) + double(extra));
  return std::isfinite(v) ? roundSaturated<int32_t>(std::trunc(v)) : 0;
}

} // namespace

bool CView::getAlignedImageCoords(int32_t n, bool inRange, int32_t alignX, int32_t alignY, int32_t layer, int32_t& x,
                                  int32_t& y) {
  if (layer == 0) consoleWriteFormat(getFullName(), "getAlignedImageCoords CLIP 0");
  CImage* image = lookupImage(n, inRange);
  if (!image || layer < 0 || uint32_t(layer) >= uint32_t(layers.count)) return false;
  const CImageLayer& first = *image->layers[0];
  const double s = getUIScale();
  const int32_t fw = drawnSide(first, s, first.width, first.extraWidth);
  const int32_t fh = drawnSide(first, s, first.height, first.extraHeight);
  const CBitmapRect& r = layers[layer]->rect;
  auto place = [](int32_t start, int32_t size, int32_t drawn, int32_t align) {
    if (align == 1) return start + size - drawn;
    if (align == 0) return start + roundSaturated<int32_t>(std::round((double(size) - drawn) * 0.5));
    return start;
  };
  x = place(r.x, r.w, fw, alignX);
  y = place(r.y, r.h, fh, alignY);
  return true;
}

void CView::getImageSize(int32_t n, bool inRange, double& width, double& height, bool scaled) {
  width = height = 0.0;
  CImage* image = lookupImage(n, inRange);
  if (!image) return;
  const CImageLayer& first = *image->layers[0];
  const double s = scaled ? getUIScale() : 1.0;
  width = drawnSide(first, s, first.width, first.extraWidth);
  height = drawnSide(first, s, first.height, first.extraHeight);
}

void CView::getImageColor(int32_t n, bool inRange, CShadeRamp*& color, uint32_t& shadeIndex) {
  color = nullptr;
  shadeIndex = 0;
  CImage* image = lookupImage(n, inRange);
  if (!image || !colors) return;
  const CImageLayer& first = *image->layers[0];
  color = colors->getColor(first.colorSlot);
  shadeIndex = uint32_t(std::clamp(first.fillShade, 0, 255));
}

void CView::prepareImage(CPreparedImage& out, int32_t n, bool inRange, bool ignoreColorOpacity,
                         const CShadeRamp* tint, double opacity) {
  CImage* image = lookupImage(n, inRange);
  if (!image) {
    out.blits.count = 0;
    return;
  }
  const int32_t k = image->layers.count;
  if (uint32_t(k) > out.blits.capacity) {
    uint32_t capacity = out.blits.capacity;
    while (capacity < uint32_t(k)) capacity = capacity + capacity * 10 / 16 + 1;
    out.blits.setCapacity(capacity);
  }
  out.blits.count = k;
  for (int32_t i = 0; i < k; ++i) {
    CImageLayer* layer = image->layers[i];
    const CShadeRamp* color = (i == 0 && tint) ? tint : colors ? colors->getSlotColor(layer->colorSlot) : nullptr;
    queueTintedImage(out.blits[i], layer, color, false, ignoreColorOpacity, opacity);
  }
  const CImageLayer& first = *image->layers[0];
  const double s = getUIScale();
  out.width = drawnSide(first, s, first.width, first.extraWidth);
  out.height = drawnSide(first, s, first.height, first.extraHeight);
}

void CView::queueTintedImage(CImageBlit*& out, CImageLayer* layer, const CShadeRamp* color, bool useDisabledTextColor,
                             bool ignoreColorOpacity, double opacity) {
  out = nullptr;
  if (!sharedData) return;
  out = sharedData->issueDrawRecord();
  if (drawDisabled && colors) {
    colors->refresh();
    color = useDisabledTextColor ? colors->getDisabledTextColor() : colors->getDisabledColor();
  }
  sharedData->queueScaledImageDraw(out, layer, color, ignoreColorOpacity, opacity * effectiveDrawOpacity,
                                   getUIScale());
}

void CView::drawImage(CSectorMap::CSector& sector, const CPreparedImage& image, int32_t x, int32_t y, int32_t layer,
                      bool tileX, bool tileY) {
  if (image.blits.count <= 0 || !sector.target) return;
  CBitmapRect clip;
  if (!layerDrawRect(sector, layer, clip)) return;
  const int32_t ox = sector.windowRect.x, oy = sector.windowRect.y;
  int32_t columns = 1, rows = 1;
  if (tileX || tileY) {
    if (image.width <= 0 || image.height <= 0) return;
    // The first tile start at or before the sector's edge, in phase with start.
    auto firstTile = [](int64_t start, int64_t edge, int64_t step) {
      if (edge > start) start += (edge - start) / step * step;
      while (start > edge) start -= step;
      return start;
    };
    auto tileCount = [](int64_t first, int64_t end, int64_t step) {
      return int32_t(std::max<int64_t>(1, (end - first + step - 1) / step));
    };
    if (tileX) {
      const int64_t first = firstTile(x, ox, image.width);
      columns = tileCount(first, int64_t(ox) + sector.windowRect.w, image.width);
      x = int32_t(first);
    }
    if (tileY) {
      const int64_t first = firstTile(y, oy, image.height);
      rows = tileCount(first, int64_t(oy) + sector.windowRect.h, image.height);
      y = int32_t(first);
    }
  }
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column)
      blitPrepared(*sector.target, image, x + column * image.width - ox, y + row * image.height - oy, clip);
}

void CView::blitPrepared(CLinearBitmap& to, const CPreparedImage& image, int32_t x, int32_t y,
                         const CBitmapRect& clip) {
  for (CImageBlit* blit : image.blits)
    if (blit) to.blitImage(*blit, x, y, clip);
}

bool CView::layerDrawRect(CSectorMap::CSector& sector, int32_t layer, CBitmapRect& out) const {
  if (layer == 1) {
    out = sector.drawRect;
    return out.w > 0 && out.h > 0;
  }
  return intersectLayerClip(layer, sector, out);
}

void CView::paint(CSectorMap::CSector& sector) {
  CLinearBitmap* base = sector.target;
  const double op = effectiveOpacity;
  const bool scratch = paintsThroughScratch();
  if (scratch) {
    sector.layers[0].copyRect(*base, sector.drawRect);
    sector.target = &sector.layers[0];
  }
  CLinearBitmap* work = sector.target;
  CViewStateData* state = getStateData();
  if (!state || !state->appearanceMorphActive) {
    sector.colorState = stateIndex(state ? state->fromAppearance.colorState : CString());
    draw(sector);
  } else {
    const double t = state->morphPosition;
    const struct {
      CLinearBitmap* layer;
      const CString& colorState;
      double opacity;
    } passes[] = {{&sector.layers[1], state->fromAppearance.colorState, 1.0 - t},
                  {&sector.layers[2], state->toAppearance.colorState, t}};
    for (const auto& pass : passes) {
      pass.layer->copyRect(*work, sector.drawRect);
      sector.target = pass.layer;
      if (pass.opacity > 0.01) {
        sector.colorState = stateIndex(pass.colorState);
        draw(sector);
        work->blendRect(*pass.layer, sector.drawRect, pass.opacity);
      }
    }
  }
  sector.colorState = -1;
  sector.target = base;
  if (debugArea) {
    CBitmapRect r;
    if (intersectLayerClip(1, sector, r)) base->xorRect(r, 255, 255, 255, 64);
  }
  if (scratch) base->blendRect(sector.layers[0], sector.drawRect, op);
}

int32_t CView::stateIndex(const CString& colorState) const {
  // A shared table keeps its owner's state.
  if (!colors || sharedColors) return -1;
  return colors->findState(colorState);
}

CShadeRamp* CView::getColor(const CSectorMap::CSector& sector, int32_t index) {
  return colors ? colors->getColor(index, sector.colorState) : nullptr;
}

CShadeRamp* CView::getSlotColor(const CSectorMap::CSector& sector, int32_t slot) {
  return colors ? colors->getSlotColor(slot, sector.colorState) : nullptr;
}

void CView::fillLayer(CSectorMap::CSector& sector, int32_t layer, const CShadeRamp* color, uint32_t shadeIndex) {
  CBitmapRect r;
  if (!sector.target || !layerDrawRect(sector, layer, r)) return;
  if (drawDisabled && colors) {
    if (CShadeRamp* disabledColor = colors->getDisabledColor()) color = disabledColor;
  }
  if (!color) return;
  sector.target->fillRect(r, *color, shadeIndex, effectiveDrawOpacity);
}

void CView::highlightLayer(CSectorMap::CSector& sector, int32_t layer) {
  CBitmapRect r;
  if (sector.target && intersectLayerClip(layer, sector, r)) sector.target->xorRect(r, 255, 255, 255, 64);
}

void CView::drawLine(CSectorMap::CSector& sector, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                     const CShadeRamp* color, uint32_t shadeIndex, double opacity) {
  if (!sector.target || !color) return;
  const int32_t op = roundSaturated<int32_t>(opacity * color->opacity * 32768.0);
  if (op < 129) return;
  uint32_t r = 255, g = 255, b = 255;
  if (shadeIndex < 256 && color->shades) {
    const uint8_t* shade = color->shades + 4 * shadeIndex;
    r = shade[0];
    g = shade[1];
    b = shade[2];
  }
  const CBitmapRect& d = sector.drawRect;
  const int32_t ox = sector.windowRect.x, oy = sector.windowRect.y;
  if (ax != bx) {
    const int32_t y = ay - oy;
    if (y < d.y || y >= d.y + d.h) return;
    const int32_t x1 = std::max(std::min(ax, bx) - ox, d.x), x2 = std::min(std::max(ax, bx) - ox, d.x + d.w - 1);
    if (x1 <= x2) sector.target->drawHLine(x1, x2, y, r, g, b, op);
  } else {
    const int32_t x = ax - ox;
    if (x < d.x || x >= d.x + d.w) return;
    const int32_t y1 = std::max(std::min(ay, by) - oy, d.y), y2 = std::min(std::max(ay, by) - oy, d.y + d.h - 1);
    if (y1 <= y2) sector.target->drawVLine(x, y1, y2, r, g, b, op);
  }
}

void CView::setFillRoutine(CShapeFillInfo& info, bool thin, bool graph, bool filled, bool alphaGradient,
                           double edgeValue, double baselineValue, double baselineFraction) const {
  info.routine = &CLinearBitmap::fillNothing;
  if (info.count < 2) return;
  info.opacity *= effectiveDrawOpacity;
  if (thin && !graph) {
    info.routine = &CLinearBitmap::drawHairPolyline;
  } else if (thin && !filled) {
    info.routine = &CLinearBitmap::drawHairGraph;
  } else if (thin) {
    info.routine = &CLinearBitmap::fillGraph;
    info.areaHeight = lastTotalRect.height;
    info.areaTop = lastTotalRect.y;
    info.edgeValue = edgeValue;
    info.baselineValue = baselineValue;
    info.baselineFraction = baselineFraction;
    info.alphaGradient = alphaGradient ? 1 : 0;
  } else if (info.brush) {
    info.routine = graph ? &CLinearBitmap::strokeGraph : &CLinearBitmap::strokePolyline;
  }
}

void CView::runFillRoutine(CSectorMap::CSector& sector, const CShapeFillInfo& info) const {
  if (!info.routine) return;
  callBitmapRoutine(sector, [&info](CLinearBitmap& bitmap, int32_t dx, int32_t dy, const CBitmapRect& clip) {
    info.routine(bitmap, info, dx, dy, clip);
  });
}

} // namespace zel
