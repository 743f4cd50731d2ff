#include "UI/Controls/CColorFill.h"

#include "UI/CViewColors.h"

namespace zel {

namespace {

// What a ramp that was never built fills with.
const CShadeRamp& whiteRamp() {
  static const CShadeRamp white = [] {
    CShadeRamp r;
    r.buildLinear(255, 255, 255);
    return r;
  }();
  return white;
}

} // namespace

CObject* CColorFill::create() { return createObject<CColorFill>(); }

bool CColorFill::isDrawable() {
  useSlotColor = false;
  if (colors) {
    const CStringArray& names = colors->getSlotNames();
    useSlotColor = names.count > 1 || (names.count == 1 && !names[0]->isEmpty()) ||
                   !getAttrString("color-slots").isEmpty();
  }
  return CView::isDrawable();
}

void CColorFill::draw(CSectorMap::CSector& sector) {
  const CShadeRamp* color = ramp.shades ? &ramp : &whiteRamp();
  if (useSlotColor)
    if (CShadeRamp* slot = getSlotColor(sector, 0)) color = slot;
  fillLayer(sector, 0, color, 255);
}

} // namespace zel
