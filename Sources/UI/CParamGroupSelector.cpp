#include "UI/CParamGroupSelector.h"

#include "Core/RoundSaturated.h"
#include "UI/CUIParam.h"

namespace zel {

CObject* CParamGroupSelector::create() { return createObject<CParamGroupSelector>(); }

void CParamGroupSelector::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "group-index", CParamGroupSelector, attrGroupIndex);
  ZEL_EVENT_HANDLER(table, "update-group-count", CParamGroupSelector, onUpdateGroupCount);
}

int32_t CParamGroupSelector::groupOfItem(const CString& text) {
  const int32_t at = text.findLast(CString(";"));
  if (at < 0) return 0;
  bool ok = false;
  const int32_t number = text.mid(at + 1).toInt(0, &ok);
  return ok ? number - 1 : -1;
}

CError* CParamGroupSelector::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  disableIfAbsent = false;
  registration = registerUIParam(CString(".ui-param-group"), true);
  lastGroup = -1;
  groupIndex = -1;
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  client.required = true;
  client.listen(CString("update-group-count"), CString("update-group-count"));
  activeGroupsList.init(this, g_emptyString, CString("update-group-count"), nullptr, CString("active-groups-list"));
  activeGroupsList.listen(CString("values-changed"), CString("update-group-count"));
  return nullptr;
}

CError* CParamGroupSelector::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  activeGroupsList.resolve();
  if (CError* e = sendEvent(CString("group-selector-ready"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CUIParam* CParamGroupSelector::activeParam() {
  if (!hasUIParamRegistrations() || !isUIParamActive()) return nullptr;
  return getRegisteredUIParam(registration);
}

int32_t CParamGroupSelector::getSelectedGroup() {
  int32_t g = groupIndex;
  if (CUIParam* param = activeParam()) g = roundSaturated<int32_t>(param->getValue(0, -1)[0]);
  else if (g < 0) return g;
  CValueList* list = activeGroupsList.resolve();
  if (!list || list->getCount() == 0) return g;
  int32_t firstGroup = -1;
  for (const CString* title : list->getTitles()) {
    const int32_t item = groupOfItem(*title);
    if (item < 0) continue;
    if (item == g) return g;
    if (firstGroup < 0) firstGroup = item;
  }
  return firstGroup < 0 ? 0 : firstGroup;
}

void CParamGroupSelector::collectActiveGroups(CArray<int32_t>& groups) {
  groups.count = 0;
  CValueList* list = activeGroupsList.resolve();
  if (!list) return;
  for (const CString* title : list->getTitles()) {
    const int32_t item = groupOfItem(*title);
    if (item < 0) continue;
    bool known = false;
    for (int32_t g : groups) known |= g == item;
    if (!known) groups.add(item);
  }
}

CError* CParamGroupSelector::setSelectedGroup(int32_t group) {
  if (CUIParam* param = activeParam()) {
    CUIParamValue value;
    value[0] = group;
    param->setValue(0, -1, value);
    return nullptr;
  }
  groupIndex = group;
  if (CError* e = notifyGroupChange()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CParamGroupSelector::notifyGroupChange() {
  const int32_t g = getSelectedGroup();
  if (g == lastGroup) return nullptr;
  lastGroup = g;
  CAttrMap args;
  args.findOrInsert(CString("index"))->value.setInt(g);
  if (CError* e = sendEventWithArgs(CString("group-change"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CParamGroupSelector::attrGroupIndex(CAttrValue& value) {
  if (CError* e = setSelectedGroup(value.getInt())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CParamGroupSelector::onUpdateGroupCount() {
  if (CError* e = notifyGroupChange()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CParamGroupSelector::onUIParamUpdate(const CUIParamUpdate&) {
  if (CError* e = notifyGroupChange()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
