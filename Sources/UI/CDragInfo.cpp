/*
 * Turns mouse movement into steps and positions of one or more tracked values while a drag runs.
 * beginDrag fixes the start point and registers for input-device updates, updateDrag measures the
 * movement since lastPoint and sends each value through applyTrackedValue, and endDrag undoes the
 * registration and the cursor changes. Limits are cleared by beginDrag, so they have to be set
 * after it. Code that moves the cursor mid-drag must also renew lastPoint, or the jump counts as
 * movement.
 */
#include "UI/CDragInfo.h"

#include <cmath>

#include "Core/CConsole.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zel {

CDragInfo::CDragInfo() { freshTrackedValues(); }

CDragInfo::~CDragInfo() { endDrag(); }

void CDragInfo::freshTrackedValues() {
  // Leaves exactly one value, so trackedValues.front() in setLimitAtValue has something to refer
  // to.
  trackedValues.clear();
  addTrackedValue();
}

CDragTrackedValue* CDragInfo::addTrackedValue() {
  trackedValues.push_back(std::make_unique<CDragTrackedValue>());
  return trackedValues.back().get();
}

void CDragInfo::clearLimits() {
  hasMinX = hasMinY = hasMaxX = hasMaxY = false;
  minX = minY = maxX = maxY = 0.0;
}

CGlobalSettings* CDragInfo::settings() {
  CGlobalSettings* found = view ? globalSettings.resolve() : nullptr;
  // Reported once per object, since this is asked again on many updates.
  if (!found && !settingsMissingLogged) {
    settingsMissingLogged = true;
    consoleWriteFormat(view ? view->getFullName() : g_emptyString,
                       "No global settings 'ui.global-settings': drags step with factor 1.0 and no tablet mode.");
  }
  return found;
}

bool CDragInfo::tabletMode() {
  CGlobalSettings* s = settings();
  return s && s->tabletMode;
}

CHIDInfo* CDragInfo::hidInfo() { return view && view->sharedData ? &view->sharedData->hidInfo : nullptr; }

void CDragInfo::getMousePosition(CScreenPoint& out) {
  out = {};
  if (view) view->getMousePos(out, false, false);
}

CError* CDragInfo::beginDrag(CView* dragged, CDragInfo* linkedDrag, bool isVertical, bool hide, bool restore) {
  // A drag begun again while running leaves the input-device state first.
  if (dragging)
    if (CHIDInfo* hid = hidInfo()) hid->removeHandler(this);
  // The old handler is removed above, before view changes, because hidInfo finds its target
  // through view.
  clearLimits();
  view = dragged;
  multiplier = 1.0;
  stepLimitMode = lockX = lockY = false;
  cursorHiddenByDrag = false;
  restorePosition = restore;
  vertical = isVertical;
  linked = linkedDrag;
  hideCursor = hide;
  freshTrackedValues();
  if (view) globalSettings.init(view, CString("ui.global-settings"));
  if (linked)
    startPoint = linked->startPoint;
  else
    getMousePosition(startPoint);
  if (CHIDInfo* hid = hidInfo()) {
    // Modifiers may have changed where no event of ours saw it; the start
    // point stays the event's.
    hid->readSystemState(false, false);
    hid->addHandler(this);
  }
  // Set after the handler is added, so the first step is measured from the start point even if
  // onHIDInfoUpdate has moved lastPoint by then.
  lastPoint = startPoint;
  dragging = true;
  return nullptr;
}

void CDragInfo::applyTrackedValue(CDragTrackedValue& v) {
  v.rawSumX += v.stepX;
  v.rawSumY += v.stepY;
  v.secondSumX += v.stepX;
  v.secondSumY += v.stepY;
  // Here the step itself is cut while the raw sum runs on. With maximum 10, position and raw sum 8
  // and a step of 5, the sum becomes 13 and the step 2. A following step of -1 gives 12, still
  // past the limit, so the position stays at 10 until the overshoot is taken back.
  if (stepLimitMode) {
    if (hasMaxX && v.rawSumX > maxX) v.stepX = std::max(0.0, maxX - v.positionX);
    if (hasMaxY && v.rawSumY > maxY) v.stepY = std::max(0.0, maxY - v.positionY);
    if (hasMinX && v.rawSumX < minX) v.stepX = std::min(0.0, minX - v.positionX);
    if (hasMinY && v.rawSumY < minY) v.stepY = std::min(0.0, minY - v.positionY);
  }
  // A locked axis is pinned to its stored position and second sum, while the raw sum keeps
  // counting.
  if (lockX) {
    v.stepX = 0.0;
    v.positionX = v.lockPositionX;
    v.secondSumX = v.lockSumX;
  }
  if (lockY) {
    v.stepY = 0.0;
    v.positionY = v.lockPositionY;
    v.secondSumY = v.lockSumY;
  }
  v.positionX += v.stepX;
  v.positionY += v.stepY;
  // In this mode just the position is clamped, so reversing direction takes effect at once.
  if (!stepLimitMode) {
    if (hasMinX) v.positionX = std::max(v.positionX, minX);
    if (hasMaxX) v.positionX = std::min(v.positionX, maxX);
    if (hasMinY) v.positionY = std::max(v.positionY, minY);
    if (hasMaxY) v.positionY = std::min(v.positionY, maxY);
  }
}

void CDragInfo::hideForDrag() {
  // The flag limits this to one hide per drag, matched by the single show in endDrag.
  if (!hideCursor || cursorHiddenByDrag || tabletMode() || !view) return;
  view->setCursorVisible(false);
  cursorHiddenByDrag = true;
}

void CDragInfo::updateDrag(bool fine, bool) {
  if (!dragging) return;
  if (linked) {
    // A linked drag does not read the mouse; it applies the steps already stored in its values.
    for (auto& v : trackedValues) applyTrackedValue(*v);
  } else {
    double f = 1.0;
    if (fine)
      if (CGlobalSettings* s = settings()) f = s->shiftKeyPrecision;
    CScreenPoint now;
    getMousePosition(now);
    const double dx = now.x - lastPoint.x, dy = now.y - lastPoint.y;
    for (auto& v : trackedValues) {
      v->stepX = v->factorX * dx * f;
      v->stepY = v->factorY * dy * f;
    }
    lastPoint = now;
    for (auto& v : trackedValues) applyTrackedValue(*v);
  }
  // Hiding waits for the first update, so a press without movement leaves the cursor visible.
  hideForDrag();
}

void CDragInfo::endDrag() {
  if (!dragging) return;
  if (CHIDInfo* hid = hidInfo()) hid->removeHandler(this);
  linked = nullptr;
  freshTrackedValues();
  if (restorePosition && !tabletMode() && view) {
    // Hides first so the jump back to the start point is not seen; the cursor is shown again
    // afterwards.
    hideForDrag();
    view->moveMouseCursor(startPoint);
  }
  if (cursorHiddenByDrag && view) view->setCursorVisible(true);
  cursorHiddenByDrag = false;
  dragging = false;
}

void CDragInfo::setAxisLimits(double minimum, double maximum) {
  stepLimitMode = true;
  clearLimits();
  if (vertical) {
    hasMinY = hasMaxY = true;
    minY = minimum;
    maxY = maximum;
  } else {
    hasMinX = hasMaxX = true;
    minX = minimum;
    maxX = maximum;
  }
}

void CDragInfo::setLimitAtValue() {
  stepLimitMode = false;
  clearLimits();
  const CDragTrackedValue& v = *trackedValues.front();
  // Keeps the value from moving further from zero than it is now: at 4 the maximum becomes 4, at
  // -4 the minimum becomes -4. Zero gets a minimum.
  const double p = vertical ? v.positionY : v.positionX;
  if (p > 0) {
    (vertical ? hasMaxY : hasMaxX) = true;
    (vertical ? maxY : maxX) = p;
  } else {
    (vertical ? hasMinY : hasMinX) = true;
    (vertical ? minY : minX) = p;
  }
}

void CDragInfo::setLimitsFromRects(const CViewAreaRect& outer, const CViewAreaRect& inner) {
  stepLimitMode = false;
  hasMinX = hasMinY = hasMaxX = hasMaxY = true;
  // The limits are offsets that let inner travel until it just leaves outer. With outer from 0 to
  // 100 and inner at 20 with width 10, x runs from -30 to 80.
  minX = outer.x - inner.x - inner.width;
  minY = outer.y - inner.y - inner.height;
  maxX = outer.x + outer.width - inner.x;
  maxY = outer.y + outer.height - inner.y;
}

void CDragInfo::centerCursorInRect(const CViewAreaRect& rect) {
  if (!view || tabletMode()) return;
  view->moveMouseCursorInView({rect.x + rect.width / 2, rect.y + rect.height / 2});
  // The centre becomes the new start point, so a later restore returns there.
  getMousePosition(startPoint);
}

void CDragInfo::restoreCursor() {
  if (!dragging || tabletMode() || !view) return;
  hideForDrag();
  view->moveMouseCursor(startPoint);
}

void CDragInfo::wrapAroundCursor() {
  if (!dragging || tabletMode() || !view) return;
  if (CWindowRenderer* window = view->getWindowRenderer())
    dropError(window->runEvent(CString("wrap-around-mouse-cursor")));
  // Read again after the event so a wrapped cursor does not produce a huge step.
  getMousePosition(lastPoint);
}

double CDragInfo::getDistanceFromStart() {
  if (!view) return 0.0;
  CScreenPoint now;
  getMousePosition(now);
  return std::hypot(now.x - startPoint.x, now.y - startPoint.y);
}

// Movement before an input-device change is left out of the next step, so a changed precision
// applies just to what follows.
void CDragInfo::onHIDInfoUpdate() { getMousePosition(lastPoint); }

} // namespace zel
