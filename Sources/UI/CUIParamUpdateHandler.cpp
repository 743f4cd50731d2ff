/*
 * Connects a control to its UI parameters in one of two modes. Without registrations, each event
 * goes straight to a virtual hook. Once registerUIParam has been called, parameters are matched to
 * registrations by full name, a common activity is computed from the required ones, and updates
 * reach onUIParamUpdate with the registration's index only while that activity holds. Names must
 * be registered before the parameter announces itself, because matching happens only in
 * performRegisterUIParam.
 */
#include "UI/CUIParamUpdateHandler.h"

#include "Core/CConsole.h"
#include "Core/CObject.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewBasePlacement.h"

namespace zel {

namespace {

// The returned text belongs to keep, so it is valid only until keep is changed or destroyed.
const char* narrow(const CString& s, CString& keep) {
  keep = s.narrowCopy();
  return keep.getText();
}

} // namespace

// The hooks do nothing by default, and a null result means no error, so a control overrides just
// those it needs.
void CUIParamUpdateHandler::attachUIParam(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamActivated(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamDeactivated(CUIParam*) {}

CError* CUIParamUpdateHandler::updateFromUIParam(CUIParam*, int32_t, int32_t) { return nullptr; }

CError* CUIParamUpdateHandler::onUIParamUpdate(const CUIParamUpdate&) { return nullptr; }

CError* CUIParamUpdateHandler::onActivityChange(bool) { return nullptr; }

// Casts across to the object this handler is part of; null when that object is not a CObject.
CObject* CUIParamUpdateHandler::owner() { return dynamic_cast<CObject*>(this); }

int32_t CUIParamUpdateHandler::registerUIParam(const CString& name, bool required) {
  const int32_t index = nextIndex++;
  CRegistration& r = registrations.findOrInsert(index)->value;
  r.required = required;
  r.name = name;
  r.param = nullptr;
  // Switches the handler to registration mode; from here on the direct hooks are bypassed.
  hasRegistrations = true;
  if (trace) {
    CString keep;
    consoleWriteFormat(g_emptyString, "registerUIParam %i %s", index, narrow(name, keep));
  }
  return index;
}

// Null means either an unknown index or a registration whose parameter has not been matched yet.
CUIParam* CUIParamUpdateHandler::getRegisteredUIParam(int32_t index) const {
  auto* node = registrations.find(index);
  return node ? node->value.param : nullptr;
}

CError* CUIParamUpdateHandler::performRegisterUIParam(CUIParam* param) {
  if (!hasRegistrations) {
    attachUIParam(param);
    return nullptr;
  }
  CObject* object = owner();
  if (!object)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
  const CString& fullName = param->getFullName();
  for (auto* node = registrations.first(); node; node = registrations.next(node)) {
    // Registered names are resolved from the owner, so they can be compared with full names. The
    // first match in index order takes the parameter, and a second registration of the same name
    // stays unmatched.
    if (object->resolvePath(node->value.name).compare(fullName) != 0) continue;
    node->value.param = param;
    if (trace) {
      CString keep;
      consoleWriteFormat(g_emptyString, "performRegisterUIParam %i %s %p", node->key, narrow(node->value.name, keep),
                         static_cast<void*>(param));
    }
    if (CError* e = checkUIParamActivity()) return ZEL_PASS_ERROR(e, object->getFullName());
    return nullptr;
  }
  if (trace) {
    CString keep;
    consoleWriteFormat(g_emptyString, "performRegisterUIParam NOT HANDLED %s", narrow(fullName, keep));
  }
  // A parameter that nobody registered is not an error; it is just left unbound.
  return nullptr;
}

// Recomputes the activity from scratch over the required registrations; optional ones never
// influence it. With no required registration the result is active.
CError* CUIParamUpdateHandler::checkUIParamActivity() {
  active = true;
  CString keep;
  for (auto* node = registrations.first(); node; node = registrations.next(node)) {
    const CRegistration& r = node->value;
    if (!r.required) continue;
    // A present parameter must be active, while a missing one counts against the handler only if
    // allowAbsent is off.
    if (r.param ? !r.param->updateActive() : !allowAbsent) {
      active = false;
      if (trace) consoleWriteFormat(g_emptyString, "param %s is absent or inactive", narrow(r.name, keep));
      break;
    }
  }
  if (disableIfAbsent || disableIfInactive) {
    auto* view = dynamic_cast<CViewBasePlacement*>(owner());
    // Starting from the view's own attribute keeps a view marked "is-disabled" disabled even when
    // all parameters are active. This result is separate from active: a missing required parameter
    // can make the handler inactive and yet leave the view enabled when disableIfAbsent is off.
    bool disabled = view && view->getAttrBool("is-disabled");
    for (auto* node = registrations.first(); node && !disabled; node = registrations.next(node)) {
      const CRegistration& r = node->value;
      if (!r.required) continue;
      if (!r.param) {
        if (allowAbsent) continue;
        if (disableIfAbsent) disabled = true;
      } else if (disableIfInactive && !r.param->updateActive()) {
        disabled = true;
        if (trace) {
          CParamBridge* bridge = r.param->getBridge();
          consoleWriteFormat(g_emptyString, "param %s is inactive",
                             narrow(bridge ? bridge->getFullName() : CString(), keep));
        }
      }
    }
    if (trace) consoleWriteFormat(g_emptyString, "checkUIParamActivity active=%i disable=%i", active ? 1 : 0, disabled ? 1 : 0);
    if (view)
      if (CError* e = view->setDisabled(disabled)) return ZEL_PASS_ERROR(e, view->getFullName());
  }
  // Against what was last told: a check nested in this one (an activity
  // change of a child) may have told it already.
  if (active != reported) {
    // Stored before the hook runs, so that a check started from within onActivityChange does not
    // report the same state again.
    reported = active;
    if (CError* e = onActivityChange(active)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CUIParamUpdateHandler::notifyUIParamActive(CUIParam* param) {
  if (!hasRegistrations) {
    onUIParamActivated(param);
    return nullptr;
  }
  // One parameter's change does not settle the common activity, so all required registrations are
  // checked again.
  if (CError* e = checkUIParamActivity()) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CUIParamUpdateHandler::notifyUIParamInactive(CUIParam* param) {
  if (!hasRegistrations) {
    onUIParamDeactivated(param);
    return nullptr;
  }
  if (CError* e = checkUIParamActivity()) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CUIParamUpdateHandler::handleUIParam(CUIParam* param, int32_t first, int32_t count) {
  if (!hasRegistrations) {
    if (CError* e = updateFromUIParam(param, first, count)) return ZEL_PASS_ERROR(e, g_emptyString);
    return nullptr;
  }
  // Activity is refreshed before delivery, so onActivityChange comes ahead of the update that goes
  // with it. While inactive, the update is dropped and not queued.
  if (CError* e = checkUIParamActivity()) return ZEL_PASS_ERROR(e, g_emptyString);
  if (trace) consoleWriteFormat(g_emptyString, "handleUIParam active=%i", active ? 1 : 0);
  if (!active) return nullptr;
  for (auto* node = registrations.first(); node; node = registrations.next(node)) {
    if (node->value.param != param) continue;
    CUIParamUpdate update;
    update.first = first;
    update.count = count;
    update.param = param;
    update.index = node->key;
    if (CError* e = onUIParamUpdate(update)) return ZEL_PASS_ERROR(e, g_emptyString);
    return nullptr;
  }
  return nullptr;
}

} // namespace zel
