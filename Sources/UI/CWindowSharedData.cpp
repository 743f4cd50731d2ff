#include "UI/CWindowSharedData.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Core/CConsole.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Other/CImageLayer.h"
#include "Other/CShadeRamp.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CWindowSystem.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowContent.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"

namespace zel {

namespace {

CString nameOf(CObject* object) { return object ? object->getFullName() : CString(); }

bool contains(const std::vector<CString>& list, const CString& name) {
  return std::any_of(list.begin(), list.end(), [&](const CString& s) { return s.compare(name) == 0; });
}

bool removeName(std::vector<CString>& list, const CString& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const CString& s) { return s.compare(name) == 0; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

CWindowRenderer* windowOf(CView* view) {
  return view ? dynamic_cast<CWindowRenderer*>(view->getWindowObject()) : nullptr;
}

// The view's "hint", or its nearest parent view's that has one.
CView* hintHolder(CView* view) {
  for (CView* v = view; v; v = v->parentCView)
    if (!v->getAttrString("hint").isEmpty()) return v;
  return nullptr;
}

// The window's status view; null when it has none.
CObject* statusOf(CWindowRenderer* window) {
  CView* root = window ? window->getRootView() : nullptr;
  const CString path = root ? root->getAttrString("window-status-path") : CString();
  return path.isEmpty() ? nullptr : root->findObject(CString(".") + path);
}

} // namespace

CObject* CWindowSharedData::create() { return createObject<CWindowSharedData>(); }

CError* CWindowSharedData::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  closer.init(this, CString(".window-closer"));
  closer.required = true;
  opener.init(this, CString(".window-opener"));
  opener.required = true;
  updateTime();
  return nullptr;
}

double CWindowSharedData::clockSeconds() {
  return std::chrono::duration<double>(CMainLoop::get().now().time_since_epoch()).count();
}

void CWindowSharedData::updateTime() { currentTime = clockSeconds(); }

CWindowRenderer* CWindowSharedData::findWindow(const CString& name) {
  return name.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(name));
}

CView* CWindowSharedData::findView(const CString& name) {
  return name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(name));
}

// ---- windows

void CWindowSharedData::dropLostWindows() {
  // A name left behind by a window that went without unregistering would
  // otherwise fail every later register, unregister and close.
  std::erase_if(windowList, [this](const CString& name) {
    CWindowRenderer* window = findWindow(name);
    return !window || !window->getRootView();
  });
}

CError* CWindowSharedData::registerWindow(CWindowRenderer* window) {
  if (window) windowList.push_back(window->getFullName());
  if (CError* e = updateModalState()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowSharedData::unregisterWindow(CWindowRenderer* window) {
  if (window) removeName(windowList, window->getFullName());
  if (CError* e = updateModalState()) return ZEL_PASS_ERROR(e, getFullName());
  if (window && findWindow(mainWindow) == window) {
    mainWindow = CString();
    if (!window->inHostView) CWindowSystem::get().terminate();
  }
  return nullptr;
}

CError* CWindowSharedData::updateModalState() {
  dropLostWindows();
  CView* modal = nullptr;
  for (const CString& name : windowList) {
    CView* root = findWindow(name)->getRootView();
    if (root->getAttrBool("is-modal-window")) modal = root;
  }
  for (const CString& name : windowList) {
    CView* root = findWindow(name)->getRootView();
    const bool free = !modal || root == modal || root->isNameUnder(modal->getFullName());
    if (CError* e = root->setAttrInt(CString("is-blocked"), free ? 0 : 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (!modal) return nullptr;
  if (CError* e = setHintTarget(nullptr, nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setHoverView(nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CWindowSharedData::setMainWindow(CWindowRenderer* window) { mainWindow = nameOf(window); }

CWindowRenderer* CWindowSharedData::getMainWindow() { return findWindow(mainWindow); }

void CWindowSharedData::setCurrentPopup(CObject* newOpener, CWindowRenderer* popup) {
  popupOpener = nameOf(newOpener);
  popupWindow = nameOf(popup);
}

CWindowRenderer* CWindowSharedData::getPopupWindow() { return findWindow(popupWindow); }

CObject* CWindowSharedData::getPopupOpener() { return popupOpener.isEmpty() ? nullptr : findObject(popupOpener); }

CView* CWindowSharedData::getPopupRootView() {
  CWindowRenderer* popup = getPopupWindow();
  return popup ? popup->getRootView() : nullptr;
}

void CWindowSharedData::setLastClickedWindow(CWindowRenderer* window) { lastClickedWindow = nameOf(window); }

void CWindowSharedData::setPressedView(CView* view) { pressedView = nameOf(view); }

void CWindowSharedData::setInterceptingView(CView* view) { interceptingView = nameOf(view); }

CView* CWindowSharedData::findViewAtMouse(CWindowRenderer* window, bool hintMode, bool skipClickThrough) {
  const CScreenPoint p = hidInfo.mouse;
  auto inside = [&p](const CScreenRect& r) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h; };
  CWindowRenderer* target = nullptr;
  CWindowRenderer* popup = getPopupWindow();
  if (popup && inside(popup->screenRect)) {
    target = popup;
  } else {
    if (!window || !window->getRootView() || window->getRootView()->getAttrBool("is-blocked")) return nullptr;
    target = window;
  }
  CView* root = target->getRootView();
  if (!root || !root->sectorMap || !root->viewArea) return nullptr;
  const CViewArea& area = *root->viewArea;
  const double pixelsPerPoint = area.scale ? area.scale->pixelRatio : 1.0;
  const double pointsPerPixel = area.scale ? area.scale->invPixelRatio : 1.0;
  const CScreenRect& r = target->screenRect;
  auto inset = [&](int32_t q) { return area.quantityValues[q] ? area.getQuantity(q) * pointsPerPixel : 0.0; };
  if (!(p.x > r.x + inset(CViewArea::qInnerBorderLeft) && p.y > r.y + inset(CViewArea::qInnerBorderTop) &&
        p.x < r.x + r.w - inset(CViewArea::qInnerBorderRight) && p.y < r.y + r.h - inset(CViewArea::qInnerBorderBottom)))
    return nullptr;
  return root->sectorMap->findViewAt(hintMode, skipClickThrough, (p.x - r.x) * pixelsPerPoint,
                                     (p.y - r.y) * pixelsPerPoint);
}

bool CWindowSharedData::pumpEvents(bool waitForFirst, int32_t count) {
  if (pumping) return true;
  CWindowSystem& system = CWindowSystem::get();
  bool nothingCame = false;
  for (int32_t i = 0; i < count; ++i) {
    pumping = true;
    const bool delivered = system.pumpEvents(i == 0 && waitForFirst ? kPumpWait : CMainLoop::Duration::zero());
    pumping = false;
    if (!delivered) {
      nothingCame = i == 0 && waitForFirst;
      break;
    }
  }
  runDeferredCloses();
  if (nothingCame) return false;
  for (const CString& name : windowList)
    if (CWindowRenderer* window = findWindow(name); window && !window->closeDeferred) return true;
  return false;
}

void CWindowSharedData::deferClose(CWindowRenderer* window) {
  if (window && !contains(deferredCloses, window->getFullName())) deferredCloses.push_back(window->getFullName());
}

void CWindowSharedData::runDeferredCloses() {
  std::vector<CString> names;
  names.swap(deferredCloses);
  for (const CString& name : names)
    if (CWindowRenderer* window = findWindow(name)) {
      CError* e = window->runEvent(CString("perform-close-window"));
      printError(e);
      delete e;
    }
}

CError* CWindowSharedData::requestWindowOpen(const CString& parentPath, const CString& windowTag,
                                             const CString& objectName, CAttrMap* attributes,
                                             const CString& waitForPath, bool showError) {
  CWindowOpener* windowOpener = opener.get();
  // A request that nobody takes must not pass for one that was queued.
  if (!windowOpener)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CWindowSharedData_requestWindowOpen_NoOpener Unable to find the window opener.");
  if (CError* e = windowOpener->queueOpenRequest(parentPath, windowTag, objectName, attributes, waitForPath, showError))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowSharedData::closeWindowTree(CWindowRenderer* window) {
  CWindowCloser* windowCloser = closer.get();
  if (!window || !window->getRootView() || !windowCloser) return nullptr;
  dropLostWindows();
  const CString top = window->getRootView()->getFullName();
  const int32_t queue = windowCloser->newQueue(window->getFullName());
  for (bool modalPass : {true, false})
    for (auto it = windowList.rbegin(); it != windowList.rend(); ++it) {
      CView* root = findWindow(*it)->getRootView();
      if (root->getFullName().compare(top) != 0 && !root->isNameUnder(top)) continue;
      if (root->getAttrBool("is-modal-window") == modalPass) windowCloser->addWindow(queue, root->getFullName());
    }
  if (CError* e = windowCloser->startQueue(queue)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowSharedData::closeOtherWindows(CWindowRenderer* keep) {
  if (!keep || !keep->getRootView()) return nullptr;
  dropLostWindows();
  // The outermost of the others: each closes the windows under it.
  std::vector<CString> outermost;
  for (const CString& name : windowList) {
    CWindowRenderer* window = findWindow(name);
    if (window == keep) continue;
    CView* root = window->getRootView();
    bool nested = false;
    for (const CString& other : windowList) {
      CWindowRenderer* around = findWindow(other);
      if (around != keep && around != window && root->isNameUnder(around->getRootView()->getFullName())) nested = true;
    }
    if (!nested) outermost.push_back(name);
  }
  for (const CString& name : outermost)
    if (CWindowRenderer* window = findWindow(name))
      if (CError* e = closeWindowTree(window)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- focus

CError* CWindowSharedData::setKeyFocus(CView* view, bool isTab) {
  CView* old = findView(keyFocusView);
  if (old == view) return nullptr;
  CWindowRenderer* oldWindow = windowOf(old);
  CWindowRenderer* newWindow = windowOf(view);
  const bool blur = !keyFocusWindow.isEmpty() && contains(windowList, keyFocusWindow) && old && !old->isDisabledInTree();
  if (blur) CWindowContent::releaseKeyFocusWindow(oldWindow);
  const bool focus = view && view->focusable && !view->isDisabledInTree();
  if (focus) {
    keyFocusView = view->getFullName();
    if (newWindow) CWindowContent::setKeyFocusWindow(newWindow);
  } else {
    keyFocusView = CString();
  }
  keyFocusWindow = nameOf(newWindow);
  // A "blur" handler may release the view that takes the focus.
  const CString viewName = nameOf(view);
  if (blur)
    if (CError* e = old->runEvent(CString("blur"))) return ZEL_PASS_ERROR(e, getFullName());
  if (focus)
    if (CView* target = findView(viewName)) {
      CAttrMap args;
      args.findOrInsert(CString("is-tab"))->value.setInt(isTab ? 1 : 0);
      if (CError* e = target->runEvent(CString("focus"), args)) return ZEL_PASS_ERROR(e, getFullName());
    }
  return nullptr;
}

// ---- hover

CError* CWindowSharedData::setHoverView(CView* view) {
  if (hoverBusy) {
    hoverAgain = true;
    pendingHoverView = nameOf(view);
    return nullptr;
  }
  if (!view && hoverChain.empty()) return nullptr;
  if (!hoverChain.empty() && findView(hoverChain.front()) == view && view) return nullptr;
  hoverBusy = true;
  CError* error = runHover(view);
  hoverBusy = false;
  if (error) {
    hoverAgain = false;
    return ZEL_PASS_ERROR(error, getFullName());
  }
  if (hoverAgain) {
    hoverAgain = false;
    if (CError* e = setHoverView(findView(pendingHoverView))) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CWindowSharedData::runHover(CView* view) {
  CView* previous = hoverChain.empty() ? nullptr : findView(hoverChain.front());
  const CString previousName = nameOf(previous), viewName = nameOf(view);
  std::vector<CString> oldChain = hoverChain;
  std::vector<CString> newChain;
  std::vector<CString> entered;
  for (CView* x = view; x; x = x->parentCView) {
    const CString name = x->getFullName();
    newChain.push_back(name);
    if (removeName(oldChain, name)) continue;
    if (!x->isDisabledInTree()) entered.push_back(name);
  }
  std::vector<CString> left;
  for (const CString& name : oldChain) {
    if (!findView(name)) continue;
    if (removeName(entered, name)) continue;
    left.push_back(name);
  }
  hoverChain = newChain;
  // Views are held by name and looked up before each event: a handler may
  // release views of either chain.
  auto raise = [this](const CString& name, const char* event) -> CError* {
    CView* x = findView(name);
    return x ? x->runEvent(CString(event)) : nullptr;
  };
  for (const CString& name : left)
    if (CError* e = raise(name, "mouse-exit")) return e;
  for (const CString& name : entered)
    if (CError* e = raise(name, "mouse-enter")) return e;
  for (const CString& name : newChain) {
    if (name.compare(viewName) == 0) continue;
    if (CError* e = raise(name, "mouse-top-exit")) return e;
  }
  if (previous != view) {
    if (!previousName.isEmpty())
      if (CError* e = raise(previousName, "mouse-exit-top")) return e;
    if (!viewName.isEmpty())
      if (CError* e = raise(viewName, "mouse-enter-top")) return e;
  }
  return nullptr;
}

// ---- hints

CError* CWindowSharedData::setHintTarget(CView* view, CWindowRenderer* window) {
  if (findView(hintView) == view && (view || hintView.isEmpty())) return nullptr;
  hintView = nameOf(view);
  CWindowRenderer* target = window ? window : windowOf(view);
  if (!target) target = findWindow(hintWindow);
  if (!target) return nullptr;
  hintWindow = target->getFullName();
  if (CError* e = setHintView()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowSharedData::setHintView() {
  CWindowRenderer* window = findWindow(hintWindow);
  CView* root = window ? window->getRootView() : nullptr;
  if (!root) return nullptr;
  CObject* status = root->findObject(CString(".") + root->getAttrString("window-status-path"));
  if (!status)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
  CView* holder = hintHolder(findView(hintView));
  const CString text = holder ? holder->getAttrString("hint") : CString();
  if (CError* e = status->setAttrString(CString("title"), text, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowSharedData::showStatusText(CView* view, const CString& text) {
  CObject* status = statusOf(windowOf(view));
  if (!status) return nullptr;
  if (CError* e = status->setAttrString(CString("title"), text, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CWindowSharedData::endStatusText(CView* view) {
  CWindowRenderer* window = windowOf(view);
  CObject* status = statusOf(window);
  if (!status) return nullptr;
  CView* holder = hintHolder(findView(hintView));
  const CString text = holder && windowOf(holder) == window ? holder->getAttrString("hint") : CString();
  if (CError* e = status->setAttrString(CString("title"), text, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- cursor

void CWindowSharedData::setCursorVisible(bool visible) {
  if (visible) {
    if (cursorHideCount <= 0) {
      consoleWriteFormat(getFullName(), "ERROR: Number of cursor hide/show calls mismatch");
      // A stray show must not swallow the next hide.
      cursorHideCount = 0;
    } else {
      --cursorHideCount;
    }
  } else {
    ++cursorHideCount;
  }
  if (cursorHideCount > 0 && !cursorHidden) {
    CWindowSystem::get().setCursorHidden(true);
    cursorHidden = true;
  } else if (cursorHideCount == 0 && cursorHidden) {
    CWindowSystem::get().setCursorHidden(false);
    cursorHidden = false;
  }
}

void CWindowSharedData::showCursorForced() {
  if (cursorHideCount <= 0) return;
  consoleWriteFormat(getFullName(), "Cursor is hidden in showCursorForced()");
  CWindowSystem::get().setCursorHidden(false);
  cursorHideCount = 0;
  cursorHidden = false;
}

// ---- update timers

CError* CWindowSharedData::addUpdateTimer(CUpdateTimer* timer) {
  const int32_t interval = timer->getInterval();
  CUpdateTimerGroup* group = findTimerGroup(interval);
  if (!group) {
    CAttrMap attributes;
    attributes.findOrInsert(CString("interval"))->value.setInt(interval);
    if (CError* e = createChild(&group, CString("ui:update-timer-group"), CString("group-timer"), true, nullptr,
                                &attributes)) {
      // A group that failed its initialisation would never tick.
      if (group) group->release();
      return ZEL_PASS_ERROR(e, getFullName());
    }
    timerGroups[interval] = group;
  }
  group->insertTimer(timer);
  return nullptr;
}

void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer) {
  auto it = timerGroups.find(timer->getInterval());
  if (it == timerGroups.end()) return;
  CUpdateTimerGroup* group = it->second;
  group->removeTimer(timer);
  if (group->getMemberCount() > 0) return;
  timerGroups.erase(it);
  group->releaseWhenIdle();
}

void CWindowSharedData::removeChild(CObject* child) {
  std::erase_if(timerGroups, [child](const auto& entry) { return entry.second == child; });
  CObject::removeChild(child);
}

CUpdateTimerGroup* CWindowSharedData::findTimerGroup(int32_t interval) const {
  auto it = timerGroups.find(interval);
  return it == timerGroups.end() ? nullptr : it->second;
}


// ---- scaled image preparation

CImageBlit* CWindowSharedData::issueDrawRecord() {
  if (!freeRecords) {
    auto page = std::make_unique<CImageBlit[]>(kDrawRecordPage);
    for (int32_t i = 0; i < kDrawRecordPage; ++i) {
      page[i].next = freeRecords;
      freeRecords = &page[i];
    }
    drawRecordPages.push_back(std::move(page));
  }
  CImageBlit* record = freeRecords;
  freeRecords = record->next;
  record->next = issuedHead;
  issuedHead = record;
  if (!issuedTail) issuedTail = record;
  return record;
}

namespace {

// The extent of one axis of a layer resampled by s.
uint64_t scaledExtent(double s, int32_t size, int32_t offset) {
  const double v = std::trunc(128.0 * s * (size + offset - std::floor(s * offset) / s));
  const double extent = std::ceil(v / 128.0);
  return extent > 0 && std::isfinite(extent) ? uint64_t(std::min(extent, 1e9)) : 0;
}

} // namespace

void CWindowSharedData::queueScaledImageDraw(CImageBlit* record, CImageLayer* layer, const CShadeRamp* ramp,
                                             bool ignoreRampOpacity, double opacity, double scale) {
  static const CShadeRamp kWhite;
  if (!record || !layer) return;
  const CShadeRamp& shades = ramp ? *ramp : kWhite;
  // Coded, or scaled before: the layer holds what to draw, found without
  // the records' look-ups (every draw of every frame comes here).
  if (const CImageLayer* ready = layer->findScaled(scale)) {
    prepareImageBlit(*record, *ready, shades, ignoreRampOpacity, opacity);
    return;
  }
  CScaleRecord* target = nullptr;
  for (auto& r : scaleRecords)
    if (r->scale == scale) {
      target = r.get();
      break;
    }
  if (!target) {
    scaleRecords.push_back(std::make_unique<CScaleRecord>());
    target = scaleRecords.back().get();
    target->scale = scale;
  }
  if (target->unscalable.count(layer)) {
    prepareImageBlit(*record, *layer, shades, ignoreRampOpacity, 0.0); // no variant: nothing to draw
    return;
  }
  record->pendingOpacity = opacity;
  record->pendingRamp = ramp;
  record->pendingIgnore = ignoreRampOpacity ? 1 : 0;
  target->waitingLayers[layer].push_back(record);
  const uint64_t w = uint64_t(std::max(layer->width, 0)), h = uint64_t(std::max(layer->height, 0));
  if (scale == layer->scale) {
    target->pixelCost += w * h;
    return;
  }
  const double s = scale * layer->inverseScale;
  const uint64_t sw = scaledExtent(s, layer->width, layer->xOffset), sh = scaledExtent(s, layer->height, layer->yOffset);
  target->pixelCost += sw * sh;
  target->sizeCost += std::max(w * h, sw * sh) * uint64_t(std::max(layer->format, 1));
}

bool CWindowSharedData::prepareOne(CScaleRecord& record) {
  CImageLayer* layer = nullptr;
  std::vector<CImageBlit*> waiting;
  bool more = false;
  {
    CUnfairLockGuard guard(prepareLock);
    if (record.waitingLayers.empty()) return false;
    auto first = record.waitingLayers.begin();
    more = record.waitingLayers.size() >= 2;
    layer = first->first;
    waiting.swap(first->second);
    record.waitingLayers.erase(first);
  }
  CImageLayer* scaled = layer->getScaled(record.scale);
  if (!scaled) {
    CUnfairLockGuard guard(prepareLock);
    record.unscalable.insert(layer);
  }
  static const CShadeRamp kWhite;
  static CImageLayerData kEmpty;
  for (CImageBlit* r : waiting) {
    const CShadeRamp& shades = r->pendingRamp ? *r->pendingRamp : kWhite;
    // A layer that cannot be scaled draws nothing.
    prepareImageBlit(*r, scaled ? static_cast<const CImageLayerData&>(*scaled) : kEmpty, shades, r->pendingIgnore != 0,
                     scaled ? r->pendingOpacity : 0.0);
  }
  return more;
}

CError* CWindowSharedData::CPrepareThread::run() {
  while (data->prepareOne(*record)) {
  }
  return nullptr;
}

int32_t CWindowSharedData::prepareThreadCount(size_t waitingLayers, double cost, int32_t extraThreads) {
  if (waitingLayers < 2 || extraThreads < 1 || !(cost > 0)) return 0;
  const double byCost = std::floor(cost * 0.00000125 + 0.5);
  return int32_t(std::min({double(waitingLayers - 1), byCost, double(extraThreads)}));
}

void CWindowSharedData::prepareImages(int32_t extraThreads) {
  lastPrepareWorkers = 0;
  for (auto& holder : scaleRecords) {
    CScaleRecord& record = *holder;
    if (record.waitingLayers.empty()) continue;
    const double cost = 35.0 * double(record.pixelCost) + 14.0 * double(record.sizeCost);
    const int32_t threads = prepareThreadCount(record.waitingLayers.size(), cost, extraThreads);
    record.pixelCost = record.sizeCost = 0;
    if (threads < 1) {
      while (prepareOne(record)) {
      }
      continue;
    }
    CWorkerThreadPool pool;
    for (int32_t i = 0; i < threads; ++i)
      if (CError* e = pool.submit(new CPrepareThread(this, &record))) {
        printError(e);
        delete e;
      }
    for (CPersistentThread* worker : pool.workers) worker->startJob();
    lastPrepareWorkers += int32_t(pool.workers.count);
    while (prepareOne(record)) {
    }
    if (CError* e = pool.waitAll(true)) {
      printError(e);
      delete e;
    }
    pool.releaseWorkers();
  }
  if (issuedHead) {
    issuedTail->next = freeRecords;
    freeRecords = issuedHead;
    issuedHead = issuedTail = nullptr;
  }
}

} // namespace zel
