#include "Core/CTimerQueued.h"

#include <chrono>
#include <cmath>

namespace zel {

namespace {

// The main loop reports no status when it refuses a timer (it does so only
// once it is shut down); this stands for its refusal in the error text.
constexpr int16_t kTimerRefused = -1;

} // namespace

CObject* CTimerQueued::create() { return createObject<CTimerQueued>(); }

void CTimerQueued::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "fps", CTimerQueued, setFps);
  ZEL_ATTR_HANDLER(table, "interval", CTimerQueued, setInterval);
  ZEL_ATTR_HANDLER(table, "is-high-precision", CTimerQueued, setIsHighPrecision);
}

CError* CTimerQueued::setFps(CAttrValue& value) {
  const double fps = value.getDouble(); // not a number: 0
  return changeInterval(fps >= 0.001 ? 1.0 / std::fmin(fps, 1000.0) : 1000.0);
}

CError* CTimerQueued::setInterval(CAttrValue& value) {
  bool ok = false;
  const double seconds = value.getDouble(&ok);
  // Read as 0 it would become the fastest timer there is. The empty value
  // reads as 0 too, but holds no number either.
  if (!ok || value.type == CAttrValue::kEmpty)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CTimerQueued_setInterval_NotNumber Timer interval '%1' is not a number.",
                     value.getString());
  return changeInterval(std::fmax(seconds, 0.001));
}

CError* CTimerQueued::setIsHighPrecision(CAttrValue&) { return nullptr; }

CError* CTimerQueued::changeInterval(double seconds) {
  if (std::fabs(seconds - interval) <= (std::fabs(interval) + std::fabs(seconds)) * 2.2204461e-16) return nullptr;
  interval = seconds;
  if (CError* e = initTimer()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTimerQueued::initTimer(double firstDelay) {
  removeTimer();
  if (interval <= 0.0) return nullptr;
  const auto period = std::chrono::duration_cast<CMainLoop::Duration>(std::chrono::duration<double>(interval));
  const auto first = std::chrono::duration_cast<CMainLoop::Duration>(
      std::chrono::duration<double>(firstDelay > 0.0 ? std::fmin(firstDelay, interval) : 0.0));
  CMainLoop& mainLoop = CMainLoop::get();
  timer = mainLoop.addTimer(first, period, [this] { onTimer(); });
  if (timer == 0)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CTimerQueued_initTimer_createTimer Timer creation error %1.",
                     CString::fromInt16(kTimerRefused, 0, 10));
  loop = &mainLoop;
  installed = 1;
  return nullptr;
}

void CTimerQueued::removeTimer() {
  if (!installed) return;
  loop->removeTimer(timer);
  installed = 0;
  timer = 0;
  loop = nullptr;
}

void CTimerQueued::unlinkAll() {
  removeTimer();
  CObject::unlinkAll();
}

void CTimerQueued::onTimer() {
  if (tickSignal) {
    tickSignal->raise();
    return;
  }
  // Bridge-only: listeners run from their bridges, never inside this callback.
  if (CError* error = sendEvent(CString("tick"), 1)) {
    printError(error);
    delete error;
  }
}

} // namespace zel
