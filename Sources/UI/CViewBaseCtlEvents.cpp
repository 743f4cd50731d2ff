#include "UI/CViewBaseCtlEvents.h"

namespace zel {

void CViewBaseCtlEvents::registerHandlers(CClassTable& table) {
  CViewBaseState::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "is-click-through", CViewBaseCtlEvents, attrIsClickThrough);
  ZEL_EVENT_HANDLER(table, "blur", CViewBaseCtlEvents, onBlur);
  ZEL_EVENT_HANDLER_ARGS(table, "focus", CViewBaseCtlEvents, onFocus);
  ZEL_EVENT_HANDLER_ARGS(table, "key-press", CViewBaseCtlEvents, onKeyPress);
  ZEL_EVENT_HANDLER_ARGS(table, "key-release", CViewBaseCtlEvents, onKeyRelease);
  ZEL_EVENT_HANDLER(table, "mouse-cancel", CViewBaseCtlEvents, onMouseCancel);
  ZEL_EVENT_HANDLER(table, "mouse-cancel-r", CViewBaseCtlEvents, onMouseCancelR);
  ZEL_EVENT_HANDLER(table, "mouse-enter", CViewBaseCtlEvents, onMouseEnter);
  ZEL_EVENT_HANDLER(table, "mouse-enter-top", CViewBaseCtlEvents, onMouseEnterTop);
  ZEL_EVENT_HANDLER(table, "mouse-exit", CViewBaseCtlEvents, onMouseExit);
  ZEL_EVENT_HANDLER(table, "mouse-exit-top", CViewBaseCtlEvents, onMouseExitTop);
  ZEL_EVENT_HANDLER(table, "mouse-top-exit", CViewBaseCtlEvents, onMouseTopExit);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-move", CViewBaseCtlEvents, onMouseMove);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-press", CViewBaseCtlEvents, onMousePress);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-press-r", CViewBaseCtlEvents, onMousePressR);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-release", CViewBaseCtlEvents, onMouseRelease);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-release-r", CViewBaseCtlEvents, onMouseReleaseR);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-wheel", CViewBaseCtlEvents, onMouseWheel);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-xbutton-press", CViewBaseCtlEvents, onMouseXbuttonPress);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-xbutton-release", CViewBaseCtlEvents, onMouseXbuttonRelease);
}

CError* CViewBaseCtlEvents::init() {
  if (CError* e = CViewBaseState::init()) return ZEL_PASS_ERROR(e, getFullName());
  clickThrough = getAttrBool("is-click-through");
  focusable = getAttrBool("is-focusable");
  intercepting = getAttrBool("is-intercepting");
  interceptAllowsChildren = getAttrBool("is-intercepting-allow-childs");
  interceptHoverOther = getAttrBool("is-intercepting-hover-other");
  return nullptr;
}

CError* CViewBaseCtlEvents::loseFocus() {
  if (!rootView) return nullptr;
  CObject* window = findObject(rootView->getAttrString("window"));
  if (!window) return nullptr;
  if (CError* e = window->runEvent(CString("focus-lost"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseCtlEvents::runBound(const char* eventName, CAttrMap* args) {
  if (CError* e = runCommand(CString(eventName), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value) {
  clickThrough = value.getBool();
  return nullptr;
}

CError* CViewBaseCtlEvents::onBlur() { return nullptr; }
CError* CViewBaseCtlEvents::onFocus(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onKeyPress(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onKeyRelease(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseCancel() { return runBound("mouse-cancel", nullptr); }
CError* CViewBaseCtlEvents::onMouseCancelR() { return runBound("mouse-cancel-r", nullptr); }

CError* CViewBaseCtlEvents::onMouseEnter() {
  if (CError* e = runBound("mouse-enter", nullptr)) return e;
  if (CError* e = setStates(CString("hover"), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseCtlEvents::onMouseEnterTop() { return nullptr; }

CError* CViewBaseCtlEvents::onMouseExit() {
  if (CError* e = runBound("mouse-exit", nullptr)) return e;
  if (CError* e = unsetStates(CString("hover"), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBaseCtlEvents::onMouseExitTop() { return nullptr; }
CError* CViewBaseCtlEvents::onMouseTopExit() { return nullptr; }
CError* CViewBaseCtlEvents::onMouseMove(CAttrMap& args) { return runBound("mouse-move", &args); }
CError* CViewBaseCtlEvents::onMousePress(CAttrMap& args) { return runBound("mouse-press", &args); }
CError* CViewBaseCtlEvents::onMousePressR(CAttrMap& args) { return runBound("mouse-press-r", &args); }
CError* CViewBaseCtlEvents::onMouseRelease(CAttrMap& args) { return runBound("mouse-release", &args); }
CError* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& args) { return runBound("mouse-release-r", &args); }
CError* CViewBaseCtlEvents::onMouseWheel(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseXbuttonPress(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseXbuttonRelease(CAttrMap&) { return nullptr; }

} // namespace zel
