#include "Audio/CAudioParamCollector.h"

#include <algorithm>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamLink.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/Processes/CAudioBlockSchedule.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamSharedParam.h"

namespace zel {

CError* CAudioParamCollector::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CAudioEnv>(&m_env, CString("env"), true)) return ZEL_PASS_ERROR(e, getFullName());
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_bound = 0;
  }
  CUnfairLockGuard lock(m_notifyLock);
  m_batchDepth = 0;
  m_paramLockDepth = 0;
  return nullptr;
}

CAudioParamCollector::~CAudioParamCollector() {
  // First, last one first: they follow parameters and stores.
  for (int32_t i = m_sharedParams.count - 1; i >= 0; --i) delete m_sharedParams[i];
  m_sharedParams.count = 0;
  m_remaps.clear();
  for (CAudioParamLink* page : m_linkPages) poolFree(page);
  m_params.clear();
  if (m_queue) {
    destroyParamChangeList(*m_queue);
    delete m_queue;
  }
}

// --- parameters

CAudioParam* CAudioParamCollector::getParam(const CString& fullName) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto* node = m_params.findOrInsert(fullName);
  CAudioParam* param = &node->value;
  if (param->m_collector) return param;
  param->m_collector = this;
  param->m_fullName = &node->key;
  if (m_bound) offerLocked(node->key, param);
  return param;
}

int32_t CAudioParamCollector::getParamCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return int32_t(m_params.count);
}

bool CAudioParamCollector::tryLockForRebuild() {
  if (!m_mutex.try_lock()) return false;
  const int32_t frame = m_rebuildLocked.count;
  for (auto* node = m_params.first(); node; node = m_params.next(node)) {
    CAudioParam* param = &node->value;
    if (!param->m_mutex.try_lock()) {
      while (m_rebuildLocked.count > frame) m_rebuildLocked[--m_rebuildLocked.count]->m_mutex.unlock();
      m_mutex.unlock();
      return false;
    }
    m_rebuildLocked.add(param);
  }
  // The writes of the rebuild notify the listeners at once: the notifier is
  // held too, so that they never wait for it.
  if (!tryHoldNotify()) {
    while (m_rebuildLocked.count > frame) m_rebuildLocked[--m_rebuildLocked.count]->m_mutex.unlock();
    m_mutex.unlock();
    return false;
  }
  m_rebuildFrames.add(frame);
  return true;
}

void CAudioParamCollector::unlockAfterRebuild() {
  const int32_t frame = m_rebuildFrames[--m_rebuildFrames.count];
  releaseNotify();
  while (m_rebuildLocked.count > frame) m_rebuildLocked[--m_rebuildLocked.count]->m_mutex.unlock();
  m_mutex.unlock();
}

void CAudioParamCollector::offerLocked(const CString& fullName, CAudioParam* param) {
  // An enumerated registry takes a parameter alone; otherwise every registry
  // whose hierarchy matches holds it.
  for (CAudioParamRegistry* registry : m_registryList)
    if (registry->isEnumerated() && registry->offerParam(fullName, param)) return;
  for (CAudioParamRegistry* registry : m_registryList)
    if (!registry->isEnumerated()) registry->offerParam(fullName, param);
}

// --- registries

void CAudioParamCollector::rebuildRegistryList() {
  m_registryList.count = 0;
  for (auto* n = m_registryMap.last(); n; n = m_registryMap.prev(n))
    for (CAudioParamRegistry* registry : n->value) m_registryList.add(registry);
}

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_registryMap.findOrInsert(registry->getHierarchy().getLength())->value.add(registry);
  rebuildRegistryList();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto* node = m_registryMap.find(registry->getHierarchy().getLength());
  if (!node) return;
  CArray<CAudioParamRegistry*>& list = node->value;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list[i] != registry) continue;
    for (int32_t j = i + 1; j < list.count; ++j) list[j - 1] = list[j];
    --list.count;
    break;
  }
  if (list.count == 0) m_registryMap.erase(node);
  rebuildRegistryList();
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CString& fullName) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (CAudioParamRegistry* registry : m_registryList)
    if (registry->getFixedFullName().compare(fullName) == 0) return registry;
  return nullptr;
}

void CAudioParamCollector::getRegistries(CArray<CAudioParamRegistry*>& out) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  out.count = 0;
  for (CAudioParamRegistry* registry : m_registryList) out.add(registry);
}

void CAudioParamCollector::bindParams() {
  CArray<CAudioParamRegistry*> registries;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_bound) return;
    m_bound = 1;
    for (auto* n = m_params.first(); n; n = m_params.next(n)) offerLocked(n->key, &n->value);
    for (CAudioParamRegistry* registry : m_registryList) registries.add(registry);
  }
  // Outside the collector mutex: applying a preset takes a registry's map
  // mutex and then, for a parameter it creates, this one.
  for (CAudioParamRegistry* registry : registries) registry->applyInitialPreset();
}

CString CAudioParamCollector::resolveRemap(const CString& fullName) const {
  // Filling refuses cycles, so the chain ends; a rename to itself ends it too.
  CString name = fullName;
  while (auto* node = m_remaps.find(name)) {
    if (node->value.newName.compare(name) == 0) break;
    name = node->value.newName;
  }
  return name;
}

bool CAudioParamCollector::chainPasses(const CString& start, const CString& name) const {
  CString current = start;
  for (;;) {
    if (current.compare(name) == 0) return true;
    auto* node = m_remaps.find(current);
    if (!node || node->value.newName.compare(current) == 0) return false;
    current = node->value.newName;
  }
}

CAudioParam* CAudioParamCollector::getRemappedParam(const CString& fullName) {
  return getParam(resolveRemap(fullName));
}

bool CAudioParamCollector::isParamRemapped(const CString& fullName) const {
  auto* node = m_remaps.find(fullName);
  return node && node->value.newName.compare(fullName) != 0;
}

// --- remaps

CError* CAudioParamCollector::addParamRemap(const CString& oldName, const CString& newName) {
  if (oldName.compare(newName) != 0 && chainPasses(newName, oldName))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamCollector_addParamRemap_Cycle Renaming parameter '%1' to '%2' would close "
                     "a cycle of renames.",
                     oldName, newName);
  auto* node = m_remaps.findOrInsert(oldName);
  node->value.newName = newName;
  ++node->value.useCount;
  return nullptr;
}

void CAudioParamCollector::releaseParamRemap(const CString& oldName) {
  auto* node = m_remaps.find(oldName);
  if (node && --node->value.useCount <= 0) m_remaps.erase(node);
}

int32_t CAudioParamCollector::getRemapUseCount(const CString& oldName) const {
  auto* node = m_remaps.find(oldName);
  return node ? node->value.useCount : 0;
}

// --- shared parameters

void CAudioParamCollector::addSharedParam(const CString& fullName, CAppData* store, const CString& dataName) {
  auto* shared = new CSharedParam(this, getParam(fullName), store, dataName);
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_sharedParams.add(shared);
  }
  shared->setUp();
}

// --- audio side

namespace {

// A scheduled change writes one value as a rule: no library call for it.
void copyValues(const double* from, int64_t n, double* to) {
  if (n == 1)
    *to = *from;
  else if (n > 0)
    std::copy_n(from, n, to);
}

void applyToLinks(CAudioParamLink* head, const CAudioParamValueBlock& block) {
  for (CAudioParamLink* link = head; link; link = link->next)
    if (link->isReachedBy(block)) link->markChanged(block);
}

} // namespace

void CAudioParamCollector::queueAudioChange(CAudioParam* param, const CAudioParamValueBlock& block, bool immediate) {
  if (immediate) {
    param->m_audioValues.applyValues(block);
    applyToLinks(param->m_linkHead, block);
    return;
  }
  // Built outside the lock: the lock is held only to merge or link.
  CAudioParamChange* change = new CAudioParamChange(param, block);
  bool merged = false;
  {
    CUnfairLockGuard lock(m_env->getLock());
    if (!m_queue) m_queue = new CAudioParamChangeList();
    if (!m_env->isProcessingLocked()) merged = mergeParamChange(*m_queue, param, block);
    if (!merged) m_queue->append(change);
  }
  if (merged) delete change;
}

void CAudioParamCollector::takeChangeList(CAudioParamChangeList& list) {
  if (list.isEmpty()) return;
  CAudioParamChangeList* fresh = new CAudioParamChangeList();
  {
    CUnfairLockGuard lock(m_env->getLock());
    if (!m_queue) {
      appendParamChangeList(*fresh, list);
      m_queue = fresh;
      fresh = nullptr;
    } else if (m_env->isProcessingLocked()) {
      appendParamChangeList(*m_queue, list);
    } else {
      mergeParamChangeLists(*m_queue, list);
    }
  }
  delete fresh;
}

void CAudioParamCollector::queueChangeList(CAudioParamChangeList& list) {
  if (list.isEmpty()) return;
  CUnfairLockGuard lock(m_env->getLock());
  if (!m_queue) m_queue = new CAudioParamChangeList();
  if (m_env->isProcessingLocked())
    appendParamChangeList(*m_queue, list);
  else
    mergeParamChangeLists(*m_queue, list);
}

void CAudioParamCollector::applyAudioChanges(const CAudioParamChangeList& queue) {
  for (CAudioParamChange* change = queue.head; change; change = change->next) {
    change->param->m_audioValues.applyValues(change->block);
    applyToLinks(change->param->m_linkHead, change->block);
  }
}

int32_t CAudioParamCollector::processAudioChanges() {
  CAudioParamChangeList* queue;
  {
    CUnfairLockGuard lock(m_env->getLock());
    queue = takeAudioQueueLocked();
  }
  return applyAndFreeAudioQueue(queue);
}

CAudioParamChangeList* CAudioParamCollector::takeAudioQueueLocked() {
  CAudioParamChangeList* queue = m_queue;
  m_queue = nullptr;
  return queue;
}

int32_t CAudioParamCollector::applyAndFreeAudioQueue(CAudioParamChangeList* queue) {
  if (!queue) return 0;
  applyAudioChanges(*queue);
  int32_t count = 0;
  for (CAudioParamChange* change = queue->head; change; change = change->next) ++count;
  destroyParamChangeList(*queue);
  delete queue;
  return count;
}

bool CAudioParamCollector::scheduleChanges(const CAudioParamChangeList& list, CAudioBlockSchedule& schedule) {
  for (const CAudioParamChange* change = list.head; change; change = change->next) {
    CAudioParam* param = change->param;
    const CAudioParamStorage& values = param->m_audioValues;
    if (!values.isWrittenInPlaceBy(change->block)) return false;
    int32_t p = 0;
    while (p < schedule.paramCount && schedule.params[p] != param) ++p;
    if (p == schedule.paramCount) {
      if (p == CAudioBlockSchedule::kMaxParams) return false;
      for (const CAudioParamLink* link = param->m_linkHead; link; link = link->next)
        if (!link->followsPieces) return false;
      schedule.params[p] = param;
      schedule.readers[p] = countLinkedProcesses(param);
      ++schedule.paramCount;
    }
    const int64_t n = int64_t(change->block.count) * values.format.elementSize;
    if (n > CAudioBlockSchedule::kMaxSavedValues - schedule.savedCount ||
        schedule.entryCount == CAudioBlockSchedule::kMaxChanges)
      return false;
    schedule.entries[schedule.entryCount++] = {change, p, schedule.savedCount};
    copyValues(values.getWrittenValues(change->block), n, schedule.saved + schedule.savedCount);
    schedule.savedCount += int32_t(n);
  }
  return true;
}

int32_t CAudioParamCollector::countLinkedProcesses(const CAudioParam* param) {
  int32_t n = 0;
  for (const CAudioParamLink* link = param->m_linkHead; link; link = link->next) {
    const CAudioParamLink* earlier = param->m_linkHead;
    while (earlier != link && earlier->changed != link->changed) earlier = earlier->next;
    if (earlier == link) ++n;
  }
  return n;
}

void CAudioParamCollector::writeScheduledValues(const CAudioParamChange& change) {
  CAudioParamStorage& values = change.param->m_audioValues;
  const int64_t n = int64_t(change.block.count) * values.format.elementSize;
  copyValues(change.block.values, n, values.getWrittenValues(change.block));
}

void CAudioParamCollector::applyScheduledChanges(const CAudioBlockSchedule& schedule, int32_t k, uint32_t selected,
                                                 uint8_t* changed) {
  for (int32_t i = schedule.firstEntry[k]; i < schedule.firstEntry[k + 1]; ++i) {
    const CAudioBlockSchedule::CEntry& e = schedule.entries[i];
    if (!((selected >> e.param) & 1)) continue;
    writeScheduledValues(*e.change);
    if (!changed) continue;
    for (CAudioParamLink* link = e.change->param->m_linkHead; link; link = link->next)
      if (link->changed == changed && link->isReachedBy(e.change->block)) link->markChanged(e.change->block);
  }
}

int32_t CAudioParamCollector::reachedMaskWords(const CAudioBlockSchedule& schedule, int32_t k, uint32_t selected,
                                               const uint8_t* changed, const uint32_t** words, int32_t capacity) {
  int32_t n = 0;
  for (int32_t i = schedule.firstEntry[k]; i < schedule.firstEntry[k + 1]; ++i) {
    const CAudioBlockSchedule::CEntry& e = schedule.entries[i];
    if (!((selected >> e.param) & 1)) continue;
    for (const CAudioParamLink* link = e.change->param->m_linkHead; link; link = link->next) {
      if (link->changed != changed || !link->isReachedBy(e.change->block)) continue;
      if (n == capacity) return -1;
      words[n++] = link->dirtyMask;
    }
  }
  return n;
}

void CAudioParamCollector::rewindScheduledChanges(CAudioBlockSchedule& schedule, uint32_t selected) {
  uint32_t rewound = 0;
  for (int32_t p = 0; p < schedule.paramCount; ++p) {
    if (!((selected >> p) & 1)) continue;
    if (--schedule.readers[p] > 0)
      rewound |= 1u << p;
    else
      schedule.leftAtEnd |= 1u << p;
  }
  if (!rewound) return;
  for (int32_t i = 0; i < schedule.entryCount; ++i) {
    const CAudioBlockSchedule::CEntry& e = schedule.entries[i];
    if (!((rewound >> e.param) & 1)) continue;
    CAudioParamStorage& values = e.change->param->m_audioValues;
    const int64_t n = int64_t(e.change->block.count) * values.format.elementSize;
    copyValues(schedule.saved + e.saved, n, values.getWrittenValues(e.change->block));
  }
}

void CAudioParamCollector::finishScheduledChanges(CAudioBlockSchedule& schedule) {
  for (int32_t i = 0; i < schedule.entryCount; ++i) {
    const CAudioBlockSchedule::CEntry& e = schedule.entries[i];
    if (!((schedule.leftAtEnd >> e.param) & 1)) writeScheduledValues(*e.change);
    for (CAudioParamLink* link = e.change->param->m_linkHead; link; link = link->next)
      if (!link->tookPieces && link->isReachedBy(e.change->block)) link->markChanged(e.change->block);
  }
  for (int32_t p = 0; p < schedule.paramCount; ++p)
    for (CAudioParamLink* link = schedule.params[p]->m_linkHead; link; link = link->next) link->tookPieces = 0;
  schedule.leftAtEnd = 0;
  schedule.entryCount = 0;
  for (int32_t k = 1; k < schedule.pieceCount; ++k) {
    if (!schedule.changes[k]) continue;
    destroyParamChangeList(*schedule.changes[k]);
    delete schedule.changes[k];
    schedule.changes[k] = nullptr;
  }
}

int32_t CAudioParamCollector::getQueuedChangeCount() {
  CUnfairLockGuard lock(m_env->getLock());
  int32_t count = 0;
  for (CAudioParamChange* change = m_queue ? m_queue->head : nullptr; change; change = change->next) ++count;
  return count;
}

// --- deferred listener updates

CAudioParamCollector::CDeferral CAudioParamCollector::deferralOf(CAudioParam* param, const CAudioParamValueBlock& block) {
  return CDeferral{param, block.originator, block.group, block.first, block.first + std::max(block.count, 0), block.mode};
}

void CAudioParamCollector::foldDeferral(CDeferral& into, const CDeferral& later) {
  if (into.originator != later.originator) into.originator = nullptr;
  if (into.group != later.group) into.group = -1;
  into.first = std::min(into.first, later.first);
  into.end = std::max(into.end, later.end);
  into.mode |= later.mode;
}

void CAudioParamCollector::deferUpdate(CAudioParam* param, const CAudioParamValueBlock& block) {
  const CDeferral d = deferralOf(param, block);
  deferUpdates(&d, 1);
}

void CAudioParamCollector::deferUpdates(const CDeferral* deferrals, int32_t n) {
  CUnfairLockGuard lock(m_deferLock);
  for (int32_t i = 0; i < n; ++i) {
    CAudioParam* param = deferrals[i].param;
    CAudioParam::CDeferredUpdate& d = param->m_deferred;
    if (!d.queued) {
      d.next = nullptr;
      d.range = deferrals[i];
      d.queued = 1;
      (m_deferTail ? m_deferTail->m_deferred.next : m_deferHead) = param;
      m_deferTail = param;
    } else {
      foldDeferral(d.range, deferrals[i]);
    }
  }
}

namespace {

// The update of a pending range over the values the parameter holds now;
// mode 1 reaches to the group's end, which may have moved meanwhile.
CAudioParamValueBlock currentBlock(const CAudioParamStorage& values, int32_t group, int32_t first, int32_t end,
                                   uint8_t mode, const void* originator) {
  CAudioParamValueBlock b;
  const int32_t have = values.formatted ? values.getElementCount(group) : 0;
  b.group = group;
  b.first = first;
  b.count = std::max(0, (mode ? have : std::min(end, have)) - first);
  b.mode = mode;
  b.originator = originator;
  b.format = values.format;
  b.values = b.count ? values.getGroupValues(group) + int64_t(first) * values.format.elementSize : nullptr;
  b.data = &values.data;
  return b;
}

} // namespace

int32_t CAudioParamCollector::deliverDeferredUpdates() {
  auto pendingAfter = [this](CAudioParam* from) {
    CUnfairLockGuard lock(m_deferLock);
    int32_t n = 0;
    for (CAudioParam* p = from ? from->m_deferred.next : m_deferHead; p; p = p->m_deferred.next) ++n;
    return n;
  };
  // One delivery at a time: the walk keeps its place by the last record it
  // left pending, which only a delivery unlinks.
  if (m_delivering.exchange(true, std::memory_order_acquire)) return pendingAfter(nullptr);
  CAudioParam* kept = nullptr; // the last record left pending
  int32_t keptCount = 0;
  for (;;) {
    CAudioParam* param;
    {
      CUnfairLockGuard lock(m_deferLock);
      param = kept ? kept->m_deferred.next : m_deferHead;
    }
    if (!param) break;
    CAudioParamLockGuard guard(param, std::try_to_lock);
    if (!guard.isHeld()) {
      kept = param;
      ++keptCount;
      continue;
    }
    if (!tryHoldNotify()) {
      keptCount += pendingAfter(kept);
      break;
    }
    CAudioParam::CDeferredUpdate d;
    {
      CUnfairLockGuard lock(m_deferLock);
      d = param->m_deferred;
      (kept ? kept->m_deferred.next : m_deferHead) = d.next;
      if (m_deferTail == param) m_deferTail = kept;
      param->m_deferred.queued = 0;
    }
    const CDeferral& r = d.range;
    const CAudioParamStorage& values = param->getValues();
    const int32_t groups = r.group < 0 ? values.getGroupCount() : r.group + 1;
    for (int32_t g = r.group < 0 ? 0 : r.group; g < groups; ++g) {
      const CAudioParamValueBlock block =
          r.group < 0 ? currentBlock(values, g, 0, 0, 1, r.originator)
                      : currentBlock(values, g, r.first, r.end, r.mode, r.originator);
      const CAudioParamChangeContext context;
      CAudioParamUpdate update;
      update.sender = block.originator;
      update.key = int64_t(reinterpret_cast<intptr_t>(param));
      update.param = param;
      update.block = &block;
      update.guard = &guard;
      update.context = &context;
      notify(&update);
    }
    releaseNotify();
  }
  m_delivering.store(false, std::memory_order_release);
  return keptCount;
}

// --- deferred host notifications

namespace {
// Holds alive on this thread (CNotifyHold).
thread_local int32_t t_notifyHolds = 0;
} // namespace

void CAudioParamCollector::postNotification(CAudioExtParamHostBridge* listener, uint32_t index, double value) {
  CUnfairLockGuard lock(m_notifyLock);
  for (CAudioParamNotification& n : *m_pending)
    if (n.listener == listener && n.index == index) {
      n.value = value;
      return;
    }
  m_pending->add(CAudioParamNotification{listener, index, value});
}

void CAudioParamCollector::reserveNotifications(uint32_t n) {
  // The registries and shared parameters post too, one entry each.
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    n += uint32_t(m_registryList.count + m_sharedParams.count);
  }
  CUnfairLockGuard lock(m_notifyLock);
  if (n <= m_notifyReserve) return;
  m_notifyReserve = n;
  // The list out for delivery grows when it comes back.
  for (CArray<CAudioParamNotification>* list : {m_pending, m_spare})
    if (list && list->capacity < n) list->setCapacity(n);
}

void CAudioParamCollector::cancelNotifications(CAudioExtParamHostBridge* listener) {
  CUnfairLockGuard lock(m_notifyLock);
  CArray<CAudioParamNotification>& entries = *m_pending;
  int32_t kept = 0;
  for (int32_t i = 0; i < entries.count; ++i)
    if (entries[i].listener != listener) entries[kept++] = entries[i];
  entries.count = kept;
}

void CAudioParamCollector::deliverPendingNotifications() {
  // An empty scope: its end delivers when nothing else is open.
  enterNotifyScope(kRegistryLevel);
  leaveNotifyScope(kRegistryLevel);
}

CAudioParamCollector::CNotifyHold::CNotifyHold() { ++t_notifyHolds; }

CAudioParamCollector::CNotifyHold::~CNotifyHold() { --t_notifyHolds; }

void CAudioParamCollector::enterNotifyScope(int32_t level) {
  CUnfairLockGuard lock(m_notifyLock);
  if (level == kParamLevel)
    ++m_paramLockDepth;
  else
    ++m_batchDepth;
}

void CAudioParamCollector::leaveNotifyScope(int32_t level) {
  for (;;) {
    m_notifyLock.lock();
    const int32_t paramDepth = m_paramLockDepth - (level == kParamLevel ? 1 : 0);
    const int32_t batchDepth = m_batchDepth - (level == kRegistryLevel ? 1 : 0);
    if (paramDepth > 0 || batchDepth > 0 || m_pending->count == 0 || t_notifyHolds > 0) {
      m_paramLockDepth = paramDepth;
      m_batchDepth = batchDepth;
      m_notifyLock.unlock();
      return;
    }
    // The depths stay raised while delivering: entries posted meanwhile wait
    // for the next pass instead of being delivered by another thread, so
    // the spare list is always back by then.
    CArray<CAudioParamNotification>* delivering = m_pending;
    m_pending = m_spare;
    m_spare = nullptr;
    m_notifyLock.unlock();
    for (const CAudioParamNotification& n : *delivering) n.listener->onParamValueChanged(n.index, n.value);
    delivering->count = 0;
    // Grown here, outside the lock, to what the list that took the posts holds.
    m_notifyLock.lock();
    const uint32_t room = std::max(m_notifyReserve, m_pending->capacity);
    m_notifyLock.unlock();
    if (delivering->capacity < room) delivering->setCapacity(room);
    m_notifyLock.lock();
    m_spare = delivering;
    m_notifyLock.unlock();
  }
}

// --- link pool

CAudioParamLink* CAudioParamCollector::takeLinkLocked() {
  if (!m_freeLinks) {
    auto* page = static_cast<CAudioParamLink*>(poolAlloc(sizeof(CAudioParamLink) * kLinkPageSize));
    m_linkPages.add(page);
    for (int32_t i = kLinkPageSize - 1; i >= 0; --i) {
      page[i].next = m_freeLinks;
      m_freeLinks = &page[i];
    }
  }
  CAudioParamLink* link = m_freeLinks;
  m_freeLinks = link->next;
  *link = CAudioParamLink{};
  return link;
}

void CAudioParamCollector::giveLinkLocked(CAudioParamLink* link) {
  link->param = nullptr;
  link->prev = nullptr;
  link->next = m_freeLinks;
  m_freeLinks = link;
}

} // namespace zel
