#include "UI/Controls/CDragGesture.h"

#include "UI/CView.h"

namespace zel {

// The steps a gesture leaves alone: the view's own handlers.
CError* CDragGesture::press(CAttrMap& args, bool right) {
  return right ? view.onMousePressR(args) : view.onMousePress(args);
}

CError* CDragGesture::move(CAttrMap& args) { return view.onMouseMove(args); }

CError* CDragGesture::release(CAttrMap& args, bool right) {
  return right ? view.onMouseReleaseR(args) : view.onMouseRelease(args);
}

CError* CDragGesture::end(bool right) {
  CAttrMap none;
  return release(none, right);
}

CError* CDragGesture::exit() { return view.onMouseExit(); }

CError* CDragGesture::wheel(CAttrMap& args) { return view.onMouseWheel(args); }

CError* CDragGesture::cancel(bool right) {
  if (dragging())
    if (CError* e = end(right)) return ZEL_PASS_ERROR(e, view.getFullName());
  if (CError* e = right ? view.onMouseCancelR() : view.onMouseCancel()) return ZEL_PASS_ERROR(e, view.getFullName());
  return nullptr;
}

} // namespace zel
