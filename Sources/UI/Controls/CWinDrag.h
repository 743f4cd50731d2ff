#pragma once
// "ui:window-drag": the root frame of a movable window. A press on its
// background starts a drag, every move sets the window's "x" and "y" to
// where the pointer has taken it (one window move per mouse move), and the
// release or a cancel ends it with "constrain-window", which brings a
// window left too far off its screen back. The window is the object the
// root view names in "window"; the root view's "is-window-draggable" says
// whether it moves at all (without it no move commands run either).
// Escape pressed in the window (a key that reaches the frame, or one a list
// of it passes on) runs the commands of "key-escape": the data binds
// "close-window" to it where a window closes that way.
//
// The pointer is the input-device state's, in screen points; a pointer the
// program moves during a drag shifts the press point with it, so a warp is
// no step of the window.
//
// [main thread] Everything.

#include "Core/CTarget.h"
#include "Platform/CRawInput.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/Controls/CFrame.h"

namespace zel {

class CHIDInfo;

class CWinDrag : public CFrame, public CHIDInfoUpdateHandler {
public:
  CWinDrag() = default;

  // The creator of "ui:window-drag"; its class table is CFrame's.
  static CObject* create();

  // CFrame::init, the window link and the draggable flag.
  [[nodiscard]] CError* init() override;
  // Commands of "mouse-press"; a draggable window starts its drag.
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
  // During a drag: commands of "mouse-move", then the window moves.
  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
  // Commands of "mouse-release"; the drag ends.
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
  // Commands of "mouse-cancel"; the drag ends as on a release.
  [[nodiscard]] CError* onMouseCancel() override;
  // Escape: the commands of "key-escape".
  [[nodiscard]] CError* onKeyPress(CAttrMap& args) override;
  // The program moved the pointer: the press point follows it.
  void onHIDInfoUpdate() override;

  // ---- fields
  CScreenPoint pressPoint; // screen points
  bool draggable = false;
  bool dragging = false;
  CTarget<CObject*> window;
  CScreenPoint windowOrigin; // the window's "actual-x"/"actual-y" at the press
  CScreenPoint lastPointer;  // the pointer at the last step

protected:
  ~CWinDrag() override;

private:
  CHIDInfo* hidInfo();
  // Ends a drag under way: the window is constrained to its screen.
  [[nodiscard]] CError* endDrag();
};

} // namespace zel
