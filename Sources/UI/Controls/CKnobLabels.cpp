#include "UI/Controls/CKnobLabels.h"

#include <algorithm>
#include <cmath>

#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"

namespace zel {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// To 1/128, then to whole pixels, half away from zero.
double snap(double v) { return std::round(std::round(128.0 * v) / 128.0); }

// The start of a length along one axis moved into [lo, lo + span), when it fits.
double insideWindow(double start, double length, double lo, double span) {
  if (length > span) return start;
  return std::clamp(start, std::round(lo), std::floor(lo + span - length));
}

} // namespace

CObject* CKnobLabels::create() { return createObject<CKnobLabels>(); }

void CKnobLabels::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "scale-values-change", CKnobLabels, onScaleValuesChange);
}

CError* CKnobLabels::init() {
  if (CError* e = CPicture::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CObject* parent = getParent()) {
    centerX = parent->getAttrDouble("center-x");
    centerY = parent->getAttrDouble("center-y");
  }
  labelRadius = getAttrDouble("label-radius");
  useSmallCircles = getAttrBool("use-small-circles");
  return nullptr;
}

CError* CKnobLabels::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  valueList.init(this, CString(".scale"));
  valueList.required = true;
  valueList.listen(CString("values-changed"), CString("scale-values-change"));
  if (CError* e = onScaleValuesChange()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CKnobLabels::onScaleValuesChange() {
  labelsDirty = true;
  if (CError* e = updateLabels()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CKnobLabels::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CPicture::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  // Placing only: a rebuild would release views inside the layout pass.
  if (valueList.resolve() && parentView) place();
  return nullptr;
}

void CKnobLabels::draw(CSectorMap::CSector& sector) {
  if (!useSmallCircles) CPicture::draw(sector);
}

CError* CKnobLabels::updateLabels() {
  if (!valueList.resolve() || !parentView) return nullptr;
  if (labelsDirty) {
    labelsDirty = false;
    if (CError* e = rebuild()) return ZEL_PASS_ERROR(e, getFullName());
  }
  place();
  return nullptr;
}

CError* CKnobLabels::rebuild() {
  CValueList* list = valueList.resolve();
  const int32_t n = list->getCount();
  while (int32_t(labels.size()) < n) {
    const int32_t k = int32_t(labels.size());
    CCaption* caption = nullptr;
    if (!useSmallCircles || k % 3 == 0)
      if (CError* e = createChild(&caption, getAttrString("label-tag"), CString("label"), true, nullptr))
        return ZEL_PASS_ERROR(e, getFullName());
    labels.push_back(caption);
  }
  while (int32_t(labels.size()) > n) {
    if (CCaption* caption = labels.back()) caption->releaseBridged();
    labels.pop_back();
  }
  for (int32_t k = 0; k < n; ++k)
    if (labels[size_t(k)])
      if (CError* e = labels[size_t(k)]->setAttribute(CString("title"), *list->getTitles()[k], 1))
        return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CKnobLabels::place() {
  const int32_t n = int32_t(labels.size());
  if (n == 0) return;
  const double s = getUIScale();
  const CViewAreaRect& p = static_cast<CView*>(parentView)->viewArea->totalRect;
  const CViewAreaRect& a = viewArea->totalRect;
  const double cx = std::round(128.0 * (p.width * centerX + p.x - a.x)) / 128.0;
  const double cy = std::round(128.0 * (p.height * centerY + p.y - a.y)) / 128.0;
  const bool single = valueList.resolve() && valueList.resolve()->getCount() == 1;
  // A label beyond the window's edge would be cut: it is moved just inside.
  const CViewAreaRect* window = rootCView && rootCView->viewArea ? &rootCView->viewArea->totalRect : nullptr;
  for (int32_t k = 0; k < n; ++k) {
    CCaption* caption = labels[size_t(k)];
    if (!caption) continue;
    const double t = single || n < 2 ? 0.5 : double(k) / (n - 1);
    const double angle = kTwoPi * (0.15 + 0.7 * t) - kTwoPi / 4;
    double w = 0.0, h = 0.0;
    caption->measureText(w, h, true);
    const double dx = snap(std::cos(angle) * labelRadius * s + w / 2);
    const double dy = snap(std::sin(angle) * labelRadius * s + h / 2);
    double x = std::round(cx) - dx, y = std::round(cy) - dy;
    if (window) {
      x = insideWindow(x, std::ceil(w), window->x - a.x, window->width);
      y = insideWindow(y, std::ceil(h), window->y - a.y, window->height);
    }
    caption->viewArea->setOuterBorderLeft(x);
    caption->viewArea->setOuterBorderTop(y);
  }
}

} // namespace zel
