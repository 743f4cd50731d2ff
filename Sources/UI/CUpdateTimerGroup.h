#pragma once
// "ui:update-timer-group": the update timers of one interval. The window
// shared data makes one as its child "group-timer" for the first timer of an
// interval (plain attribute "interval", milliseconds) and releases it when
// the last one leaves. Its child "system-timer", made from the template
// named by "timer-tag" with the interval in seconds, sends "tick", on which
// the group fires its members (a CTimerQueued raises the group's signal
// instead: the same pass, without a bridge or a dispatch by name): ascending order, equal orders in the order
// they joined. A timer that joins during a tick fires from the next one; a
// timer that leaves during a tick does not fire in it. A failing member does
// not starve the others: the rest fire, and the first error is returned. A
// group that loses its last member during its own tick goes after the tick.
// Resting members do not fire; while every member rests the system timer
// is stopped, and it starts again when one wakes (a join starts it one
// interval on, as a new group's does): its first tick in the
// main loop's next pass when the group's frame is due (an interval, less a
// quarter of slack, since its last tick in which a member fired and went
// on: one that rested in its own tick had nothing to do, or is woken as
// promptly as it is due), else at the frame's time. A value that wakes the
// poll thus polls and paints in the wake-up that brought it, and the frames
// keep their rate.
//
// Everything runs on the [main thread].

#include <cstdint>
#include <memory>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Platform/CMainLoop.h"

namespace zel {

class CTimerQueued;
class CUpdateTimer;

class CUpdateTimerGroup : public CObject {
public:
  CUpdateTimerGroup() = default;

  static CObject* create();
  // CObject's entries, then the event "system-timer-tick".
  static void registerHandlers(CClassTable& table);

  // Makes the system timer and listens to its "tick".
  [[nodiscard]] CError* init() override;
  [[nodiscard]] virtual CError* onSystemTimerTick();

  // Before the first member whose order is at most the timer's.
  void insertTimer(CUpdateTimer* timer);
  // From the members and from a running tick.
  void removeTimer(CUpdateTimer* timer);

  // Stops the system timer while every member rests, starts it when one
  // is awake: one interval on, or for a member woken from its rest
  // (woken), at once when the group's frame is due.
  void updateSystemTimer(bool woken = false);
  // The system timer was started for a tick in the main loop's next pass,
  // which has not run yet.
  bool isTickDueNow() const { return tickDueNow; }

  // The shared data let go of the group: released now, or at the end of a
  // running tick (a member's listener may end the group's last member).
  void releaseWhenIdle();
  bool isTicking() const { return ticking; }

  // Members in descending order, so they fire from the end.
  const CArray<CUpdateTimer*>& getMembers() const { return members; }
  int32_t getMemberCount() const { return members.count; }

  // A member's group link goes with the group; the system timer's pointer
  // with the child.
  void removeChild(CObject* child) override;

protected:
  ~CUpdateTimerGroup() override = default;
  void unlinkAll() override;

private:
  CTarget<CObject*> systemTimer;
  // The system timer child as made in init; null when it is not a
  // CTimerQueued or has gone.
  CTimerQueued* queuedTimer = nullptr;
  // What queuedTimer raises on its ticks.
  std::unique_ptr<CMainLoop::CSignal> tickSignal;
  CArray<CUpdateTimer*> members;
  // During a tick: the members still to fire in it, fired from the end.
  CArray<CUpdateTimer*>* firing = nullptr;
  // During a tick: the member firing, null once it has left.
  CUpdateTimer* current = nullptr;
  bool ticking = false;
  bool releaseAfterTick = false;
  bool tickDueNow = false;
  // The main loop's time of the last tick that made a frame; ticked is
  // false before the first.
  CMainLoop::TimePoint lastTick{};
  bool ticked = false;
};

} // namespace zel
