#include "UI/Controls/CCaption.h"

#include <cmath>

#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CViewColors.h"
#include "UI/Resources/CFontObject.h"

namespace zel {

namespace {

// A "width" or "height" given as a plain number.
bool isFixedSize(const CString& text) {
  if (text.isEmpty()) return false;
  bool ok = false;
  text.toDouble(&ok);
  return ok;
}

// "center" 0, the far side's name 1, any other text -1.
int32_t alignmentOf(const CString& text, const char* farSide) {
  return text.equals(farSide) ? 1 : text.equals("center") ? 0 : -1;
}

} // namespace

CObject* CCaption::create() { return createObject<CCaption>(); }

void CCaption::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "font-name", CCaption, attrFontName);
  ZEL_ATTR_HANDLER(table, "text-alignment", CCaption, attrTextAlignment);
  ZEL_ATTR_HANDLER(table, "text-alignment-v", CCaption, attrTextAlignmentV);
  ZEL_ATTR_HANDLER(table, "text-color", CCaption, attrTextColor);
  ZEL_ATTR_HANDLER(table, "title", CCaption, attrTitle);
}

CError* CCaption::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  renderer.rightSideGap = getAttrDouble("right-side-gap");
  return nullptr;
}

CError* CCaption::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  const CString width = getAttrString("width");
  if (isFixedSize(width))
    if (CError* e = setAttribute(CString("compact-width"), width, 1)) return ZEL_PASS_ERROR(e, getFullName());
  const CString height = getAttrString("height");
  if (isFixedSize(height))
    if (CError* e = setAttribute(CString("compact-height"), height, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (colors) {
    colors->setColorName(0, getAttrString("text-color"));
    renderer.textColorSlot = 0;
    const CString shadow = getAttrString("shadow-color");
    if (!shadow.isEmpty()) {
      colors->setColorName(1, shadow);
      renderer.shadowColorSlot = 1;
    }
  }
  return nullptr;
}

CError* CCaption::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  renderer.areaX = total.x;
  renderer.areaY = total.y;
  renderer.areaWidth = total.width;
  renderer.areaHeight = total.height;
  renderer.innerRightBorder = viewArea ? viewArea->getQuantity(CViewArea::qInnerBorderRight) : 0.0;
  const double k = getUIScale();
  if (k != renderer.scale) {
    renderer.scale = k;
    if (viewArea && viewArea->graph && !viewArea->pendingRemeasure) viewArea->graph->addRemeasureArea(viewArea);
  }
  return nullptr;
}

bool CCaption::isDrawable() { return renderer.layout(); }

void CCaption::draw(CSectorMap::CSector& sector) { renderer.draw(sector); }

CError* CCaption::remeasure() { return updateCompactSize(); }

void CCaption::measureText(double& width, double& height, bool subPixel) { renderer.measure(width, height, subPixel); }

CError* CCaption::updateCompactSize() {
  renderer.measure(renderer.textWidth, renderer.textHeight, false);
  const double k = getUIScale();
  if (getAttrString("width").equals("compact"))
    if (CError* e = setAttrDouble(CString("compact-width"), renderer.textWidth / k, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  if (getAttrString("height").equals("compact"))
    if (CError* e = setAttrDouble(CString("compact-height"), std::ceil(renderer.textHeight) / k, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CCaption::attrFontName(CAttrValue& value) {
  const CString path = value.getString();
  if (path.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
  auto* found = dynamic_cast<CFontObject*>(findObject(path));
  if (!found) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CCaption_attrFontName_NoFont Font '%1' not found.", path);
  if (found == renderer.font) return nullptr;
  renderer.font = found;
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  return nullptr;
}

CError* CCaption::attrTextAlignment(CAttrValue& value) {
  setAlignment(renderer.alignH, alignmentOf(value.getString(), "right"));
  return nullptr;
}

CError* CCaption::attrTextAlignmentV(CAttrValue& value) {
  setAlignment(renderer.alignV, alignmentOf(value.getString(), "bottom"));
  return nullptr;
}

void CCaption::setAlignment(int32_t& field, int32_t alignment) {
  if (alignment == field) return;
  field = alignment;
  invalidate();
}

CError* CCaption::attrTextColor(CAttrValue& value) {
  if (colors) colors->setColorName(0, value.getString());
  invalidate();
  return nullptr;
}

CError* CCaption::attrTitle(CAttrValue& value) {
  const CString title = value.getString();
  if (title.compare(renderer.text) == 0) return nullptr;
  renderer.text = title;
  CError* first = updateCompactSize();
  invalidate();
  CError* sent = sendEvent(CString("title-changed"));
  if (first) {
    dropError(sent);
    return ZEL_PASS_ERROR(first, getFullName());
  }
  if (sent) return ZEL_PASS_ERROR(sent, getFullName());
  return nullptr;
}

} // namespace zel
