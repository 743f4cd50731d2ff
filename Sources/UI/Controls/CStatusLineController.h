#pragma once
// "ui:status-line-controller": the frame of a status line that gets out of
// the pointer's way: each time the pointer enters it, it moves to the other
// edge of its parent ("placement" "bottom" becomes "top", anything else
// "bottom").
//
// [main thread] Everything.

#include "UI/Controls/CFrame.h"

namespace zel {

class CStatusLineController : public CFrame {
public:
  CStatusLineController() = default;

  // The creator of "ui:status-line-controller"; its class table is CFrame's.
  static CObject* create();

  // The view's enter (commands, "hover"), then the jump.
  [[nodiscard]] CError* onMouseEnter() override;

protected:
  ~CStatusLineController() override = default;
};

} // namespace zel
