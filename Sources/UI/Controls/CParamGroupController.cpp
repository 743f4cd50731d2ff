#include "UI/Controls/CParamGroupController.h"

#include "Core/AttrArgs.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"

namespace zel {

CObject* CParamGroupController::create() { return createObject<CParamGroupController>(); }

void CParamGroupController::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER_ARGS(table, "copy-group-from", CParamGroupController, onCopyGroupFrom);
  ZEL_EVENT_HANDLER_ARGS(table, "group-change", CParamGroupController, onGroupChange);
  ZEL_EVENT_HANDLER(table, "reset-group", CParamGroupController, onResetGroup);
}

CError* CParamGroupController::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  interfaceClient.init(this, CString(), g_emptyString, nullptr, CString("interface-client"));
  interfaceClient.required = true;
  groupSelector.init(this, CString(), g_emptyString, nullptr, CString("group-selector"));
  groupSelector.required = true;
  for (CObject* child : getChildren()) {
    const CString& bridge = child->getAttrString("bridge");
    if (!bridge.isEmpty()) {
      addBridgeTarget(child, bridge);
      continue;
    }
    const CString& object = child->getAttrString("object");
    if (object.isEmpty()) continue;
    if (auto* other = dynamic_cast<CParamGroupController*>(findObject(object)))
      if (other != this) appendBridgeTargets(*other);
  }
  return nullptr;
}

void CParamGroupController::unlinkAll() {
  bridges.clear();
  CObject::unlinkAll();
}

void CParamGroupController::addBridgeTarget(CObject* owner, const CString& path) {
  auto ref = std::make_unique<CBridgeRef>();
  ref->target.init(owner, path);
  ref->fullName = owner->resolvePath(path);
  bridges.push_back(std::move(ref));
}

void CParamGroupController::appendBridgeTargets(const CParamGroupController& other) {
  // Owned here by full name: the other controller's children may go first.
  const size_t n = other.bridges.size();
  for (size_t i = 0; i < n; ++i) addBridgeTarget(this, other.bridges[i]->fullName);
}

CError* CParamGroupController::partners(CParamGroupSelector*& selector, CAudioInterfaceClient*& client) {
  selector = groupSelector.get();
  client = interfaceClient.get();
  if (!selector)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CParamGroupController_partners_NoSelector Group selector '%1' not found.",
                     getAttrString("group-selector"));
  if (!client)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CParamGroupController_partners_NoClient Interface client '%1' not found.",
                     getAttrString("interface-client"));
  return nullptr;
}

CError* CParamGroupController::onCopyGroupFrom(CAttrMap& args) {
  CString text = argText(args, "text");
  const int32_t separator = text.findLast(CString(";"));
  if (separator >= 0) text = text.mid(separator + 1);
  const int32_t n = text.toInt(0);
  if (n <= 0) return nullptr;
  CParamGroupSelector* selector = nullptr;
  CAudioInterfaceClient* client = nullptr;
  if (CError* e = partners(selector, client)) return e;
  const int32_t target = selector->getSelectedGroup();
  const int32_t source = n - 1;
  if (source == target) return nullptr;
  CString name("Group ");
  name.append(client->getGroupName(source));
  name.append(" to ");
  name.append(client->getGroupName(target));
  name.append(" copy");
  const CString& title = getAttrString("title");
  if (!title.isEmpty()) {
    name.append(" (");
    name.append(title);
    name.append(")");
  }
  const int32_t undo = client->sendCreateUndoData(name, false, -1);
  for (const auto& ref : bridges)
    if (CParamBridge* bridge = ref->target.resolve()) bridge->sendChangeParam(source, target, undo);
  if (undo != -1) client->sendSubmitUndoData(undo, CString());
  return nullptr;
}

CError* CParamGroupController::onGroupChange(CAttrMap&) { return nullptr; }

CError* CParamGroupController::onResetGroup() {
  CParamGroupSelector* selector = nullptr;
  CAudioInterfaceClient* client = nullptr;
  if (CError* e = partners(selector, client)) return e;
  const int32_t group = selector->getSelectedGroup();
  const CString& title = getAttrString("title");
  CString name;
  if (!title.isEmpty()) {
    name.append(title);
    name.append(" (");
    name.append(client->getGroupName(group));
    name.append(") reset");
  } else {
    name.append("Group ");
    name.append(client->getGroupName(group));
    name.append(" reset");
  }
  const int32_t undo = client->sendCreateUndoData(name, false, -1);
  for (const auto& ref : bridges)
    if (CParamBridge* bridge = ref->target.resolve()) bridge->resetParam(group, -1, undo, false, false);
  if (undo != -1) client->sendSubmitUndoData(undo, CString());
  return nullptr;
}

} // namespace zel
