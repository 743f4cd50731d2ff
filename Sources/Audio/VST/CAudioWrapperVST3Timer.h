#pragma once
// A one-shot timer on the host's run loop (Linux::IRunLoop), which a host
// offers through its context or an editor's frame: schedule() registers the
// timer unless it is pending, and its first tick unregisters it and runs
// the task, on the host's main thread and outside any host call into the
// plug-in. Reference counted: the host may hold it while it is registered.
//
// [main thread] Everything.

#include <functional>

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace zel {

class CAudioWrapperVST3Timer : public Steinberg::FObject, public Steinberg::Linux::ITimerHandler {
public:
  explicit CAudioWrapperVST3Timer(std::function<void()> task) : m_task(std::move(task)) {}

  // The run loop to use from now on, or null; a timer pending on the old
  // one is unregistered.
  void setRunLoop(Steinberg::Linux::IRunLoop* runLoop);
  // A run loop is set and has not refused the timer.
  bool canSchedule() const { return m_runLoop && !m_refused; }
  // Registers the timer unless it is pending; false without a run loop or
  // when the host refuses it (then canSchedule() is false until the next
  // run loop is set).
  bool schedule();
  // Unregisters a pending timer; the task will not run.
  void cancel();
  // The owner goes away: the task is dropped and the timer cancelled.
  void detach();

  void PLUGIN_API onTimer() override;

  OBJ_METHODS(CAudioWrapperVST3Timer, Steinberg::FObject)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Linux::ITimerHandler)
  END_DEFINE_INTERFACES(Steinberg::FObject)
  REFCOUNT_METHODS(Steinberg::FObject)

private:
  std::function<void()> m_task;
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> m_runLoop;
  bool m_pending = false;
  bool m_refused = false;
};

} // namespace zel
