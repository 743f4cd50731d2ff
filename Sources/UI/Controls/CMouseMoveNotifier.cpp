#include "UI/Controls/CMouseMoveNotifier.h"

namespace zel {

const char* const CMouseMoveNotifier::kEventNames[kEventCount] = {
    "mouse-cancel", "mouse-cancel-r", "mouse-enter",   "mouse-enter-top",     "mouse-exit",
    "mouse-exit-top", "mouse-move",   "mouse-press",   "mouse-press-r",       "mouse-release",
    "mouse-release-r", "mouse-top-exit", "mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release",
};

CObject* CMouseMoveNotifier::create() { return createObject<CMouseMoveNotifier>(); }

CError* CMouseMoveNotifier::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  parentForward = getAttrBool("is-send-to-parent") ? dynamic_cast<CView*>(getParent()) : nullptr;
  for (int32_t i = 0; i < kEventCount; ++i) {
    CString attribute(kEventNames[i]);
    attribute.append("-event");
    eventNames[i] = getAttributes().find(attribute) ? getAttributes().find(attribute)->value.getString() : CString();
  }
  target.init(this, CString(), g_emptyString, nullptr, CString("target-view"));
  return nullptr;
}

CError* CMouseMoveNotifier::forwardEvent(int32_t event, CAttrMap* args) {
  if (forwarding)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CMouseMoveNotifier_forwardEvent_Loop Event '%1' forwarded back to the notifier.",
                     CString(kEventNames[event]));
  forwarding = true;
  CError* error = nullptr;
  const CString own(kEventNames[event]);
  if (parentForward) error = args ? parentForward->runEvent(own, *args) : parentForward->runEvent(own);
  if (!error && !eventNames[event].isEmpty())
    if (CView* view = target.resolve())
      error = args ? view->runEvent(eventNames[event], *args) : view->runEvent(eventNames[event]);
  forwarding = false;
  if (error) return ZEL_PASS_ERROR(error, getFullName());
  return nullptr;
}

} // namespace zel
