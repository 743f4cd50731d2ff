#include "UI/Controls/CScrollerBar.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Core/AttrArgs.h"
#include "Platform/CMainLoop.h"
#include "UI/CDragTrackedValue.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CViewAreaScale.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

constexpr double kEpsilon = 2.2204461e-16;

bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= kEpsilon * (std::fabs(a) + std::fabs(b)); }

// Half away from zero.
double roundHalfAway(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }

double snap(double v) { return roundHalfAway(128.0 * v) / 128.0; }

enum : int32_t { kBody, kEndCap, kStartCap, kEndHandle, kStartHandle };

} // namespace

CObject* CScrollerBar::create() { return createObject<CScrollerBar>(); }

void CScrollerBar::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "scroll-step-size", CScrollerBar, attrScrollStepSize);
  ZEL_EVENT_HANDLER_ARGS(table, "change-ratio-by", CScrollerBar, onChangeRatioBy);
  ZEL_EVENT_HANDLER_ARGS(table, "scroll-start", CScrollerBar, onScrollStart);
  ZEL_EVENT_HANDLER(table, "scroll-stop", CScrollerBar, onScrollStop);
  ZEL_EVENT_HANDLER(table, "scroll-timer", CScrollerBar, onScrollTimer);
  ZEL_EVENT_HANDLER(table, "scrolled-view-changed", CScrollerBar, onScrolledViewChanged);
  ZEL_EVENT_HANDLER(table, "switch-snapshot", CScrollerBar, onSwitchSnapshot);
  ZEL_EVENT_HANDLER(table, "update-scroller", CScrollerBar, onUpdateScroller);
  CDragGesture::registerHandlers<CScrollerBar>(table);
}

double CScrollerBar::now() {
  return std::chrono::duration<double>(CMainLoop::get().now().time_since_epoch()).count();
}

CView* CScrollerBar::parentView() const { return dynamic_cast<CView*>(getParent()); }

CError* CScrollerBar::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  // The bar stays enabled without parameters.
  disableIfAbsent = false;
  if (offsetSlot < 0) {
    offsetSlot = registerUIParam(CString(".ui-param-offset"), false);
    ratioSlot = registerUIParam(CString(".ui-param-ratio"), false);
  }
  resizeable = getAttrBool("is-resizeable");
  showRealRange = getAttrBool("is-show-real-range");
  snapshotsEnabled = getAttrBool("is-snapshots-enabled");
  vertical = getAttrBool("is-vertical");
  fastRate = getAttrDouble("scroll-fast-fps");
  frameSize = getAttrDouble("scroll-frame-size");
  holdTime = getAttrDouble("scroll-hold-time");
  screensPerSecond = getAttrDouble("scroll-screens-per-second");
  stepSize = getAttrDouble("scroll-step-size");
  creationTime = getTime();
  // A second init keeps the layers it added.
  if (uint32_t(layers.count) < 7) {
    for (int32_t& layer : thumbLayers) layer = addLayer();
    if (showRealRange) realRangeLayer = addLayer();
  }
  if (colors) {
    colors->setSlotName(0, CString());
    colors->setSlotName(1, CString("Edge"));
  }
  CView* parent = parentView();
  if (resizeable && parent)
    if (CError* e = parent->setStates(CString("shown"), true)) return ZEL_PASS_ERROR(e, getFullName());
  if (CObject* owner = getParent()) {
    scrolledView.init(owner, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    if (CObject* view = owner->findObject(owner->getAttrString("scrolled-view")))
      listenObject(view->getFullName(), CString("update-scroller"), CString("update-scroller"));
  }
  return nullptr;
}

CError* CScrollerBar::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  scrollTimer.init(this, CString(), g_emptyString, nullptr, CString("scroll-timer"));
  scrollTimer.required = true;
  scrollTimer.listen(CString("tick"), CString("scroll-timer"));
  return nullptr;
}

CError* CScrollerBar::attrScrollStepSize(CAttrValue& value) {
  stepSize = value.getDouble();
  return nullptr;
}

// ---- the model

double CScrollerBar::barLength() const { return vertical ? lastTotalRect.height : lastTotalRect.width; }

double CScrollerBar::minThumb() const {
  const double L = barLength();
  const double s = rootCView && rootCView->viewArea && rootCView->viewArea->scale ? rootCView->viewArea->scale->uiScale : 1.0;
  return L > 0 ? std::min(L, 40.0 * s) / L : 1.0;
}

CUIParam* CScrollerBar::slotParam(int32_t slot) {
  if (slot < 0 || !isUIParamActive()) return nullptr;
  return getRegisteredUIParam(slot);
}

void CScrollerBar::readScrolledView(CView* view, double& o, double& r) const {
  o = 0.0;
  r = 1.0;
  CViewArea* area = view->viewArea;
  if (!area || !area->scrollable) return;
  o = area->getQuantity(vertical ? CViewArea::qOffsetY : CViewArea::qOffsetX);
  r = area->getQuantity(vertical ? CViewArea::qRatioY : CViewArea::qRatioX);
}

CError* CScrollerBar::setOffset(double v, bool notify, bool moveThumb) {
  CView* view = scrolledView.resolve();
  if (!view || !std::isfinite(v)) return nullptr;
  v = v < 0 ? 0.0 : std::min(v, 1.0 - ratio);
  if (nearlyEqual(v, offset)) return nullptr;
  const double d = v - offset;
  offset = v;
  if (moveThumb) {
    double p = thumbPosition + d;
    if (thumbLength > ratio) {
      // The enlarged thumb moves at half speed but covers the true window.
      p -= d / 2;
      if (d < 0 && p > v) p = v;
      else if (d > 0 && v + ratio > p + thumbLength) p = v + ratio - thumbLength;
    }
    thumbPosition = std::clamp(p, 0.0, std::max(0.0, 1.0 - thumbLength));
  }
  if (notify) {
    if (CError* e = view->setAttrDouble(CString(vertical ? "offset-y" : "offset-x"), offset, 1))
      return ZEL_PASS_ERROR(e, getFullName());
    if (CUIParam* param = slotParam(offsetSlot)) {
      CUIParamValue value;
      value[0] = offset;
      param->setNormalizedValue(0, -1, value);
    }
  }
  layoutThumb();
  invalidate();
  view->invalidate();
  return nullptr;
}

CError* CScrollerBar::setRatio(double v, int32_t mode, bool notify) {
  CView* view = scrolledView.resolve();
  if (!view || barLength() < 0.1 || !std::isfinite(v)) return nullptr;
  const double minRatio =
      view->viewArea ? std::max(0.0001, vertical ? view->viewArea->minRatioY : view->viewArea->minRatioX) : 0.0001;
  const double r = v < minRatio ? minRatio : std::min(v, 1.0);
  if (nearlyEqual(r, ratio)) return nullptr;
  const double d = r - ratio;
  const double oldRatio = ratio, o = offset, oldPosition = thumbPosition, oldEnd = thumbPosition + thumbLength;
  const double m = minThumb();
  if (mode == 1) {
    const double d2 = o - d < 0 ? o : d;
    const double R = oldRatio + d2;
    ratio = R;
    if (R > m) {
      thumbLength = R;
      thumbPosition = std::clamp(o - d2, 0.0, std::max(0.0, 1.0 - R));
    } else {
      thumbLength = m;
      thumbPosition = R > oldRatio && oldPosition > o && oldEnd > R + o ? o : oldEnd - m;
    }
    if (CError* e = setOffset(o - d2, notify, false)) return ZEL_PASS_ERROR(e, getFullName());
    keepWindowCovered();
  } else if (mode == 0) {
    ratio = r;
    const double target = o > (1.0 - r) + 0.01 ? 1.0 - r : o - d / 2;
    if (CError* e = setOffset(target, notify, false)) return ZEL_PASS_ERROR(e, getFullName());
    if (m > r) {
      thumbLength = m;
      thumbPosition = std::clamp(offset + (r - m) / 2, 0.0, std::max(0.0, 1.0 - m));
    } else {
      thumbLength = r;
      thumbPosition = offset;
    }
  } else {
    ratio = o > 1.0 - r ? 1.0 - o : r;
    const double R = ratio;
    if (R > m) {
      thumbLength = R;
      thumbPosition = o;
    } else {
      thumbLength = m;
      thumbPosition = R > oldRatio ? std::max(oldPosition, o + R - m) : oldPosition;
    }
    keepWindowCovered();
  }
  if (notify) {
    if (CError* e = view->setAttrDouble(CString(vertical ? "ratio-y" : "ratio-x"), ratio, 1))
      return ZEL_PASS_ERROR(e, getFullName());
    if (CUIParam* param = slotParam(ratioSlot)) {
      CUIParamValue value;
      value[0] = ratio;
      param->setNormalizedValue(0, -1, value);
    }
  }
  if (!resizeable) {
    if (CView* parent = parentView()) {
      // Right after creation the scroller takes its room at once.
      const bool immediate = getTime() - creationTime < 1.0;
      const CString shown("shown");
      if (CError* e = nearlyEqual(ratio, 1.0) ? parent->unsetStates(shown, immediate) : parent->setStates(shown, immediate))
        return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  layoutThumb();
  invalidate();
  view->invalidate();
  return nullptr;
}

void CScrollerBar::keepWindowCovered() {
  if (!(thumbLength > ratio)) return;
  double p = std::min(thumbPosition, offset);
  if (p + thumbLength < offset + ratio) p = offset + ratio - thumbLength;
  thumbPosition = std::clamp(p, 0.0, std::max(0.0, 1.0 - thumbLength));
}

CError* CScrollerBar::syncFromScrolledView() {
  CView* view = scrolledView.resolve();
  if (!view) return nullptr;
  double o = 0.0, r = 1.0;
  readScrolledView(view, o, r);
  if (CError* e = setOffset(o, false, true)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setRatio(r, 0, false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setOffset(o, false, true)) return ZEL_PASS_ERROR(e, getFullName());
  layoutThumb();
  return nullptr;
}

CError* CScrollerBar::onUpdateScroller() {
  if (draggedPart >= 0) return nullptr;
  if (CError* e = syncFromScrolledView()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CScrollerBar::onScrolledViewChanged() {
  if (!scrolledView.resolve()) return nullptr;
  if (slotParam(offsetSlot) && slotParam(ratioSlot)) {
    CUIParamUpdate update;
    update.index = offsetSlot;
    update.param = slotParam(offsetSlot);
    if (CError* e = onUIParamUpdate(update)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (viewArea && viewArea->graph) viewArea->graph->addChangedArea(viewArea);
  return nullptr;
}

CError* CScrollerBar::onUIParamUpdate(const CUIParamUpdate&) {
  CView* view = scrolledView.resolve();
  CUIParam* offsetParam = slotParam(offsetSlot);
  CUIParam* ratioParam = slotParam(ratioSlot);
  if (!view || !offsetParam || !ratioParam) return nullptr;
  const double o = offsetParam->getNormalizedValue(0, -1)[0];
  const double r = ratioParam->getNormalizedValue(0, -1)[0];
  if (!std::isfinite(o) || !std::isfinite(r)) return nullptr;
  if (CError* e = view->setAttrDouble(CString(vertical ? "ratio-y" : "ratio-x"), r, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = view->setAttrDouble(CString(vertical ? "offset-y" : "offset-x"), o, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = syncFromScrolledView()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- geometry and drawing

void CScrollerBar::layoutThumb() {
  const double L = barLength();
  if (L < 0.1) return;
  const double W = lastTotalRect.width, H = lastTotalRect.height;
  double w = 0.0, h = 0.0;
  getImageSize(kStartCap, true, w, h, true);
  const double cs = vertical ? h : w;
  getImageSize(kEndCap, true, w, h, true);
  const double ce = vertical ? h : w;
  double hs = 0.0, he = 0.0;
  if (resizeable) {
    getImageSize(kStartHandle, true, w, h, true);
    hs = vertical ? h : w;
    getImageSize(kEndHandle, true, w, h, true);
    he = vertical ? h : w;
  }
  const double is = roundHalfAway(0.6 * hs), ie = roundHalfAway(0.6 * he);
  const double start = thumbPosition * L, len = thumbLength * L, end = start + len;
  // Along the axis at a with length n, across the whole bar.
  auto place = [&](double a, double n) -> CViewAreaRect { return vertical ? CViewAreaRect{0, a, W, n} : CViewAreaRect{a, 0, n, H}; };
  if (showRealRange && realRangeLayer >= 0) {
    setLayerRect(realRangeLayer, vertical ? CViewAreaRect{0.4 * W, offset * L, 0.2 * W, ratio * L}
                                          : CViewAreaRect{offset * L, 0.4 * H, ratio * L, 0.2 * H});
  }
  const double p0 = roundHalfAway(snap(start));
  const double p1 = roundHalfAway(snap(end - ce));
  setLayerRect(thumbLayers[kStartCap], place(p0, cs));
  setLayerRect(thumbLayers[kEndCap], place(p1, ce));
  setLayerRect(thumbLayers[kBody], place(snap(p0 + cs), roundHalfAway(p1 - (p0 + cs))));
  setLayerRect(thumbLayers[kStartHandle], place(start, hs));
  setLayerRect(thumbLayers[kEndHandle], place(end - he, he));
  const CViewAreaRect parts[3] = {place(start + is, len - ie - is), place(end - ie, ie), place(start, is)};
  for (int32_t k = 0; k < 3; ++k) partRects[k] = {parts[k].x, parts[k].y, parts[k].width, parts[k].height};
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t alongAlign = k == kEndHandle ? 1 : -1;
    int32_t x = 0, y = 0;
    if (getAlignedImageCoords(k, true, vertical ? 0 : alongAlign, vertical ? alongAlign : 0, thumbLayers[k], x, y))
      imagePositions[k] = {x, y};
  }
}

CError* CScrollerBar::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  layoutThumb();
  return nullptr;
}

bool CScrollerBar::isDrawable() {
  auto prepareIn = [&](int32_t k, const char* state) {
    if (colors) {
      colors->selectState(CString(state));
      if (colors->isDirty()) colors->refresh();
    }
    prepareImage(prepared[k], k, true, false, nullptr, 1.0);
  };
  const char* body = hoverPart == 0 ? "Hilite" : "";
  for (int32_t k : {kBody, kEndCap, kStartCap}) prepareIn(k, body);
  if (resizeable) {
    prepareIn(kEndHandle, hoverPart == 1 ? "Hover" : "");
    prepareIn(kStartHandle, hoverPart == 2 ? "Hover" : "");
  }
  return true;
}

void CScrollerBar::draw(CSectorMap::CSector& sector) {
  drawImage(sector, prepared[kBody], imagePositions[kBody].x, imagePositions[kBody].y, thumbLayers[kBody], !vertical,
            vertical);
  for (int32_t k : {kEndCap, kStartCap})
    drawImage(sector, prepared[k], imagePositions[k].x, imagePositions[k].y, thumbLayers[k], false, false);
  if (resizeable)
    for (int32_t k : {kEndHandle, kStartHandle})
      drawImage(sector, prepared[k], imagePositions[k].x, imagePositions[k].y, thumbLayers[k], false, false);
  if (showRealRange && realRangeLayer >= 0) highlightLayer(sector, realRangeLayer);
}

// ---- input

CError* CScrollerBar::setHover(int32_t part) {
  if (part == hoverPart) return nullptr;
  hoverPart = part;
  invalidate();
  return nullptr;
}

CError* CScrollerBar::endMoveStartedDrag() {
  if (!moveStartedDrag) return nullptr;
  drag.endDrag();
  draggedPart = -1;
  if (CView* view = scrolledView.resolve()) view->invalidate();
  moveStartedDrag = false;
  return nullptr;
}

CError* CScrollerBar::beginPress(bool force, bool allowPaging, double x, double y) {
  const double L = barLength();
  for (int32_t k = 0; k < 3; ++k) {
    if (!partRects[k].contains(x, y) || k == draggedPart) continue;
    draggedPart = k;
    const bool hide = k != 0 || force || thumbLength > ratio;
    warpBack = hide && !moveStartedDrag;
    if (CError* e = drag.beginDrag(this, nullptr, vertical, warpBack, false)) return ZEL_PASS_ERROR(e, getFullName());
    if (!resizeable) drag.setAxisLimits(-offset * L, (1.0 - ratio) * L - offset * L);
    break;
  }
  if (allowPaging && !force && draggedPart < 0) {
    const double c = along(x, y);
    if (CError* e = startScroll(true, bodyStart() > c ? -1.0 : 1.0, L > 0 ? c / L : 0.0))
      return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

// Drags of the thumb's parts, paging from the track, the wheel; a release
// puts a hidden cursor back on the dragged part.
class CScrollerBar::DragSteps final : public CDragGesture {
public:
  explicit DragSteps(CScrollerBar& bar) : CDragGesture(bar), bar(bar) {}

private:
  bool dragging() const override { return bar.draggedPart >= 0 || bar.scrolling; }

  CError* press(CAttrMap& args, bool right) override {
    if (CError* e = bar.runCommand(CString(right ? "mouse-press-r" : "mouse-press"), &args))
      return ZEL_PASS_ERROR(e, bar.getFullName());
    if (right) return bar.beginPress(true, true, argDouble(args, "x"), argDouble(args, "y"));
    if (CError* e = bar.endMoveStartedDrag()) return ZEL_PASS_ERROR(e, bar.getFullName());
    bar.pressed = true;
    if (!bar.scrolledView.resolve()) return nullptr;
    if (argBool(args, "is-double-click") && bar.snapshotsEnabled) return bar.switchSnapshot();
    return bar.beginPress(false, true, argDouble(args, "x"), argDouble(args, "y"));
  }

  CError* move(CAttrMap& args) override {
    if (CError* e = bar.runCommand(CString("mouse-move"), &args)) return ZEL_PASS_ERROR(e, bar.getFullName());
    const double L = bar.barLength();
    if (L < 0.1) return nullptr;
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    const int32_t button = argInt(args, "button");
    if (button == 76 && !bar.pressed) {
      CWindowRenderer* window = bar.getWindowRenderer();
      if (window && window->getAttrBool("is-popup-window")) {
        bar.moveStartedDrag = true;
        if (CError* e = bar.beginPress(false, false, x, y)) return ZEL_PASS_ERROR(e, bar.getFullName());
      }
    }
    const double c = bar.along(x, y);
    int32_t hover = bar.hoverPart;
    bool anyUnder = false;
    for (int32_t k = 0; k < 3; ++k) {
      const bool under = bar.partRects[k].contains(x, y);
      if (bar.draggedPart < 0 && under) {
        hover = k;
        anyUnder = true;
      }
      if (k != bar.draggedPart) continue;
      CDragInfo& drag = bar.drag;
      drag.updateDrag(argBool(args, "is-shift"), false);
      if (bar.warpBack && (c < 0 || c > L)) drag.restoreCursor();
      const CDragTrackedValue* tracked = drag.trackedValues.empty() ? nullptr : drag.trackedValues[0].get();
      const double delta = tracked ? (bar.vertical ? tracked->stepY : tracked->stepX) / L : 0.0;
      const double ratio = bar.ratio;
      CError* e = nullptr;
      if (k == 2)
        e = bar.setRatio(ratio - delta, 1, true);
      else if (k == 1)
        e = bar.setRatio(ratio + delta, -1, true);
      else if (bar.resizeable && button == 82)
        e = bar.setRatio(bar.vertical ? ratio - delta : ratio + delta, 0, true);
      else
        e = bar.setOffset(bar.offset + delta, true, true);
      if (e) return ZEL_PASS_ERROR(e, bar.getFullName());
    }
    if (!anyUnder && bar.draggedPart < 0) hover = -1;
    if (bar.scrolling) {
      bar.repeatMove = (c < bar.bodyStart() ? -1.0 : 1.0) * std::fabs(bar.repeatMove);
      bar.pageTarget = c / L;
    }
    return bar.setHover(hover);
  }

  CError* release(CAttrMap& args, bool right) override {
    if (CError* e = bar.runCommand(CString(right ? "mouse-release-r" : "mouse-release"), &args))
      return ZEL_PASS_ERROR(e, bar.getFullName());
    return end(right);
  }

  // The right button's end leaves a running scroll alone.
  CError* end(bool right) override {
    if (!right) bar.pressed = false;
    if (bar.draggedPart >= 0 && (right || (bar.sharedData && bar.sharedData->isCursorHidden()))) {
      const Rect& r = bar.partRects[bar.draggedPart];
      bar.drag.centerCursorInRect({r.x, r.y, r.width, r.height});
    }
    bar.draggedPart = -1;
    bar.drag.endDrag();
    if (!right) bar.stopScroll();
    return nullptr;
  }

  CError* exit() override {
    if (CError* e = bar.setHover(-1)) return ZEL_PASS_ERROR(e, bar.getFullName());
    return bar.endMoveStartedDrag();
  }

  CError* wheel(CAttrMap& args) override {
    if (bar.draggedPart >= 0) return nullptr;
    if (CError* e = bar.setHover(-1)) return ZEL_PASS_ERROR(e, bar.getFullName());
    const double delta = argDouble(args, "delta");
    if (!std::isfinite(delta)) return nullptr;
    if (bar.resizeable) {
      if (CError* e = bar.setRatio(bar.ratio + 0.1 * delta, 0, true)) return ZEL_PASS_ERROR(e, bar.getFullName());
    } else if (CView* view = bar.scrolledView.resolve()) {
      const double H = view->viewArea ? view->viewArea->totalRect.height : 0.0;
      const double h = view->viewArea ? view->viewArea->clipRect.height : 0.0;
      if (H > 0)
        if (CError* e = bar.setOffset(bar.offset - 0.5 * delta * h / H, true, true))
          return ZEL_PASS_ERROR(e, bar.getFullName());
    }
    return move(args);
  }

  CScrollerBar& bar;
};

std::unique_ptr<CDragGesture> CScrollerBar::makeDragSteps(CScrollerBar& bar) {
  return std::make_unique<DragSteps>(bar);
}

// ---- scrolling

CError* CScrollerBar::startScroll(bool paging, double direction, double target) {
  CUpdateTimer* timer = scrollTimer.resolve();
  // A step that is not positive would never cover a page.
  if (!timer || !(stepSize > 0) || !std::isfinite(stepSize)) return nullptr;
  const double T = timer->getInterval();
  const double F = paging ? roundHalfAway(frameSize / stepSize) : 1.0;
  const double N = paging ? roundHalfAway(frameSize / stepSize) : roundHalfAway(T * 0.001 * screensPerSecond / stepSize);
  if (CError* e = setOffset(offset + F * stepSize * ratio * direction, true, true)) return ZEL_PASS_ERROR(e, getFullName());
  repeatRate = paging ? fastRate : 9999.0;
  repeatMove = N * stepSize * direction * ratio;
  nextRepeatTime = now() + holdTime;
  pageTarget = target;
  scrolling = true;
  return nullptr;
}

CError* CScrollerBar::onScrollTimer() {
  if (!scrolling) return nullptr;
  const double t = now();
  if (!(t > nextRepeatTime)) return nullptr;
  if (offset > pageTarget || pageTarget > offset + ratio) {
    if (CError* e = setOffset(offset + repeatMove, true, true)) return ZEL_PASS_ERROR(e, getFullName());
    nextRepeatTime = t + 1.0 / repeatRate;
  }
  return nullptr;
}

CError* CScrollerBar::onScrollStart(CAttrMap& args) {
  if (CError* e = startScroll(false, argDouble(args, "delta") > 0 ? 1.0 : -1.0, -1.0)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CScrollerBar::onScrollStop() {
  stopScroll();
  return nullptr;
}

CError* CScrollerBar::onChangeRatioBy(CAttrMap& args) {
  if (!resizeable) return nullptr;
  if (CError* e = setRatio(ratio + argDouble(args, "delta"), 0, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- snapshots

CError* CScrollerBar::onSwitchSnapshot() { return switchSnapshot(); }

CError* CScrollerBar::switchSnapshot() {
  if (!snapshotsEnabled) return nullptr;
  CView* view = scrolledView.resolve();
  if (!view) return nullptr;
  readScrolledView(view, snapshots[snapshotIndex].offset, snapshots[snapshotIndex].ratio);
  snapshotIndex = 1 - snapshotIndex;
  const Snapshot& other = snapshots[snapshotIndex];
  if (CError* e = view->setAttrDouble(CString(vertical ? "offset-y" : "offset-x"), other.offset, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = view->setAttrDouble(CString(vertical ? "ratio-y" : "ratio-x"), other.ratio, 1))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = view->updateScroller()) return ZEL_PASS_ERROR(e, getFullName());
  for (auto [slot, v] : {std::pair{offsetSlot, other.offset}, {ratioSlot, other.ratio}}) {
    if (CUIParam* param = slotParam(slot)) {
      CUIParamValue value;
      value[0] = v;
      param->setNormalizedValue(0, -1, value);
    }
  }
  hoverPart = -1;
  invalidate();
  return nullptr;
}

} // namespace zel
