#pragma once
// "ui:mouse-move-notifier": an invisible view that lends its mouse to other
// views. Each of its fifteen mouse events runs, under the name its
// attribute configures ("mouse-press-event" and so on; empty: not
// forwarded), on the view "target-view" names (looked up at every event),
// and with "is-send-to-parent" under its own name on the parent view too,
// the parent first. Events that pass arguments pass the same map on. The
// notifier runs none of its own commands and takes no "hover"; focus and
// key events keep the view's handling.
//
// A forward that comes back to a notifier still forwarding (a target or
// parent that forwards to it again) stops with an error naming it instead
// of recursing.
//
// The class table is CView's; "is-send-to-parent" and the names are read
// once, at init.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CTarget.h"
#include "UI/CView.h"

namespace zel {

class CMouseMoveNotifier : public CView {
public:
  // The fifteen events, in the alphabetical order of their attributes.
  enum Event : int32_t {
    kCancel,
    kCancelR,
    kEnter,
    kEnterTop,
    kExit,
    kExitTop,
    kMove,
    kPress,
    kPressR,
    kRelease,
    kReleaseR,
    kTopExit,
    kWheel,
    kXbuttonPress,
    kXbuttonRelease,
    kEventCount
  };
  // The view event of each entry; its attribute is the name + "-event".
  static const char* const kEventNames[kEventCount];

  CMouseMoveNotifier() = default;

  // The creator of "ui:mouse-move-notifier"; its class table is CView's.
  static CObject* create();

  // CView::init, the parent, the names and the target link.
  [[nodiscard]] CError* init() override;

  [[nodiscard]] CError* onMouseCancel() override { return forwardEvent(kCancel, nullptr); }
  [[nodiscard]] CError* onMouseCancelR() override { return forwardEvent(kCancelR, nullptr); }
  [[nodiscard]] CError* onMouseEnter() override { return forwardEvent(kEnter, nullptr); }
  [[nodiscard]] CError* onMouseEnterTop() override { return forwardEvent(kEnterTop, nullptr); }
  [[nodiscard]] CError* onMouseExit() override { return forwardEvent(kExit, nullptr); }
  [[nodiscard]] CError* onMouseExitTop() override { return forwardEvent(kExitTop, nullptr); }
  [[nodiscard]] CError* onMouseTopExit() override { return forwardEvent(kTopExit, nullptr); }
  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override { return forwardEvent(kMove, &args); }
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override { return forwardEvent(kPress, &args); }
  [[nodiscard]] CError* onMousePressR(CAttrMap& args) override { return forwardEvent(kPressR, &args); }
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override { return forwardEvent(kRelease, &args); }
  [[nodiscard]] CError* onMouseReleaseR(CAttrMap& args) override { return forwardEvent(kReleaseR, &args); }
  [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override { return forwardEvent(kWheel, &args); }
  [[nodiscard]] CError* onMouseXbuttonPress(CAttrMap& args) override { return forwardEvent(kXbuttonPress, &args); }
  [[nodiscard]] CError* onMouseXbuttonRelease(CAttrMap& args) override { return forwardEvent(kXbuttonRelease, &args); }

  // The event under its own name to the parent (when kept), then under the
  // configured name to the target (when found and named).
  [[nodiscard]] CError* forwardEvent(int32_t event, CAttrMap* args);

  // ---- fields
  CString eventNames[kEventCount];
  CView* parentForward = nullptr; // the parent view with "is-send-to-parent"
  CTarget<CView*> target;

protected:
  ~CMouseMoveNotifier() override = default;

private:
  bool forwarding = false;
};

} // namespace zel
