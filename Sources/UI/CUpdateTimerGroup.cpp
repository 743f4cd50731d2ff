#include "UI/CUpdateTimerGroup.h"

#include <chrono>
#include <cstring>

#include "Core/CTimerQueued.h"
#include "UI/CUpdateTimer.h"

namespace zel {

namespace {

void insertAt(CArray<CUpdateTimer*>& list, int32_t at, CUpdateTimer* timer) {
  list.add(timer);
  std::memmove(list.data + at + 1, list.data + at, sizeof(CUpdateTimer*) * size_t(list.count - 1 - at));
  list.data[at] = timer;
}

// Removes the first occurrence; false when absent.
bool removeFirst(CArray<CUpdateTimer*>& list, CUpdateTimer* timer) {
  for (int32_t i = 0; i < list.count; ++i)
    if (list[i] == timer) {
      std::memmove(list.data + i, list.data + i + 1, sizeof(CUpdateTimer*) * size_t(list.count - 1 - i));
      --list.count;
      return true;
    }
  return false;
}

} // namespace

CObject* CUpdateTimerGroup::create() { return createObject<CUpdateTimerGroup>(); }

void CUpdateTimerGroup::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "system-timer-tick", CUpdateTimerGroup, onSystemTimerTick);
}

CError* CUpdateTimerGroup::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  CAttrMap attributes;
  attributes.findOrInsert(CString("interval"))->value.setDouble(getAttrInt("interval") * 0.001);
  CObject* timer = nullptr;
  if (CError* e = createChild(&timer, getAttrString("timer-tag"), CString("system-timer"), true, nullptr, &attributes))
    return ZEL_PASS_ERROR(e, getFullName());
  queuedTimer = dynamic_cast<CTimerQueued*>(timer);
  systemTimer.init(this, CString(".system-timer"));
  if (!queuedTimer) {
    systemTimer.listen(CString("tick"), CString("system-timer-tick"));
    return nullptr;
  }
  // Every tick of every frame: no bridged event, no handler found by name.
  tickSignal = std::make_unique<CMainLoop::CSignal>([this] { dropError(onSystemTimerTick()); });
  queuedTimer->setTickSignal(tickSignal.get());
  return nullptr;
}

void CUpdateTimerGroup::insertTimer(CUpdateTimer* timer) {
  int32_t at = 0;
  while (at < members.count && members[at]->getOrder() > timer->getOrder()) ++at;
  insertAt(members, at, timer);
  timer->setGroup(this);
  updateSystemTimer();
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer) {
  if (removeFirst(members, timer) && timer->getGroup() == this) timer->setGroup(nullptr);
  if (firing && removeFirst(*firing, timer) && firing->count == 0) firing = nullptr;
  if (timer == current) current = nullptr;
  updateSystemTimer();
}

void CUpdateTimerGroup::updateSystemTimer(bool woken) {
  CTimerQueued* timer = queuedTimer;
  if (!timer) return;
  bool awake = false;
  for (CUpdateTimer* member : members) awake = awake || !member->isResting();
  // An empty group goes soon; its timer is left as it is.
  if (members.count == 0 || awake == timer->isInstalled()) return;
  if (awake) {
    // Due (an interval since the last tick, less the slack): at once.
    double firstDelay = woken ? 0.0 : timer->getInterval();
    if (woken && ticked) {
      const double interval = timer->getInterval();
      const double since = std::chrono::duration<double>(CMainLoop::get().now() - lastTick).count();
      if (since < interval * 0.75) firstDelay = interval - since;
    }
    if (CError* e = timer->initTimer(firstDelay)) {
      printError(e);
      delete e;
    }
    tickDueNow = firstDelay == 0.0 && timer->isInstalled();
  } else {
    timer->removeTimer();
    tickDueNow = false;
  }
}

CError* CUpdateTimerGroup::onSystemTimerTick() {
  tickDueNow = false;
  const CMainLoop::TimePoint now = CMainLoop::get().now();
  if (members.count == 0) return nullptr;
  CArray<CUpdateTimer*> list;
  list.setCapacity(uint32_t(members.count));
  for (CUpdateTimer* timer : members) list.add(timer);
  firing = &list;
  ticking = true;
  CError* first = nullptr;
  // A failing timer does not keep the ones after it from their tick.
  while (firing && list.count > 0) {
    CUpdateTimer* timer = list[--list.count];
    if (list.count == 0) firing = nullptr;
    if (timer->isResting()) continue;
    current = timer;
    if (CError* e = timer->fire()) {
      if (first)
        delete e;
      else
        first = e;
    }
    // A member that rested in its own tick found nothing to do, or will be
    // woken as promptly as it is due: only a member that goes on makes
    // this tick a frame that the next wake waits for.
    if (current && !current->isResting()) {
      lastTick = now;
      ticked = true;
    }
    current = nullptr;
  }
  firing = nullptr;
  ticking = false;
  if (first) first = ZEL_PASS_ERROR(first, getFullName());
  if (releaseAfterTick) release();
  return first;
}

void CUpdateTimerGroup::removeChild(CObject* child) {
  if (child == queuedTimer) {
    queuedTimer->setTickSignal(nullptr);
    queuedTimer = nullptr;
  }
  CObject::removeChild(child);
}

void CUpdateTimerGroup::unlinkAll() {
  for (CUpdateTimer* member : members)
    if (member->getGroup() == this) member->setGroup(nullptr);
  if (queuedTimer) queuedTimer->setTickSignal(nullptr);
  // A tick raised and not yet run finds the signal gone.
  tickSignal.reset();
  CObject::unlinkAll();
}

void CUpdateTimerGroup::releaseWhenIdle() {
  if (ticking)
    releaseAfterTick = true;
  else
    release();
}

} // namespace zel
