#pragma once
// "ui:update-timer": a timer of the editor that sends "tick" at a rate given
// as "fps" (frames a second, 0.001 to 1,000) or "interval" (seconds), both
// kept as whole milliseconds from 1 to 1,000,000. All update timers of one
// editor with the same interval share one CUpdateTimerGroup, which the
// window shared data ("ui.window-shared-data") keeps and which fires its
// members in ascending "order-asc" (read at init), equal orders in the
// order they joined. A timer joins a group when its interval is first set,
// moves when it changes and leaves when it is unlinked.
//
// A timer may rest: it keeps its place in its group but does not fire, and
// a group whose members all rest stops its system timer, so that an idle
// editor wakes nothing. It fires again from the group's next tick once it
// is woken, which is in the main loop's next pass when the group's frame is
// due (see CUpdateTimerGroup).
//
// Everything runs on the [main thread].

#include <cstdint>

#include "Core/CObject.h"
#include "Core/CRestingTimer.h"
#include "Core/CTarget.h"

namespace zel {

class CUpdateTimerGroup;
class CWindowSharedData;

class CUpdateTimer : public CObject, public CRestingTimer {
public:
  // Below kMinInterval means kMinInterval; the fastest and slowest interval.
  static constexpr int32_t kMinInterval = 1;
  static constexpr int32_t kMaxInterval = 1000000;

  CUpdateTimer() = default;

  static CObject* create();
  // CObject's entries, then "fps" and "interval".
  static void registerHandlers(CClassTable& table);

  // Binds the shared data and reads "order-asc".
  [[nodiscard]] CError* init() override;
  [[nodiscard]] virtual CError* attrFps(CAttrValue& value);
  [[nodiscard]] virtual CError* attrInterval(CAttrValue& value);

  // The editor's frame rate as a stored setting gives it: 1 to 240 frames
  // a second; anything else (0, text, a wild number) reads as
  // kDefaultFrameRate, and a console line under reader's name says so.
  static constexpr double kDefaultFrameRate = 40.0;
  static double frameRate(CAttrValue& value, CObject* reader);
  // From now on "fps" is a frame rate (frameRate): a window's render and
  // position timers. The value held now is read again.
  [[nodiscard]] CError* readFpsAsFrameRate();

  // Moves the timer to the group of ms (clamped to kMinInterval ..
  // kMaxInterval); nothing when it is there already.
  [[nodiscard]] CError* setInterval(int32_t ms);
  // Sends "tick" to the listeners; the first listener error is returned.
  [[nodiscard]] CError* fire();
  void setResting(bool resting) override;
  bool isResting() const override { return resting; }
  bool wokeWhenDue() const override { return wokeDue; }

  // -1 until an interval was set.
  int32_t getInterval() const { return interval; }
  int32_t getOrder() const { return order; }
  // The group the timer is a member of, set and cleared by the group: a
  // wake reaches it without looking the shared data up by name.
  CUpdateTimerGroup* getGroup() const { return group; }
  void setGroup(CUpdateTimerGroup* memberOf) { group = memberOf; }

protected:
  ~CUpdateTimer() override = default;
  // Leaves the group first.
  void unlinkAll() override;

private:
  void bindSharedData();

  CTarget<CWindowSharedData*> sharedData;
  CUpdateTimerGroup* group = nullptr;
  bool sharedDataBound = false;
  int32_t interval = -1;
  int32_t order = 0;
  bool resting = false;
  bool wokeDue = false;
  bool fpsIsFrameRate = false;
};

} // namespace zel
