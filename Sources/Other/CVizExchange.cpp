#include "Other/CVizExchange.h"

#include <chrono>
#include <cmath>

#include "Audio/CAudioVizSlotManager.h"
#include "Audio/StreamFields.h"
#include "Other/CAudioInterfaceClient.h"
#include "Platform/CMainLoop.h"

namespace zel {

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;

bool passes(const CVizSubscription& s, const CAudioVizData& r) {
  if (int32_t(s.slot) != r.slot) return false;
  // Export slots carry one group each: the group filter does not apply.
  if (s.groupFilter != kAll && s.groupFilter != r.group && r.slot < 0) return false;
  return s.itemFilter == kAll || s.itemFilter == r.item || r.item == kAll;
}

} // namespace

CObject* CVizExchange::create() { return createObject<CVizExchange>(); }

void CVizExchange::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "fps", CVizExchange, attrFps);
  ZEL_EVENT_HANDLER(table, "on-timer", CVizExchange, onOnTimer);
}

uint64_t CVizExchange::nowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(CMainLoop::get().now().time_since_epoch()).count());
}

CVizExchange::~CVizExchange() { freeDeferred(); }

CError* CVizExchange::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  const double f = std::max(1.0, getAttrDouble("fps"));
  fps = rate = f;
  period1 = period2 = 1.0 / f;
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  active = 1;
  // Without a client the exchange stays inert: nothing is asked for.
  if (CAudioInterfaceClient* c = client.resolve()) {
    c->setVizProcessor(this);
    c->sendRequestExportSlotNames();
  }
  return nullptr;
}

CError* CVizExchange::attrFps(CAttrValue& value) {
  fps = std::max(1.0, value.getDouble());
  double timeout = getAttrDouble("inactive-timeout");
  if (timeout < 0.01) timeout = 0.5;
  inactiveTicks = int64_t(std::ceil(timeout * fps));
  if (timer) {
    if (CError* e = timer->setAttrDouble(CString("fps"), fps, 1)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CAttrMap attributes;
  attributes.findOrInsert("fps")->value.setDouble(fps);
  attributes.findOrInsert("order-asc")->value.setInt(-1000);
  CObject* created = nullptr;
  CError* e = createChild(&created, getAttrString("timer-tag"), CString("timer"), false, nullptr, &attributes);
  // A timer that failed its initialisation stays a child: a later rate
  // reaches it instead of making a second one.
  timer = created;
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  lastTick = nowNs();
  listenObject(timer->getFullName(), CString("tick"), CString("on-timer"));
  return nullptr;
}

CError* CVizExchange::onOnTimer() {
  if (active) {
    CArray<CVizExchangeReceiver*> idle;
    for (auto* name = subscriptions.first(); name; name = subscriptions.next(name)) {
      for (auto* sub = name->value.first(); sub; sub = name->value.next(sub)) {
        CVizSubscription& s = sub->value;
        if (int64_t(s.idleTicks) != inactiveTicks) {
          ++s.idleTicks;
        } else if (!s.idle) {
          s.idle = 1;
          idle.add(sub->key);
        }
      }
    }
    for (CVizExchangeReceiver* r : idle) r->onVizIdle();
  }
  const uint64_t now = nowNs();
  const double dt = double(now - lastTick) * 1e-9;
  lastTick = now;
  const double t = std::tanh(rate / 60.0);
  const double k = 0.35 - 0.3 * t * t;
  period1 += (dt - period1) * k;
  period2 += (period1 - period2) * k;
  const double m = std::clamp(1.0 / (period2 + 1e-15), 1.0, 144.0);
  const double d = m - rate;
  rate += d * k * (0.02 + 0.98 * std::tanh(std::fabs(d) * 0.125));
  double r = std::round(rate);
  if (r < 2.0) r = 1.0;
  if (CAudioInterfaceClient* c = client.resolve()) c->sendRequestVizData(r);
  return nullptr;
}

void CVizExchange::onStartViz() { active = 1; }
void CVizExchange::onStopViz() { active = 0; }

void CVizExchange::onClearClient() {
  freeDeferred();
  CArray<CVizExchangeReceiver*> all;
  for (auto* name = subscriptions.first(); name; name = subscriptions.next(name))
    for (auto* sub = name->value.first(); sub; sub = name->value.next(sub)) {
      sub->value.idle = 1;
      all.add(sub->key);
    }
  for (CVizExchangeReceiver* r : all) r->onVizIdle();
}

void CVizExchange::deliver(const CString& source, const CAudioVizData& record) {
  auto* name = subscriptions.find(source);
  if (!name) return;
  CArray<CVizExchangeReceiver*> targets;
  for (auto* sub = name->value.first(); sub; sub = name->value.next(sub)) {
    if (!passes(sub->value, record)) continue;
    sub->value.idleTicks = 0;
    sub->value.idle = 0;
    targets.add(sub->key);
  }
  for (CVizExchangeReceiver* r : targets) r->onVizRecord(source, record);
}

void CVizExchange::defer(const CString& source, CAudioVizData* record) {
  // At most kMaxDeferredPerSource of one source: the earliest goes first.
  int32_t held = 0;
  CTreeMap<double, CArray<CDeferred>>::CNode* earliest = nullptr;
  int32_t earliestAt = -1;
  for (auto* node = deferred.first(); node; node = deferred.next(node))
    for (int32_t i = 0; i < node->value.count; ++i) {
      if (node->value[i].source->compare(source) != 0) continue;
      if (!earliest) {
        earliest = node;
        earliestAt = i;
      }
      ++held;
    }
  if (held >= kMaxDeferredPerSource && earliest) {
    CArray<CDeferred>& a = earliest->value;
    delete a[earliestAt].source;
    delete a[earliestAt].record;
    for (int32_t i = earliestAt + 1; i < a.count; ++i) a[i - 1] = a[i];
    --a.count;
    if (a.count == 0) deferred.erase(earliest);
  }
  deferred.findOrInsert(record->time)->value.add({new CString(source), record});
}

CError* CVizExchange::onVizData(CInputStream& in) {
  double now = 0.0;
  if (CError* e = readF64s(in, &now, 1)) return ZEL_PASS_ERROR(e, getFullName());
  while (auto* node = deferred.first()) {
    if (!(node->key <= now)) break;
    // Taken out first: a receiver may clear the exchange meanwhile.
    CArray<CDeferred> due;
    for (const CDeferred& d : node->value) due.add(d);
    node->value.count = 0;
    deferred.erase(node);
    for (const CDeferred& d : due) {
      deliver(*d.source, *d.record);
      delete d.source;
      delete d.record;
    }
  }
  for (;;) {
    uint32_t n = 0;
    if (CError* e = readU32(in, n)) return ZEL_PASS_ERROR(e, getFullName());
    if (n == 0) return nullptr;
    CString name;
    if (CError* e = in.readString(name)) return ZEL_PASS_ERROR(e, getFullName());
    for (uint32_t i = 0; i < n; ++i) {
      CAudioVizData* record = nullptr;
      if (CError* e = CAudioVizData::readVizData(in, record)) return ZEL_PASS_ERROR(e, getFullName());
      if (!record) continue;
      // A time that is not a finite number is due at once.
      if (std::isfinite(record->time) && record->time > now) {
        defer(name, record);
      } else {
        deliver(name, *record);
        delete record;
      }
    }
  }
}

CError* CVizExchange::onExportSlotNames(CInputStream& in) {
  CTreeMap<int32_t, CString> read;
  if (CError* e = CAudioVizSlotManager::readExportSlotNames(in, read)) return ZEL_PASS_ERROR(e, getFullName());
  slotNames.cloneFrom(read);
  if (CError* e = sendEvent(CString("export-slot-names-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CVizExchange::addReceiver(CVizExchangeReceiver* receiver, const CString& source, uint32_t slot,
                               uint32_t groupFilter, uint32_t itemFilter) {
  CSubscriptions& subs = subscriptions.findOrInsert(source)->value;
  if (subs.find(receiver)) return;
  CAudioInterfaceClient* c = client.resolve();
  CVizSubscription& s = subs.findOrInsert(receiver)->value;
  s.listenerId = c ? c->addVizListener(slot, source) : 0;
  s.slot = slot;
  s.groupFilter = groupFilter;
  s.itemFilter = itemFilter;
  s.idleTicks = 0;
  s.idle = 1;
}

void CVizExchange::removeReceiver(CVizExchangeReceiver* receiver, const CString& source) {
  auto* name = subscriptions.find(source);
  if (!name) return;
  auto* sub = name->value.find(receiver);
  if (!sub) return;
  if (CAudioInterfaceClient* c = client.resolve()) c->removeVizListener(sub->value.listenerId);
  name->value.erase(sub);
  if (name->value.count == 0) subscriptions.erase(name);
}

int32_t CVizExchange::getDeferredCount() const {
  int32_t n = 0;
  for (auto* node = deferred.first(); node; node = deferred.next(node)) n += node->value.count;
  return n;
}

void CVizExchange::freeDeferred() {
  for (auto* node = deferred.first(); node; node = deferred.next(node))
    for (const CDeferred& d : node->value) {
      delete d.source;
      delete d.record;
    }
  deferred.clear();
}

void CVizExchange::unlinkAll() {
  if (CAudioInterfaceClient* c = client.resolve()) {
    if (c->getVizProcessor() == this) c->setVizProcessor(nullptr);
    for (auto* name = subscriptions.first(); name; name = subscriptions.next(name))
      for (auto* sub = name->value.first(); sub; sub = name->value.next(sub)) c->removeVizListener(sub->value.listenerId);
  }
  CObject::unlinkAll();
}

} // namespace zel
