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
  // The last wake found the timer due: it ticked in the main loop's next
  // pass instead of one interval on. An owner whose work arrives slower
  // than the ticks rests again after such a tick, since the next arrival
  // wakes it as promptly; one woken early keeps ticking while work comes.
  virtual bool wokeWhenDue() const { return false; }

protected:
  ~CRestingTimer() = default;
};

} // namespace zel
