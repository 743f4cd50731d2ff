#pragma once
// A timer object of the tree that can rest: while it rests it sends no
// "tick" and keeps nothing due on the main loop for it, so that an owner
// with nothing to do wakes nobody; woken, it ticks again from one interval
// on. Owners that know when work arrives (a queue filled from another
// thread, a window with something to paint) rest their timer in between.
//
// [main thread] Everything.

namespace zel {

class CRestingTimer {
public:
  // Rests (no ticks) or wakes the timer; nothing when it is so already.
  virtual void setResting(bool resting) = 0;
  virtual bool isResting() const = 0;

protected:
  ~CRestingTimer() = default;
};

} // namespace zel
