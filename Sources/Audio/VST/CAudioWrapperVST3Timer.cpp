#include "Audio/VST/CAudioWrapperVST3Timer.h"

namespace zel {

using namespace Steinberg;

namespace {

// The shortest interval: the task waits only for the host's loop.
constexpr Linux::TimerInterval kIntervalMs = 1;

} // namespace

void CAudioWrapperVST3Timer::setRunLoop(Linux::IRunLoop* runLoop) {
  if (runLoop == m_runLoop.get()) return;
  cancel();
  m_runLoop = runLoop;
  m_refused = false;
}

bool CAudioWrapperVST3Timer::schedule() {
  if (m_pending) return true;
  if (!canSchedule()) return false;
  // Pending before the call: a host may tick the timer from inside it.
  m_pending = true;
  if (m_runLoop->registerTimer(this, kIntervalMs) == kResultOk) return true;
  m_pending = false;
  m_refused = true;
  return false;
}

void CAudioWrapperVST3Timer::cancel() {
  if (!m_pending) return;
  m_pending = false;
  if (m_runLoop) m_runLoop->unregisterTimer(this);
}

void CAudioWrapperVST3Timer::detach() {
  cancel();
  m_task = nullptr;
  m_runLoop = nullptr;
}

void PLUGIN_API CAudioWrapperVST3Timer::onTimer() {
  // The host may drop its reference when the timer is unregistered.
  IPtr<CAudioWrapperVST3Timer> self(this);
  if (!m_pending) return;
  cancel();
  if (m_task) m_task();
}

} // namespace zel
