#include "UI/CIntervalTimer.h"

#include <chrono>

#include "Core/CConsole.h"
#include "Platform/CMainLoop.h"
#include "UI/CView.h"

namespace zel {

namespace {

uint64_t nowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(CMainLoop::get().now().time_since_epoch()).count());
}

} // namespace

CIntervalTimer::CIntervalTimer() : lastTick(nowNs()) {}

CObject* CIntervalTimer::create() { return createObject<CIntervalTimer>(); }

void CIntervalTimer::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "interval", CIntervalTimer, attrInterval);
  ZEL_EVENT_HANDLER(table, "update-timer", CIntervalTimer, onUpdateTimer);
}

CError* CIntervalTimer::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  CView* view = nullptr;
  for (CObject* o = getParent(); o && !view; o = o->getParent()) view = dynamic_cast<CView*>(o);
  if (!view) return nullptr;
  if (CObject* window = view->getWindowObject()) {
    listenObject(window->getFullName(), CString("render"), CString("update-timer"));
    return nullptr;
  }
  consoleWriteFormat(getFullName(), "No parent CView for the interval timer!");
  return nullptr;
}

CError* CIntervalTimer::attrInterval(CAttrValue& value) {
  interval = value.getDouble();
  return nullptr;
}

CError* CIntervalTimer::onUpdateTimer() {
  const uint64_t now = nowNs();
  if (double(now - lastTick) * 1e-9 < interval) return nullptr;
  lastTick = now;
  if (CError* e = sendEvent(CString("tick"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
