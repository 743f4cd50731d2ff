#include "UI/Controls/CMultiChangeDisplay.h"

#include <algorithm>

#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {

CObject* CMultiChangeDisplay::create() { return createObject<CMultiChangeDisplay>(); }

CError* CMultiChangeDisplay::init() {
  if (CError* e = CFrame::init()) return ZEL_PASS_ERROR(e, getFullName());
  element = getAttrInt("element");
  shown = false;
  offsetY = getAttrDouble("offset-y");
  owner.init(this, CString(), g_emptyString, nullptr, CString("owner-path"));
  owner.required = true;
  controller.init(this, CString(), g_emptyString, nullptr, CString("ui-param-controller-path"));
  controller.required = true;
  return nullptr;
}

CError* CMultiChangeDisplay::attrOffsetY(CAttrValue& value) {
  offsetY = value.getDouble();
  return nullptr;
}

CError* CMultiChangeDisplay::attrElement(CAttrValue& value) {
  element = value.getInt();
  return nullptr;
}

CError* CMultiChangeDisplay::setShown(bool show) {
  CUIParamController* c = controller.resolve();
  if (!c || show == shown) return nullptr;
  if (show) {
    if (CError* e = setStates(CString("show"), false)) return ZEL_PASS_ERROR(e, getFullName());
  } else {
    if (CError* e = unsetStates(CString("show"), false)) return ZEL_PASS_ERROR(e, getFullName());
  }
  c->setMultiChangeShown(show);
  shown = show;
  return nullptr;
}

CError* CMultiChangeDisplay::collectItems(CStringArray& names, CStringArray& values) {
  names.clear();
  values.clear();
  CUIParamController* c = controller.resolve();
  if (!c) return nullptr;
  c->getElementCount(); // the controller binds its UI parameter on first use
  if (!c->uiParam) return nullptr;
  CValueList* groups = nullptr;
  if (CError* e = findObjectByAttr(&groups, CString("active-audio-groups"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  if (!groups) return nullptr;
  for (const CString* item : groups->getValues()) {
    CStringArray parts;
    item->split(parts, ';', false, true);
    if (parts.count != 2) continue;
    CString text;
    c->uiParam->getValueText(element, text, 0, parts[1]->toInt(0) - 1);
    names.add(*parts[0]);
    values.add(text);
  }
  return nullptr;
}

CError* CMultiChangeDisplay::updateItems() {
  CView* o = owner.resolve();
  if (!shown || !o) return nullptr;
  CStringArray names, values;
  if (CError* e = collectItems(names, values)) return ZEL_PASS_ERROR(e, getFullName());
  CView* items = nullptr;
  if (CError* e = findObjectChecked(&items, CString(".items"))) return ZEL_PASS_ERROR(e, getFullName());
  const int32_t n = names.count;
  while (items->getChildren().count < n) {
    CView* item = nullptr;
    if (CError* e = items->createChild(&item, getAttrString("multichange-item-tag"), CString("item"), true, nullptr))
      return ZEL_PASS_ERROR(e, getFullName());
    if (!item) break;
  }
  for (int32_t k = items->getChildren().count - 1; k >= n; --k) {
    CObject* surplus = items->getChildren()[k];
    if (CError* e = surplus->setAttrInt(CString("is-hidden"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
    surplus->releaseBridged();
  }
  for (int32_t k = 0; k < n && k < items->getChildren().count; ++k) {
    CObject* item = items->getChildren()[k];
    if (CError* e = item->setAttribute(CString("group-name"), *names[k], 1)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = item->setAttribute(CString("value"), *values[k], 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  const CViewAreaRect& ownerArea = o->viewArea->totalRect;
  const CViewAreaRect& area = viewArea->totalRect;
  const CView* root = rootCView ? rootCView : this;
  const double rootWidth = root->viewArea ? root->viewArea->totalRect.width : 0.0;
  double left = (ownerArea.width - area.width) / 2;
  left = std::max(left, -ownerArea.x);
  left = std::min(left, rootWidth - area.width - ownerArea.x);
  viewArea->setOuterBorderLeft(left);
  viewArea->setOuterBorderTop(offsetY * getUIScale());
  return nullptr;
}

} // namespace zel
