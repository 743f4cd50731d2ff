#pragma once
// The mouse front of a control that follows a drag, held by the control.
// The control's class table sends it the pointer events (registerHandlers),
// and it keeps what every dragging control does the same way: a press of
// either button may begin a drag, the moves follow it, a release of either
// button ends it, and a release away from every view, which the window
// delivers as a cancel of the press, ends a running drag all the same, so
// that no drag, hidden cursor or open host gesture outlives the button.
// Leaving the view and the wheel pass through.
//
// A control derives its own gesture (in its source file) and gives only
// what differs: whether a drag runs, what a press begins, what a move
// follows, what a release ends. Every step it leaves alone does what the
// view does without the gesture.
//
// [main thread] Everything, inside the window's event dispatch.

#include "Core/CClassTable.h"
#include "Core/CError.h"
#include "UI/CView.h"

namespace zel {

class CDragGesture {
public:
  explicit CDragGesture(CView& view) : view(view) {}
  virtual ~CDragGesture() = default;
  CDragGesture(const CDragGesture&) = delete;
  CDragGesture& operator=(const CDragGesture&) = delete;

  // After the view's table: the pointer events of Control's table go to its
  // member dragGesture.
  template <class Control>
  static void registerHandlers(CClassTable& table);

  // The events, as the class table delivers them.
  [[nodiscard]] CError* onPress(CAttrMap& args) { return press(args, false); }
  [[nodiscard]] CError* onPressR(CAttrMap& args) { return press(args, true); }
  [[nodiscard]] CError* onMove(CAttrMap& args) { return move(args); }
  [[nodiscard]] CError* onRelease(CAttrMap& args) { return release(args, false); }
  [[nodiscard]] CError* onReleaseR(CAttrMap& args) { return release(args, true); }
  [[nodiscard]] CError* onCancel() { return cancel(false); }
  [[nodiscard]] CError* onCancelR() { return cancel(true); }
  [[nodiscard]] CError* onExit() { return exit(); }
  [[nodiscard]] CError* onWheel(CAttrMap& args) { return wheel(args); }

protected:
  // A drag runs: a cancel ends it.
  virtual bool dragging() const = 0;
  [[nodiscard]] virtual CError* press(CAttrMap& args, bool right);
  [[nodiscard]] virtual CError* move(CAttrMap& args);
  [[nodiscard]] virtual CError* release(CAttrMap& args, bool right);
  // Ends a running drag whose release arrived as a cancel: the release
  // without its position.
  [[nodiscard]] virtual CError* end(bool right);
  [[nodiscard]] virtual CError* exit();
  [[nodiscard]] virtual CError* wheel(CAttrMap& args);

  CView& view;

private:
  // The drag's end, then the view's own cancel.
  [[nodiscard]] CError* cancel(bool right);
};

template <class Control>
void CDragGesture::registerHandlers(CClassTable& table) {
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-press", Control, dragGesture->onPress);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-press-r", Control, dragGesture->onPressR);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-move", Control, dragGesture->onMove);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-release", Control, dragGesture->onRelease);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-release-r", Control, dragGesture->onReleaseR);
  ZEL_EVENT_HANDLER(table, "mouse-cancel", Control, dragGesture->onCancel);
  ZEL_EVENT_HANDLER(table, "mouse-cancel-r", Control, dragGesture->onCancelR);
  ZEL_EVENT_HANDLER(table, "mouse-exit", Control, dragGesture->onExit);
  ZEL_EVENT_HANDLER_ARGS(table, "mouse-wheel", Control, dragGesture->onWheel);
}

} // namespace zel
