#include "UI/Controls/CButtonAB.h"

#include "Core/RoundSaturated.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"

namespace zel {

CObject* CButtonAB::create() { return createObject<CButtonAB>(); }

void CButtonAB::registerHandlers(CClassTable& table) {
  CButton::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "copy-button-ready", CButtonAB, onCopyButtonReady);
}

CError* CButtonAB::init() {
  if (CError* e = CButton::init()) return ZEL_PASS_ERROR(e, getFullName());
  disableIfAbsent = false;
  abSlot = registerUIParam(CString(".ui-param-ab-state"), true);
  copyButton.init(this, g_emptyString, g_emptyString, nullptr, CString("copy-button-path"));
  // The copy button is made after this one: its "view-ready" shows the state on it.
  copyButton.listen(CString("view-ready"), CString("copy-button-ready"));
  if (CError* e = findObjectChecked(&pluginControl, CString("ui.plugin-control"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButtonAB::initChilds() {
  if (CError* e = CButton::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&labels, CString(".labels"))) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&labelA, CString(".labels.a"))) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&labelB, CString(".labels.b"))) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setABState(stateA, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButtonAB::setABState(bool isA, bool byUser) {
  if (isA != stateA) {
    stateA = isA;
    if (byUser) {
      if (hasUIParamRegistrations() && isUIParamActive())
        if (CUIParam* param = getRegisteredUIParam(abSlot)) {
          CUIParamValue value;
          value[0] = isA ? 0.0 : 1.0;
          param->setValue(0, -1, value);
        }
      if (pluginControl)
        if (CError* e = pluginControl->runEvent(CString("on-ab"))) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  const CString state("b-state");
  CButton* copy = copyButton.resolve();
  if (stateA) {
    if (CError* e = unsetStates(state, true)) return ZEL_PASS_ERROR(e, getFullName());
    if (copy)
      if (CError* e = copy->unsetStates(state, true)) return ZEL_PASS_ERROR(e, getFullName());
  } else {
    if (CError* e = setStates(state, true)) return ZEL_PASS_ERROR(e, getFullName());
    if (copy)
      if (CError* e = copy->setStates(state, true)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (labelA && labelB) {
    const CString selection("Selection"), plain("ButtonAB");
    if (CError* e = labelA->setAttribute(CString("color"), stateA ? selection : plain, 1))
      return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = labelB->setAttribute(CString("color"), stateA ? plain : selection, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CButtonAB::onMouseRelease(CAttrMap& args) {
  if (CError* e = setABState(!stateA, true)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = CButton::onMouseRelease(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButtonAB::onUIParamUpdate(const CUIParamUpdate& update) {
  if (CError* e = CButton::onUIParamUpdate(update)) return ZEL_PASS_ERROR(e, getFullName());
  if (update.index != abSlot) return nullptr;
  CUIParam* param = update.param ? update.param : getRegisteredUIParam(abSlot);
  if (!param) return nullptr;
  const bool isA = roundSaturated<int32_t>(param->getValue(0, -1)[0]) == 0;
  if (CError* e = setABState(isA, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButtonAB::onPushedChanged(bool isPushed) {
  if (!labels || !labelA || !labelB) return nullptr;
  const CString border(isPushed ? "LT1 BR-1" : "");
  if (CError* e = labelA->setAttribute(CString("outer-border"), border, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = labelB->setAttribute(CString("outer-border"), border, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CButtonAB::onCopyButtonReady() {
  if (CError* e = setABState(stateA, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
