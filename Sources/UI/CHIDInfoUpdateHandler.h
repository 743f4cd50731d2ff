#pragma once
// What follows the program's own pointer moves: the input-device state tells
// each registered handler after a warp, so that a dragging control takes the
// jump as its new reference point instead of as a step.
//
// [main thread] Everything.

namespace zel {

class CHIDInfoUpdateHandler {
public:
  virtual ~CHIDInfoUpdateHandler() = default;
  // The pointer was moved by the program; the input-device state already
  // holds the new position.
  virtual void onHIDInfoUpdate() = 0;
};

} // namespace zel
