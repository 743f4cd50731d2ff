#include "Audio/CAudioVizCollector.h"

#include <cmath>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/StreamFields.h"
#include "Core/RoundSaturated.h"
#include "Core/TypedLookup.h"
#include "Platform/CMainLoop.h"

namespace zel {

namespace {

constexpr int32_t kGroups = int32_t(CAudioVizData::kGroupCount);

// A parameter's group value taken to the nearest integer, halves away from 0.
int32_t groupInt(CAudioParam* param, int32_t group) {
  return roundSaturated<int32_t>(std::round(param->getValue(group, 0)));
}

void freeRecords(CArray<CAudioVizData*>& records) {
  for (CAudioVizData* r : records) delete r;
  records.count = 0;
}

} // namespace

CAudioVizCollector::~CAudioVizCollector() {
  for (CParamListener*& l : m_listeners) {
    delete l;
    l = nullptr;
  }
  if (m_localData) {
    for (auto* node = m_localData->map.first(); node; node = m_localData->map.next(node)) freeRecords(node->value);
    delete m_localData;
  }
  delete m_pendingSlotListens;
  delete m_pendingSourceChanges;
  for (CBacklogEntry& b : m_exportBacklog) delete b.record;
}

CError* CAudioVizCollector::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked<CAudioParamDef>(&m_enableParamDef, CString("shared::audio.param-enable-viz")))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CAudioEnv>(&m_env, CString("env"), true)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CAudioParamCollector>(&m_paramCollector, CString("param-collector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  const CString slotParam = getAttrString("export-slot-param");
  if (slotParam.isEmpty()) {
    m_slotManager = nullptr;
    return nullptr;
  }
  m_slotManager = CAudioVizSlotManager::connect(m_collectorId);
  {
    std::lock_guard<std::mutex> lock(m_namesTask->mutex);
    m_namesTask->owner = this;
  }
  m_lastNamesChange = m_lastClaimChange = 0xFFFFFFFF;
  const CString names[6] = {slotParam,
                            CString("plugin.modMain.io-params.group-names"),
                            CString("plugin.modMain.instance-name"),
                            CString("plugin.modMain.host-track-name"),
                            getAttrString("export-opt-param1"),
                            getAttrString("export-opt-param2")};
  CAudioParam** params[6] = {&m_exportSlotParam,    &m_groupNamesParam, &m_instanceNameParam,
                             &m_hostTrackNameParam, &m_exportOpt1Param, &m_exportOpt2Param};
  for (int32_t i = 0; i < 6; ++i) {
    *params[i] = m_paramCollector->getParam(names[i]);
    delete m_listeners[i];
    m_listeners[i] = new CParamListener(this, i == 0);
    m_listeners[i]->attach(m_paramCollector, int64_t(reinterpret_cast<intptr_t>(*params[i])));
  }
  updateExportNames();
  return nullptr;
}

void CAudioVizCollector::unlinkAll() {
  for (CParamListener* l : m_listeners)
    if (l) l->attach(nullptr, 0);
  {
    std::lock_guard<std::mutex> lock(m_namesTask->mutex);
    m_namesTask->owner = nullptr;
  }
  if (m_slotManager) {
    for (int32_t k = 0; k < kGroups; ++k) {
      if (!m_slotRef[k]) continue;
      m_slotManager->releaseSlot(m_slotRef[k]->index, m_collectorId);
      m_slotRef[k] = nullptr;
    }
    m_claimedCount = 0;
    // Names of slots it never owned go too: a closed instance publishes nothing.
    m_slotManager->setExportNames(m_collectorId, CTreeMap<int32_t, CString>());
  }
  CObject::unlinkAll();
}

// --- sources and subscriptions

CAudioVizSource* CAudioVizCollector::findOrAddSourceLocked(const CString& name) {
  auto* node = m_sources.find(name);
  if (!node) {
    node = m_sources.findOrInsert(name);
    node->value.collector = this;
    node->value.name = &node->key;
  }
  return &node->value;
}

CAudioVizSource* CAudioVizCollector::findOrAddSource(const CString& name) {
  CAudioVizSource* source;
  {
    CUnfairLockGuard lock(m_sourcesLock);
    source = findOrAddSourceLocked(name);
  }
  if (!source->enableParam.load(std::memory_order_acquire)) makeEnableParam(source);
  return source;
}

void CAudioVizCollector::makeEnableParam(CAudioVizSource* source) {
  CAudioParam* param = m_paramCollector->getParam(*source->name + "-enable");
  {
    CAudioParamLockGuard guard(param, nullptr);
    if (!param->getInfo() && m_enableParamDef) param->setInfo(&m_enableParamDef->getInfo(), &guard, CAudioParamChangeContext{});
  }
  source->enableParam.store(param, std::memory_order_release);
}

void CAudioVizCollector::queueSourceChange(CAudioVizSource* source, int32_t delta) {
  CUnfairLockGuard lock(m_env->getLock());
  if (!m_pendingSourceChanges) m_pendingSourceChanges = new CAudioVizSourceChanges();
  for (CAudioVizSourceChange& c : m_pendingSourceChanges->changes) {
    if (c.source != source) continue;
    c.delta += delta;
    return;
  }
  m_pendingSourceChanges->changes.add({source, delta});
}

void CAudioVizCollector::queueSourceListen(CAudioVizSource* source) { queueSourceChange(source, 1); }
void CAudioVizCollector::queueSourceUnlisten(CAudioVizSource* source) { queueSourceChange(source, -1); }

void CAudioVizCollector::changeSlotListen(int32_t slot, const CString& name, int32_t delta) {
  if (!CAudioVizSlotManager::isSlotIndex(slot)) return;
  if (m_slotManager) {
    if (delta > 0) m_slotManager->addSlotListener(slot, name);
    else m_slotManager->removeSlotListener(slot, name);
  }
  CUnfairLockGuard lock(m_slotListenLock);
  if (!m_pendingSlotListens) m_pendingSlotListens = new CSlotListens();
  CArray<CSlotDelta>& pairs = m_pendingSlotListens->map.findOrInsert(name)->value;
  for (CSlotDelta& p : pairs) {
    if (p.slot != slot) continue;
    p.delta += delta;
    return;
  }
  pairs.add({slot, delta});
}

void CAudioVizCollector::addListener(int32_t slot, const CString& name) { changeSlotListen(slot, name, 1); }
void CAudioVizCollector::removeListener(int32_t slot, const CString& name) { changeSlotListen(slot, name, -1); }

// --- the audio thread

void CAudioVizCollector::takeBlockChangesLocked(CAudioVizSourceChanges*& pending, bool& force) {
  pending = m_pendingSourceChanges;
  m_pendingSourceChanges = nullptr;
  force = m_slotManager && m_forceReassign;
  if (m_slotManager) m_forceReassign = 0;
}

void CAudioVizCollector::processBlock() {
  CAudioVizSourceChanges* pending = nullptr;
  bool force = false;
  {
    CUnfairLockGuard lock(m_env->getLock());
    takeBlockChangesLocked(pending, force);
  }
  processBlock(pending, force);
}

void CAudioVizCollector::processBlock(CAudioVizSourceChanges* pending, bool force) {
  flushBacklogs();
  if (m_slotManager) exportStep(force);
  if (pending) {
    for (const CAudioVizSourceChange& c : pending->changes) applyListenChange(c.source, c.delta, -1);
    delete pending;
  }
}

void CAudioVizCollector::applyListenChange(CAudioVizSource* source, int32_t delta, int32_t group) {
  const int64_t before = source->listenCount;
  const bool enable = delta >= 1 && before == 0;
  const bool disable = delta != 0 && before == -int64_t(delta);
  int64_t count = before + delta;
  if (group >= 0) {
    source->exportListenCount = uint32_t(std::max<int64_t>(0, int64_t(source->exportListenCount) + delta));
    source->groupListenCount[group] = uint32_t(std::max<int64_t>(0, int64_t(source->groupListenCount[group]) + delta));
  }
  source->listenCount = uint32_t(count < 0 ? 0 : count);
  if (!enable && !disable) return;
  if (source->listenCount == 0) {
    CArray<CAudioVizData*> removed;
    {
      CUnfairLockGuard lock(m_localDataLock);
      if (m_localData) {
        if (auto* node = m_localData->map.find(source)) {
          // Moved out so that the records are freed after unlocking.
          for (CAudioVizData* r : node->value) removed.add(r);
          m_localData->map.erase(node);
        }
      }
    }
    freeRecords(removed);
  }
  const bool queued = source->enableWanted >= 0;
  source->enableWanted = enable ? 1 : 0;
  if (!queued && !tryWriteEnable(source)) m_enableBacklog.add(source);
}

// Writes the wanted enable value when the locks can be had at once.
bool CAudioVizCollector::tryWriteEnable(CAudioVizSource* source) {
  CAudioParam* param = source->enableParam.load(std::memory_order_acquire);
  if (!param) {
    if (!m_paramCollector->tryLockForRebuild()) return false;
    makeEnableParam(source);
    m_paramCollector->unlockAfterRebuild();
    param = source->enableParam.load(std::memory_order_acquire);
  }
  {
    CAudioParamLockGuard guard(param, std::try_to_lock);
    if (!guard.isHeld()) return false;
    const CAudioParamStorage& values = param->getValues();
    if (values.formatted) {
      const double value = source->enableWanted > 0 ? 1.0 : 0.0;
      CAudioParamValueBlock block;
      block.group = 0;
      block.first = 0;
      block.count = 1;
      block.mode = 0;
      block.originator = this;
      block.format = values.format;
      block.values = &value;
      block.data = &values.data;
      // Its listeners hear of it when the audio thread delivers the
      // collector's deferred updates.
      CAudioParamChangeContext context;
      context.deferred = 1;
      param->setValues(block, &guard, context);
    }
  }
  source->enableWanted = -1;
  return true;
}

void CAudioVizCollector::flushBacklogs() {
  int32_t kept = 0;
  for (CAudioVizSource* source : m_enableBacklog)
    if (source->enableWanted >= 0 && !tryWriteEnable(source)) m_enableBacklog[kept++] = source;
  m_enableBacklog.count = kept;

  if (m_exportBacklog.count == 0) return;
  const double now = m_env->getClock();
  kept = 0;
  for (CBacklogEntry& b : m_exportBacklog) {
    CAudioVizSlot* slot = m_slotRef[b.group];
    if (!slot || b.source->groupListenCount[b.group] == 0) {
      delete b.record; // the slot or its readers went meanwhile
      continue;
    }
    if (!m_slotManager->tryPushData(slot, *b.source->name, b.record, b.source->groupListenCount[b.group], now))
      m_exportBacklog[kept++] = b;
  }
  m_exportBacklog.count = kept;
}

void CAudioVizCollector::postVizData(CAudioVizSource* source, CAudioVizData* record) {
  const uint32_t k = record->group;
  const bool nobodyLocal = source->listenCount == source->exportListenCount;
  bool handed = false;
  // A group outside 0 to 7 is exported nowhere.
  if (k < CAudioVizData::kGroupCount && source->groupListenCount[k] > 0 && m_slotRef[k]) {
    CAudioVizData* exported = nobodyLocal ? record : CAudioVizData::clone(*record);
    exported->slot = m_slotIndex[k];
    exported->time = 0.0;
    exportRecord(source, exported, int32_t(k));
    handed = exported == record;
  }
  if (nobodyLocal) {
    if (!handed) delete record;
    return;
  }
  CAudioVizData* dropped = nullptr;
  {
    CUnfairLockGuard lock(m_localDataLock);
    if (!m_localData) m_localData = new CLocalData();
    CArray<CAudioVizData*>& queue = m_localData->map.findOrInsert(source)->value;
    if (queue.count == kMaxQueuedRecords) {
      dropped = queue[0];
      for (int32_t i = 1; i < queue.count; ++i) queue[i - 1] = queue[i];
      --queue.count;
    }
    record->slot = -1;
    queue.add(record);
  }
  delete dropped;
}

void CAudioVizCollector::exportRecord(CAudioVizSource* source, CAudioVizData* record, int32_t group) {
  if (m_exportBacklog.count == 0 &&
      m_slotManager->tryPushData(m_slotRef[group], *source->name, record, source->groupListenCount[group], m_env->getClock()))
    return;
  // The slot is busy: kept, in order, for the next post or block.
  if (m_exportBacklog.count == kMaxQueuedRecords) {
    delete m_exportBacklog[0].record;
    for (int32_t i = 1; i < m_exportBacklog.count; ++i) m_exportBacklog[i - 1] = m_exportBacklog[i];
    --m_exportBacklog.count;
  }
  m_exportBacklog.add({source, record, group});
}

// --- export slots, audio thread

bool CAudioVizCollector::readWantedSlots(int32_t wanted[CAudioVizData::kGroupCount], bool tryOnly) {
  if (tryOnly && !m_exportSlotParam->getMutex().try_lock()) return false;
  if (!tryOnly) m_exportSlotParam->getMutex().lock();
  for (int32_t k = 0; k < kGroups; ++k) {
    const int32_t index = groupInt(m_exportSlotParam, k) - 1;
    wanted[k] = CAudioVizSlotManager::isSlotIndex(index) ? index : -1;
  }
  m_exportSlotParam->getMutex().unlock();
  return true;
}

bool CAudioVizCollector::reassignSlots() {
  int32_t wanted[CAudioVizData::kGroupCount];
  if (!readWantedSlots(wanted, true)) return false;
  m_claimRetry = 0;
  for (int32_t k = 0; k < kGroups; ++k) {
    const int32_t cur = m_slotIndex[k], w = wanted[k];
    if (w == cur && (m_slotRef[k] || cur == -1)) continue;
    if (CAudioVizSlot* slot = m_slotRef[k]) {
      // Held over the withdrawal so that no new owner touches listens meanwhile.
      if (!slot->dataMutex.try_lock()) return false;
      if (slot->listens) {
        for (auto* node = slot->listens->first(); node; node = CAudioVizListenCounts::next(node)) {
          CAudioVizSource* source;
          {
            CUnfairLockGuard lock(m_sourcesLock);
            source = findOrAddSourceLocked(node->key);
          }
          applyListenChange(source, -node->value, k);
        }
      }
      m_slotManager->tryReleaseSlot(slot->index, m_collectorId);
      slot->dataMutex.unlock();
      m_slotRef[k] = nullptr;
      --m_claimedCount;
    }
    m_slotIndex[k] = w;
    if (w < 0) continue;
    bool busy = false;
    CAudioVizSlot* slot = m_slotManager->tryClaimSlot(w, m_collectorId, &busy);
    if (busy) return false;
    if (!slot) {
      m_claimRetry = 1;
      continue;
    }
    m_slotRef[k] = slot;
    ++m_claimedCount;
    if (slot->listens) {
      for (auto* node = slot->listens->first(); node; node = CAudioVizListenCounts::next(node)) {
        CAudioVizSource* source;
        {
          CUnfairLockGuard lock(m_sourcesLock);
          source = findOrAddSourceLocked(node->key);
        }
        applyListenChange(source, node->value, k);
      }
    }
  }
  return true;
}

void CAudioVizCollector::exportStep(bool force) {
  if (m_claimRetry) {
    const uint32_t counter = m_slotManager->getChangeCounter();
    if (counter != m_lastClaimChange) {
      m_lastClaimChange = counter;
      force = true;
    }
  }
  if (force || m_reassignRetry) m_reassignRetry = reassignSlots() ? 0 : 1;
  if (m_claimedCount <= 0) return;
  const double now = m_env->getClock();
  for (int32_t k = 0; k < kGroups; ++k) {
    CAudioVizSlot* slot = m_slotRef[k];
    if (!slot) continue;
    m_slotManager->tryPruneData(slot, now);
    CAudioVizListenCounts* taken = m_slotManager->tryTakePendingListens(slot);
    if (!taken) continue;
    for (auto* node = taken->first(); node; node = CAudioVizListenCounts::next(node)) {
      if (!slot->listens) slot->listens = new CAudioVizListenCounts();
      auto* count = slot->listens->findOrInsert(node->key);
      count->value += node->value;
      if (count->value == 0) slot->listens->erase(count);
      CAudioVizSource* source;
      {
        CUnfairLockGuard lock(m_sourcesLock);
        source = findOrAddSourceLocked(node->key);
      }
      applyListenChange(source, node->value, k);
      // A busy slot keeps the queue until pruning takes it.
      if (source->exportListenCount == 0) m_slotManager->tryDropQueue(slot, node->key);
    }
    delete taken;
  }
}

// --- replies

CError* CAudioVizCollector::writeVizData(COutputStream& out, double uiRate) {
  double blockTime;
  {
    CUnfairLockGuard lock(m_env->getLock());
    blockTime = m_env->getPieceEndTimeLocked();
    m_env->setPendingVizRateLocked(uiRate);
  }
  CLocalData* taken;
  {
    CUnfairLockGuard lock(m_localDataLock);
    taken = m_localData;
    m_localData = nullptr;
  }
  CError* error = writeF64s(out, &blockTime, 1);
  if (taken) {
    for (auto* node = taken->map.first(); node && !error; node = taken->map.next(node)) {
      CArray<CAudioVizData*>& records = node->value;
      if (records.count == 0) continue;
      error = writeU32(out, uint32_t(records.count));
      if (!error) error = out.writeString(*node->key->name);
      for (int32_t i = 0; i < records.count && !error; ++i) error = records[i]->writeFrame(out);
    }
  }
  bool namesChanged = false;
  if (!error && m_slotManager) namesChanged = writeExportedRecords(out);
  if (!error) error = writeU32(out, 0);
  if (!error && namesChanged) {
    CUpdate update;
    update.sender = this;
    update.key = 0;
    notify(&update);
  }
  if (taken) {
    for (auto* node = taken->map.first(); node; node = taken->map.next(node)) freeRecords(node->value);
    delete taken;
  }
  return error ? ZEL_PASS_ERROR(error, getFullName()) : nullptr;
}

bool CAudioVizCollector::writeExportedRecords(COutputStream& out) {
  std::lock_guard<std::recursive_mutex> reply(m_replyMutex);
  const uint32_t counter = m_slotManager->getChangeCounter();
  const bool namesChanged = counter != m_lastNamesChange;
  m_lastNamesChange = counter;

  CSlotListens* pending;
  {
    CUnfairLockGuard lock(m_slotListenLock);
    pending = m_pendingSlotListens;
    m_pendingSlotListens = nullptr;
  }
  if (pending) {
    for (auto* node = pending->map.first(); node; node = pending->map.next(node)) {
      auto* entry = m_slotListens.map.findOrInsert(node->key);
      CArray<CSlotDelta>& pairs = entry->value;
      for (const CSlotDelta& d : node->value) {
        if (d.delta == 0) continue;
        int32_t at = -1;
        for (int32_t i = 0; i < pairs.count && at < 0; ++i)
          if (pairs[i].slot == d.slot) at = i;
        if (at >= 0) {
          pairs[at].delta += d.delta;
          if (pairs[at].delta <= 0) {
            for (int32_t i = at + 1; i < pairs.count; ++i) pairs[i - 1] = pairs[i];
            --pairs.count;
          }
        } else if (d.delta > 0) {
          pairs.add(d);
        }
      }
      if (pairs.count == 0) m_slotListens.map.erase(entry);
    }
    delete pending;
  }

  CArray<CAudioVizData*> collected;
  for (auto* node = m_slotListens.map.first(); node; node = m_slotListens.map.next(node)) {
    bool failed = false;
    for (const CSlotDelta& pair : node->value) {
      CAudioVizSlot* slot = m_slotManager->getSlot(pair.slot);
      if (!slot) continue;
      m_slotManager->takeUnread(slot, node->key, m_collectorId, collected);
      // Written outside the slot's mutex; a failure ends this name's records.
      for (int32_t i = 0; i < collected.count && !failed; ++i) {
        CError* e = writeU32(out, 1);
        if (!e) e = out.writeString(node->key);
        if (!e) e = collected[i]->writeFrame(out);
        if (e) {
          delete e;
          failed = true;
        }
      }
      m_slotManager->dropRecords(slot, collected);
    }
  }
  return namesChanged;
}

CError* CAudioVizCollector::writeExportSlotNames(COutputStream& out) {
  if (!m_slotManager) {
    if (CError* e = writeU32(out, 0)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  if (CError* e = m_slotManager->writeExportSlotNames(out)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CAudioVizCollector::clearVizData() {
  CLocalData* taken;
  {
    CUnfairLockGuard lock(m_localDataLock);
    taken = m_localData;
    m_localData = nullptr;
  }
  if (m_slotManager) {
    for (CAudioVizSlot* slot : m_slotRef)
      if (slot) m_slotManager->clearDataQueues(slot);
  }
  if (taken) {
    for (auto* node = taken->map.first(); node; node = taken->map.next(node)) freeRecords(node->value);
    delete taken;
  }
}

// --- export names

void CAudioVizCollector::updateExportNames() {
  if (!m_slotManager) return;
  int32_t numbers[CAudioVizData::kGroupCount];
  int32_t opt1[CAudioVizData::kGroupCount], opt2[CAudioVizData::kGroupCount];
  for (int32_t k = 0; k < kGroups; ++k) {
    numbers[k] = groupInt(m_exportSlotParam, k);
    opt1[k] = groupInt(m_exportOpt1Param, k);
    opt2[k] = groupInt(m_exportOpt2Param, k);
  }
  CString label = m_instanceNameParam->getString(0, 0);
  if (label.isEmpty()) {
    label = m_hostTrackNameParam->getString(0, 0);
    label.replaceAll("`", "'");
  }
  CTreeMap<int32_t, CString> names;
  for (int32_t k = 0; k < kGroups; ++k) {
    const int32_t index = numbers[k] - 1;
    if (!CAudioVizSlotManager::isSlotIndex(index)) continue;
    CString name = CString::fromInt(numbers[k]);
    name += ": ";
    name += label;
    name += " (";
    name += m_groupNamesParam->getString(0, k);
    name += ")`opt1=";
    name += CString::fromInt(opt1[k]);
    name += "`opt2=";
    name += CString::fromInt(opt2[k]);
    names.findOrInsert(index)->value = name;
  }
  m_slotManager->setExportNames(m_collectorId, names);
}

void CAudioVizCollector::requestExportNames() {
  std::shared_ptr<CNamesTask> task = m_namesTask;
  if (task->posted.exchange(true)) return;
  const bool posted = CMainLoop::get().post([task] {
    task->posted.store(false);
    std::lock_guard<std::mutex> lock(task->mutex);
    if (task->owner) task->owner->updateExportNames();
  });
  if (!posted) task->posted.store(false);
}

// Inside a parameter write: another parameter's lock may not be taken here.
void CAudioVizCollector::CParamListener::onUpdate(const CUpdate*) {
  if (m_slotParam) {
    CUnfairLockGuard lock(m_owner->m_env->getLock());
    m_owner->m_forceReassign = 1;
  }
  m_owner->requestExportNames();
}

} // namespace zel
