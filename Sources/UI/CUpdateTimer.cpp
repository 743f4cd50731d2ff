#include "UI/CUpdateTimer.h"

#include <cmath>

#include "Core/CConsole.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

// Milliseconds rounded half away from zero, kept inside the timers' range
// before the conversion so that no value overflows.
int32_t toMilliseconds(double ms) {
  if (!(ms >= CUpdateTimer::kMinInterval)) return CUpdateTimer::kMinInterval; // NaN too
  if (ms >= CUpdateTimer::kMaxInterval) return CUpdateTimer::kMaxInterval;
  return int32_t(std::round(ms));
}

} // namespace

CObject* CUpdateTimer::create() { return createObject<CUpdateTimer>(); }

void CUpdateTimer::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "fps", CUpdateTimer, attrFps);
  ZEL_ATTR_HANDLER(table, "interval", CUpdateTimer, attrInterval);
}

CError* CUpdateTimer::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  bindSharedData();
  order = getAttrInt("order-asc");
  return nullptr;
}

void CUpdateTimer::bindSharedData() {
  // A creation's attribute map sets the interval before init.
  if (sharedDataBound) return;
  sharedData.init(this, CString("ui.window-shared-data"));
  sharedDataBound = true;
}

double CUpdateTimer::frameRate(CAttrValue& value, CObject* reader) {
  const double fps = value.getDouble();
  if (fps >= 1.0 && fps <= 240.0) return fps; // not NaN
  consoleWriteFormat(reader->getFullName(), "Frame rate '%s' is outside 1 to 240 frames a second; 40 is used.",
                     value.getString().narrowCopy().getText());
  return kDefaultFrameRate;
}

CError* CUpdateTimer::readFpsAsFrameRate() {
  fpsIsFrameRate = true;
  auto* held = getAttributes().find(CString("fps"));
  if (!held) return nullptr;
  if (CError* e = attrFps(held->value)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUpdateTimer::attrFps(CAttrValue& value) {
  double fps = fpsIsFrameRate ? frameRate(value, this) : value.getDouble();
  if (!(fps >= 0.001)) fps = 0.001; // NaN too
  if (fps > 1000.0) fps = 1000.0;
  if (CError* e = setInterval(toMilliseconds(1000.0 / fps))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUpdateTimer::attrInterval(CAttrValue& value) {
  // Seconds beyond the range of "fps" would overflow the milliseconds.
  if (CError* e = setInterval(toMilliseconds(value.getDouble() * 1000.0))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUpdateTimer::setInterval(int32_t ms) {
  if (ms < 2) ms = kMinInterval;
  if (ms > kMaxInterval) ms = kMaxInterval;
  if (ms == interval) return nullptr;
  bindSharedData();
  CWindowSharedData* shared = sharedData.get();
  if (shared) shared->removeUpdateTimer(this);
  interval = ms;
  if (!shared) return nullptr;
  if (CError* e = shared->addUpdateTimer(this)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CUpdateTimer::setResting(bool rest) {
  if (rest == resting) return;
  resting = rest;
  wokeDue = false;
  if (group) {
    group->updateSystemTimer(!rest);
    wokeDue = !rest && group->isTickDueNow();
  }
}

CError* CUpdateTimer::fire() {
  if (CError* e = sendEvent(CString("tick"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CUpdateTimer::unlinkAll() {
  if (interval >= 0)
    if (CWindowSharedData* shared = sharedData.resolve()) shared->removeUpdateTimer(this);
  CObject::unlinkAll();
}

} // namespace zel
