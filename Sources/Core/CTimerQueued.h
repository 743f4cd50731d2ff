#pragma once
// An object of the tree ("core:timer") that sends "tick" at a fixed rate from
// a timer on the main loop. Objects that need periodic work on the main
// thread listen to a timer object's "tick" instead of owning a timer. "tick"
// is sent bridge-only: every listener is reached through its own thread's
// event bridge, never from inside the timer callback. An owner that takes the
// ticks itself may give a signal instead (setTickSignal): it is raised in
// place of the event, and runs in the loop's next pass without a bridge or
// a dispatch by name.
//
// Attributes: "fps" (ticks per second, at most 1,000; below 0.001 one tick
// every 1,000 seconds), "interval" (seconds between ticks, at least 0.001)
// and "is-high-precision" (accepted, no effect). Setting the same rate again
// keeps the running timer and its phase; a new rate restarts the phase. A
// timer object without either attribute never ticks.
//
// Everything here runs on the [main thread]: the attributes are applied and
// the timer is installed, fires and is removed there.

#include <cstdint>

#include "Core/CClassTable.h"
#include "Core/CObject.h"
#include "Platform/CMainLoop.h"

namespace zel {

class CTimerQueued : public CObject {
public:
  CTimerQueued() = default;

  // The creator of "core:timer".
  static CObject* create();
  // The plain class's entries, then "fps", "interval" and "is-high-precision".
  static void registerHandlers(CClassTable& table);

  // Attribute setters: the interval from a rate or in seconds, bounded as
  // above. An "fps" that is not a number counts as 0; an "interval" that is
  // not a number (or empty) is refused and changes nothing.
  [[nodiscard]] virtual CError* setFps(CAttrValue& value);
  [[nodiscard]] virtual CError* setInterval(CAttrValue& value);
  [[nodiscard]] virtual CError* setIsHighPrecision(CAttrValue& value);

  // (Re)installs the timer for the current interval on the process-wide main
  // loop: first tick one interval from now. No timer for an interval of 0.
  [[nodiscard]] CError* initTimer() { return initTimer(interval); }
  // The same with the first tick firstDelay seconds from now (0: in the
  // main loop's next pass).
  [[nodiscard]] CError* initTimer(double firstDelay);
  // Removes an installed timer; nothing else changes.
  void removeTimer();

  // Raised on each tick in place of "tick"; null: "tick" again. The owner
  // keeps the signal alive while it is set.
  void setTickSignal(CMainLoop::CSignal* signal) { tickSignal = signal; }

  // Seconds between ticks; 0 until a rate is set.
  double getInterval() const { return interval; }
  bool isInstalled() const { return installed != 0; }

protected:
  ~CTimerQueued() override = default;
  // Stops the ticks first, so that a released timer sends nothing more.
  void unlinkAll() override;

private:
  // Takes the new interval unless it equals the current one within rounding.
  [[nodiscard]] CError* changeInterval(double seconds);
  // Sends "tick"; an error of the delivery is printed and the timer goes on.
  void onTimer();

  double interval = 0.0;
  uint8_t installed = 0;
  // The loop the timer is installed on, and its id there.
  CMainLoop* loop = nullptr;
  CMainLoop::TimerId timer = 0;
  CMainLoop::CSignal* tickSignal = nullptr;
};

} // namespace zel
