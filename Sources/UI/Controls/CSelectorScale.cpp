#include "UI/Controls/CSelectorScale.h"

#include <cmath>
#include <vector>

#include "Core/AttrArgs.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/CValueList.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"

namespace zel {

namespace {

// Half away from zero.
double roundHalfAway(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }

} // namespace

CObject* CSelectorScale::create() { return createObject<CSelectorScale>(); }

void CSelectorScale::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "scale", CSelectorScale, attrScale);
  ZEL_ATTR_HANDLER(table, "scale2", CSelectorScale, attrScale2);
  ZEL_ATTR_HANDLER(table, "scale-usesr", CSelectorScale, attrScaleUsesr);
  ZEL_EVENT_HANDLER_ARGS(table, "select-scale", CSelectorScale, onSelectScale);
}

CError* CSelectorScale::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  dropdownButton.init(this, CString(), g_emptyString, nullptr, CString("dropdown-button-path"));
  sharedAttribute.init(this, CString(), g_emptyString, nullptr, CString("shared-attribute"));
  sharedAttribute2.init(this, CString(), g_emptyString, nullptr, CString("shared-attribute2"));
  if (CError* e = updateDropdown()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorScale::attrScale(CAttrValue&) {
  if (CError* e = updateDropdown()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorScale::attrScale2(CAttrValue&) {
  if (CError* e = updateDropdown()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorScale::attrScaleUsesr(CAttrValue&) {
  if (CError* e = updateDropdown()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = applyScale(getAttrDouble("scale"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorScale::updateDropdown() {
  CButton* button = dropdownButton.resolve();
  if (!button) return nullptr;
  const double percent = roundHalfAway(getAttrDouble("scale") * 100.0);
  // Saturated: a scale from the store may be anything.
  const int32_t p = std::isnan(percent) ? 0
                    : percent >= 2147483647.0 ? 2147483647
                    : percent <= -2147483648.0 ? -2147483647 - 1
                                               : int32_t(percent);
  CString title = CString::fromInt(p);
  title.append("%");
  if (CError* e = button->setAttrString(CString("title"), title, 1)) return ZEL_PASS_ERROR(e, getFullName());
  auto* list = dynamic_cast<CValueList*>(findObject(CString(".ui-scale-titles")));
  if (!list) return nullptr;
  const CStringArray& items = list->getTitles();
  for (int32_t i = 0; i < items.count; ++i) {
    const int32_t semicolon = items[i]->findLast(CString(";"), -1);
    if (semicolon < 0 || items[i]->mid(0, semicolon).compare(title) != 0) continue;
    if (CError* e = button->setAttrInt(CString("selected-item"), i, 1)) return ZEL_PASS_ERROR(e, getFullName());
    break;
  }
  return nullptr;
}

CError* CSelectorScale::onSelectScale(CAttrMap& args) {
  CStringArray parts;
  argText(args, "text").split(parts, ';', false, true);
  if (parts.count != 2) return nullptr;
  bool ok = false;
  const double scale = parts[1]->toDouble(&ok);
  if (!ok) return nullptr;
  if (CError* e = applyScale(scale)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorScale::applyScale(double scale) {
  // NaN fails the test too.
  if (!(scale >= kMinScale && scale <= kMaxScale)) return nullptr;
  CSharedAttribute* shared = sharedAttribute.resolve();
  if (!shared || !sharedAttribute2.resolve()) return nullptr;
  CObject* root = getTreeRoot();
  const bool windowsFollow = !root || root->getAttrDouble("VisualScale") == 0.0;
  if (windowsFollow)
    if (CError* e = updateWindows(1)) return ZEL_PASS_ERROR(e, getFullName());
  const CString text = CString::fromFixedPoint(int64_t(roundHalfAway(scale * 10000.0)), 4);
  if (CError* e = shared->setValue(text)) return ZEL_PASS_ERROR(e, getFullName());
  if (windowsFollow)
    if (CError* e = updateWindows(2)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CSelectorScale::updateWindows(int32_t mode) {
  if (!sharedData) return nullptr;
  // A copy: a window may drop out of the list while it rescales.
  const std::vector<CString> names = sharedData->getWindowList();
  for (const CString& name : names) {
    auto* window = dynamic_cast<CWindowRenderer*>(findObject(name));
    if (!window || window->closeDeferred) continue;
    CAttrMap args;
    args.findOrInsert("mode")->value.setInt(mode);
    if (CError* e = window->runEvent(CString("update-window-scale"), args)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

} // namespace zel
