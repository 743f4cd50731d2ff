#include "UI/Controls/CSimpleSlider.h"

#include <cmath>

#include "Core/AttrArgs.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {

namespace {

// Half away from zero.
int32_t roundHalfAway(double v) { return int32_t(v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5)); }

enum : int32_t { kStart, kMiddle, kEnd, kShadow, kThumb, kThumbDragging };
// The image each prepared record holds.
constexpr int32_t kImages[6] = {2, 3, 4, 5, 0, 1};

} // namespace

CObject* CSimpleSlider::create() { return createObject<CSimpleSlider>(); }

void CSimpleSlider::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  CDragGesture::registerHandlers<CSimpleSlider>(table);
  ZEL_ATTR_HANDLER(table, "ui-style-shadow-hidden", CSimpleSlider, attrUiStyleShadowHidden);
}

CError* CSimpleSlider::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  globalSettings.init(this, CString("ui.global-settings"));
  globalSettings.required = true;
  hovered = false;
  vertical = getAttrBool("is-vertical");
  value = 0.0;
  // A second init keeps the layers it added.
  if (uint32_t(layers.count) < 5)
    for (int32_t& layer : trackLayers) layer = addLayer();
  return nullptr;
}

CError* CSimpleSlider::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&controller, CString(".ui-param-controller"))) return ZEL_PASS_ERROR(e, getFullName());
  multiChangeDisplay.init(this, CString(), g_emptyString, nullptr, CString("multichange-display"));
  return nullptr;
}

bool CSimpleSlider::dragging() const { return controller && controller->drag.dragging; }

void CSimpleSlider::origin(double& x, double& y) const {
  x = lastTotalRect.x;
  y = lastTotalRect.y;
}

CError* CSimpleSlider::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  const double W = total.width, H = total.height;
  getImageSize(0, true, thumbWidth, thumbHeight, true);
  travel = vertical ? H - thumbHeight : W - thumbWidth;
  int32_t x = 0, y = 0;
  if (getAlignedImageCoords(0, true, -1, -1, 1, x, y)) basePoint = {x, y};
  thumbPoint = basePoint;
  if (vertical) thumbPoint.x += roundHalfAway(W / 2);
  else thumbPoint.y += roundHalfAway(H / 2);
  double sw = 0.0, sh = 0.0, ew = 0.0, eh = 0.0;
  getImageSize(2, true, sw, sh, true);
  getImageSize(4, true, ew, eh, true);
  for (Point& p : trackPoints) p = thumbPoint;
  if (vertical) {
    setLayerRect(trackLayers[kStart], {0, 0, W, sh});
    setLayerRect(trackLayers[kMiddle], {0, sh, W, H - sh - eh});
    setLayerRect(trackLayers[kEnd], {0, H - eh, W, eh});
    trackPoints[kStart].y += roundHalfAway(sh / 2);
    trackPoints[kEnd].y += roundHalfAway(H - eh / 2);
  } else {
    setLayerRect(trackLayers[kStart], {0, 0, sw, H});
    setLayerRect(trackLayers[kMiddle], {sw, 0, W - sw - ew, H});
    setLayerRect(trackLayers[kEnd], {W - ew, 0, ew, H});
    trackPoints[kStart].x += roundHalfAway(sw / 2);
    trackPoints[kEnd].x += roundHalfAway(W - ew / 2);
  }
  return nullptr;
}

void CSimpleSlider::prepareIn(CPreparedImage& out, int32_t n, const char* colorName, const char* state) {
  if (colors) {
    colors->setBaseName(CString(colorName));
    colors->selectState(CString(state));
    if (colors->isDirty()) colors->refresh();
  }
  prepareImage(out, n, true, false, nullptr, 1.0);
}

void CSimpleSlider::placeThumb() {
  if (vertical) thumbPoint.y = basePoint.y + roundHalfAway(thumbHeight / 2 + value * travel);
  else thumbPoint.x = basePoint.x + roundHalfAway(thumbWidth / 2 + value * travel);
}

bool CSimpleSlider::isDrawable() {
  placeThumb();
  for (int32_t i = kStart; i <= kEnd; ++i) prepareIn(prepared[i], kImages[i], "CSSliderBarPit", "");
  if (!shadowHidden) prepareIn(prepared[kShadow], kImages[kShadow], "Shadow", "");
  const char* state = hovered ? "Hover" : "";
  prepareIn(prepared[kThumb], kImages[kThumb], "CSSliderBar", state);
  prepareIn(prepared[kThumbDragging], kImages[kThumbDragging], "CSSliderBar", state);
  return true;
}

void CSimpleSlider::draw(CSectorMap::CSector& sector) {
  for (int32_t i = kStart; i <= kEnd; ++i)
    drawImage(sector, prepared[i], trackPoints[i].x, trackPoints[i].y, trackLayers[i], false, false);
  const bool held = dragging();
  if (!shadowHidden && !held) drawImage(sector, prepared[kShadow], thumbPoint.x, thumbPoint.y, 1, false, false);
  drawImage(sector, prepared[held ? kThumbDragging : kThumb], thumbPoint.x, thumbPoint.y, 1, false, false);
}

bool CSimpleSlider::hitThumb(double x, double y) const {
  double ox = 0.0, oy = 0.0;
  origin(ox, oy);
  const double cx = thumbPoint.x - ox, cy = thumbPoint.y - oy;
  return cx - 0.4 * thumbWidth <= x && x <= cx + 0.4 * thumbWidth && cy - 0.4 * thumbHeight <= y &&
         y <= cy + 0.4 * thumbHeight;
}

// ---- input

// A press on the thumb drags it relatively; the release puts the cursor
// back where the thumb was grabbed. The right button does what the view does.
class CSimpleSlider::DragSteps final : public CDragGesture {
public:
  explicit DragSteps(CSimpleSlider& slider) : CDragGesture(slider), slider(slider) {}

private:
  bool dragging() const override { return slider.dragging(); }

  CError* press(CAttrMap& args, bool right) override {
    if (right) return CDragGesture::press(args, right);
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    CUIParamController* controller = slider.controller;
    if (!controller || !slider.hitThumb(x, y)) return nullptr;
    if (argBool(args, "is-double-click")) {
      controller->resetToDefault(0, 1);
      return nullptr;
    }
    double ox = 0.0, oy = 0.0;
    slider.origin(ox, oy);
    slider.grabX = x - (slider.thumbPoint.x - ox);
    slider.grabY = y - (slider.thumbPoint.y - oy);
    controller->beginDrag(CUIParamController::kShift, 0, 1, nullptr, false, false);
    // The slider's own factor: twice the precision per pixel.
    CGlobalSettings* settings = slider.globalSettings.get();
    const CViewAreaScale* scale =
        slider.rootCView && slider.rootCView->viewArea ? slider.rootCView->viewArea->scale : nullptr;
    controller->drag.multiplier =
        2.0 * (settings ? settings->dragPrecision : 0.0) * (scale ? scale->invPixelRatio : 1.0);
    if (CMultiChangeDisplay* display = slider.multiChangeDisplay.resolve()) {
      // Option asks for every active group, unless the parameter has one value for all.
      bool allGroups = argBool(args, "is-alt");
      CUIParam* param = controller->uiParam;
      if (allGroups && param && param->getBridge() && param->isActive()) {
        const CAudioParamInfo* info = param->getBridge()->getInfo();
        if (info && info->isSingleGroup()) allGroups = false;
      }
      if (CError* e = display->setShown(allGroups)) return ZEL_PASS_ERROR(e, slider.getFullName());
      if (CError* e = display->updateItems()) return ZEL_PASS_ERROR(e, slider.getFullName());
    }
    return nullptr;
  }

  CError* move(CAttrMap& args) override {
    const bool hit = slider.hitThumb(argDouble(args, "x"), argDouble(args, "y"));
    if (hit != slider.hovered) {
      slider.hovered = hit;
      slider.invalidate();
    }
    if (slider.controller) slider.controller->moveDrag(argBool(args, "is-shift"), false, true);
    if (CMultiChangeDisplay* display = slider.multiChangeDisplay.resolve())
      if (CError* e = display->updateItems()) return ZEL_PASS_ERROR(e, slider.getFullName());
    return nullptr;
  }

  CError* release(CAttrMap& args, bool right) override {
    if (right) return CDragGesture::release(args, right);
    if (!slider.dragging()) return nullptr;
    slider.controller->endDrag();
    if (CMultiChangeDisplay* display = slider.multiChangeDisplay.resolve())
      if (CError* e = display->setShown(false)) return ZEL_PASS_ERROR(e, slider.getFullName());
    // The thumb has moved: the cursor goes back on it where it was grabbed.
    double ox = 0.0, oy = 0.0;
    slider.origin(ox, oy);
    slider.placeThumb();
    const double x = slider.thumbPoint.x - ox + slider.grabX, y = slider.thumbPoint.y - oy + slider.grabY;
    slider.moveMouseCursorInView({x, y});
    slider.hovered = slider.hitThumb(x, y);
    slider.invalidate();
    return nullptr;
  }

  // A drag held by either button ends as the left one's.
  CError* end(bool) override {
    CAttrMap none;
    return release(none, false);
  }

  CError* exit() override {
    if (slider.hovered) {
      slider.hovered = false;
      slider.invalidate();
    }
    return nullptr;
  }

  CError* wheel(CAttrMap& args) override {
    if (slider.controller) slider.controller->applyWheel(0, 1, argBool(args, "is-shift"), argDouble(args, "delta"));
    return nullptr;
  }

  CSimpleSlider& slider;
};

std::unique_ptr<CDragGesture> CSimpleSlider::makeDragSteps(CSimpleSlider& slider) {
  return std::make_unique<DragSteps>(slider);
}

// ---- parameter

CError* CSimpleSlider::updateFromUIParam(CUIParam* param, int32_t, int32_t) {
  const double v = param->getNormalizedValue(0, -1)[0];
  if (!(std::fabs(v - value) > 2.2204461e-16 * (std::fabs(v) + std::fabs(value)))) return nullptr;
  value = v;
  invalidate();
  return nullptr;
}

void CSimpleSlider::onUIParamActivated(CUIParam*) { dropError(setDisabled(getAttrBool("is-disabled"))); }

void CSimpleSlider::onUIParamDeactivated(CUIParam*) { dropError(setDisabled(true)); }

CError* CSimpleSlider::attrUiStyleShadowHidden(CAttrValue& v) {
  shadowHidden = v.getBool();
  invalidate();
  return nullptr;
}

CError* CSimpleSlider::remeasure() { return updateCompactSize(); }

CError* CSimpleSlider::updateCompactSize() {
  double w = 0.0, h = 0.0;
  getImageSize(0, true, w, h, true);
  const CViewAreaScale* scale = rootCView && rootCView->viewArea ? rootCView->viewArea->scale : nullptr;
  const double s = scale ? scale->uiScale * scale->pixelRatio : 1.0;
  if (CError* e = setAttrDouble(CString("compact-width"), w / s, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setAttrDouble(CString("compact-height"), h / s, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
