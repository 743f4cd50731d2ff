#include "Audio/CAudioVizSlotManager.h"

#include "Audio/StreamFields.h"
#include "Core/COutputStream.h"

namespace zel {

namespace {

std::recursive_mutex& sharedMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The process-wide table; freed when the library is unloaded.
struct SharedTable {
  CAudioVizSlotManager* table = nullptr;
  ~SharedTable() { delete table; }
};
SharedTable& shared() {
  static SharedTable s;
  return s;
}

using CMutexGuard = std::lock_guard<std::recursive_mutex>;

} // namespace

CAudioVizSlotManager::CAudioVizSlotManager() {
  for (int32_t i = 0; i < kSlotCount; ++i) m_slots[i].index = i;
}

CAudioVizSlotManager::~CAudioVizSlotManager() {
  for (CAudioVizSlot& slot : m_slots) {
    delete slot.pendingListens;
    delete slot.listens;
    freeQueues(slot.dataQueues);
    for (CAudioVizSlotName* n : slot.names) delete n;
  }
}

CAudioVizSlotManager* CAudioVizSlotManager::connect(uint32_t& collectorId) {
  CMutexGuard lock(sharedMutex());
  SharedTable& s = shared();
  if (!s.table) s.table = new CAudioVizSlotManager();
  collectorId = ++s.table->m_instanceCounter;
  return s.table;
}

CAudioVizSlotManager* CAudioVizSlotManager::exchangeShared(CAudioVizSlotManager* table) {
  CMutexGuard lock(sharedMutex());
  CAudioVizSlotManager* old = shared().table;
  shared().table = table;
  return old;
}

// --- ownership

CAudioVizSlot* CAudioVizSlotManager::tryClaimSlot(int32_t index, uint32_t collectorId, bool* busy) {
  *busy = false;
  CAudioVizSlot* slot = getSlot(index);
  if (!slot) return nullptr;
  if (!slot->dataMutex.try_lock()) {
    *busy = true;
    return nullptr;
  }
  const bool claimed = slot->owner == -1;
  if (claimed) slot->owner = int32_t(collectorId);
  slot->dataMutex.unlock();
  return claimed ? slot : nullptr;
}

bool CAudioVizSlotManager::tryReleaseSlot(int32_t index, uint32_t collectorId) {
  CAudioVizSlot* slot = getSlot(index);
  if (!slot) return true;
  if (!slot->dataMutex.try_lock()) return false;
  if (slot->owner == int32_t(collectorId)) {
    slot->owner = -1;
    CAudioVizSlotQueues* queues = slot->dataQueues;
    slot->dataQueues = nullptr;
    freeQueues(queues);
  }
  slot->dataMutex.unlock();
  // A slot is given up because its group's slot number changed, and the
  // names followed that change already (setExportNames); so a busy table
  // leaves the name to them.
  if (m_mutex.try_lock()) {
    removeNameLocked(slot, collectorId);
    m_mutex.unlock();
  }
  return true;
}

void CAudioVizSlotManager::releaseSlot(int32_t index, uint32_t collectorId) {
  CAudioVizSlot* slot = getSlot(index);
  if (!slot) return;
  CAudioVizSlotQueues* queues = nullptr;
  {
    CMutexGuard lock(slot->dataMutex);
    if (slot->owner != int32_t(collectorId)) return;
    slot->owner = -1;
    queues = slot->dataQueues;
    slot->dataQueues = nullptr;
  }
  releaseDataQueues(slot, queues);
  CMutexGuard lock(m_mutex);
  removeNameLocked(slot, collectorId);
}

void CAudioVizSlotManager::removeNameLocked(CAudioVizSlot* slot, uint32_t collectorId) {
  CArray<CAudioVizSlotName*>& names = slot->names;
  for (int32_t i = 0; i < names.count; ++i) {
    if (names[i]->collectorId != collectorId) continue;
    delete names[i];
    for (int32_t j = i + 1; j < names.count; ++j) names[j - 1] = names[j];
    --names.count;
    if (names.count == 0 || i == 0) m_changeCounter.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
}

// --- subscriptions

void CAudioVizSlotManager::changeListen(CAudioVizSlot* slot, const CString& name, int32_t delta) {
  CMutexGuard lock(slot->listenMutex);
  if (!slot->pendingListens) slot->pendingListens = new CAudioVizListenCounts();
  auto* node = slot->pendingListens->find(name);
  if (!node) {
    slot->pendingListens->findOrInsert(name)->value = delta;
  } else if (node->value + delta == 0) {
    slot->pendingListens->erase(node);
  } else {
    node->value += delta;
  }
}

void CAudioVizSlotManager::addSlotListener(int32_t index, const CString& name) {
  if (CAudioVizSlot* slot = getSlot(index)) changeListen(slot, name, 1);
}

void CAudioVizSlotManager::removeSlotListener(int32_t index, const CString& name) {
  if (CAudioVizSlot* slot = getSlot(index)) changeListen(slot, name, -1);
}

CAudioVizListenCounts* CAudioVizSlotManager::tryTakePendingListens(CAudioVizSlot* slot) {
  if (!slot->listenMutex.try_lock()) return nullptr;
  CAudioVizListenCounts* taken = slot->pendingListens;
  slot->pendingListens = nullptr;
  slot->listenMutex.unlock();
  return taken;
}

// --- queues

bool CAudioVizSlotManager::tryPushData(CAudioVizSlot* slot, const CString& name, CAudioVizData* record,
                                       uint32_t listenerCount, double time) {
  if (!slot->dataMutex.try_lock()) return false;
  if (!slot->dataQueues) slot->dataQueues = new CAudioVizSlotQueues();
  CAudioVizSlotQueue& queue = slot->dataQueues->findOrInsert(name)->value;
  auto* entry = new CAudioVizSlotEntry();
  entry->time = time;
  entry->record = record;
  entry->listenerCount = listenerCount;
  entry->prev = queue.tail;
  if (queue.tail) queue.tail->next = entry;
  else queue.head = entry;
  queue.tail = entry;
  slot->dataMutex.unlock();
  return true;
}

void CAudioVizSlotManager::tryPruneData(CAudioVizSlot* slot, double now) {
  if (!slot->dataMutex.try_lock()) return;
  if (slot->dataQueues) {
    const double limit = now - kMaxEntryAge;
    for (auto* node = slot->dataQueues->first(); node; node = CAudioVizSlotQueues::next(node)) {
      CAudioVizSlotQueue& queue = node->value;
      CAudioVizSlotEntry* keep = queue.head;
      while (keep && keep->time < limit) keep = keep->next;
      if (keep == queue.head) continue;
      CAudioVizSlotEntry* cut = queue.head; // the unlinked run, oldest first
      if (keep) {
        keep->prev->next = nullptr;
        keep->prev = nullptr;
        queue.head = keep;
      } else {
        queue.head = queue.tail = nullptr;
      }
      freeEntries(cut);
    }
  }
  slot->dataMutex.unlock();
}

bool CAudioVizSlotManager::tryDropQueue(CAudioVizSlot* slot, const CString& name) {
  if (!slot->dataMutex.try_lock()) return false;
  if (slot->dataQueues) {
    if (auto* node = slot->dataQueues->find(name)) {
      freeEntries(node->value.head);
      slot->dataQueues->erase(node);
    }
  }
  slot->dataMutex.unlock();
  return true;
}

void CAudioVizSlotManager::clearDataQueues(CAudioVizSlot* slot) {
  CAudioVizSlotQueues* queues;
  {
    CMutexGuard lock(slot->dataMutex);
    queues = slot->dataQueues;
    slot->dataQueues = nullptr;
  }
  releaseDataQueues(slot, queues);
}

void CAudioVizSlotManager::releaseDataQueues(CAudioVizSlot* slot, CAudioVizSlotQueues* queues) {
  if (!queues) return;
  CMutexGuard lock(slot->dataMutex);
  freeQueues(queues);
}

// With the slot's dataMutex held: drops each entry's reference and frees it.
void CAudioVizSlotManager::freeEntries(CAudioVizSlotEntry* head) {
  while (head) {
    CAudioVizSlotEntry* next = head->next;
    head->record->dropRef();
    delete head;
    head = next;
  }
}

void CAudioVizSlotManager::freeQueues(CAudioVizSlotQueues* queues) {
  if (!queues) return;
  for (auto* node = queues->first(); node; node = CAudioVizSlotQueues::next(node)) freeEntries(node->value.head);
  delete queues;
}

void CAudioVizSlotManager::takeUnread(CAudioVizSlot* slot, const CString& name, uint32_t collectorId,
                                      CArray<CAudioVizData*>& out) {
  CMutexGuard lock(slot->dataMutex);
  if (!slot->dataQueues) return;
  auto* node = slot->dataQueues->find(name);
  if (!node) return;
  CAudioVizSlotQueue& queue = node->value;
  for (CAudioVizSlotEntry* entry = queue.tail; entry;) {
    CAudioVizSlotEntry* older = entry->prev;
    bool seen = false;
    for (uint32_t id : entry->readers) seen |= id == collectorId;
    if (seen) break;
    entry->record->addRef();
    out.add(entry->record);
    if (uint32_t(entry->readers.count) + 1 >= entry->listenerCount) {
      // Every counted subscription has it now.
      if (entry->prev) entry->prev->next = entry->next;
      else queue.head = entry->next;
      if (entry->next) entry->next->prev = entry->prev;
      else queue.tail = entry->prev;
      entry->next = nullptr;
      freeEntries(entry);
    } else {
      entry->readers.add(collectorId);
    }
    entry = older;
  }
}

void CAudioVizSlotManager::dropRecords(CAudioVizSlot* slot, CArray<CAudioVizData*>& records) {
  if (records.count == 0) return;
  CMutexGuard lock(slot->dataMutex);
  for (CAudioVizData* r : records) r->dropRef();
  records.count = 0;
}

// --- names

void CAudioVizSlotManager::setExportNames(uint32_t collectorId, const CTreeMap<int32_t, CString>& names) {
  CMutexGuard lock(m_mutex);
  bool changed = false;
  for (CAudioVizSlot& slot : m_slots) {
    if (slot.names.count == 0 || names.find(slot.index)) continue;
    for (int32_t i = 0; i < slot.names.count; ++i) {
      if (slot.names[i]->collectorId != collectorId) continue;
      delete slot.names[i];
      for (int32_t j = i + 1; j < slot.names.count; ++j) slot.names[j - 1] = slot.names[j];
      --slot.names.count;
      changed |= slot.names.count == 0 || i == 0;
      break;
    }
  }
  for (auto* node = names.first(); node; node = CTreeMap<int32_t, CString>::next(node)) {
    CAudioVizSlot* slot = getSlot(node->key);
    if (!slot) continue;
    int32_t at = -1;
    for (int32_t i = 0; i < slot->names.count && at < 0; ++i)
      if (slot->names[i]->collectorId == collectorId) at = i;
    if (at >= 0) {
      CString& current = slot->names[at]->name;
      if (current.getLength() != node->value.getLength() || current.compare(node->value) != 0) {
        current = node->value;
        changed |= at == 0;
      }
    } else {
      auto* entry = new CAudioVizSlotName();
      entry->collectorId = collectorId;
      entry->name = node->value;
      changed |= slot->names.count == 0;
      slot->names.add(entry);
    }
  }
  if (changed) m_changeCounter.fetch_add(1, std::memory_order_acq_rel);
}

CError* CAudioVizSlotManager::writeExportSlotNames(COutputStream& out) {
  CMutexGuard lock(m_mutex);
  uint32_t named = 0;
  for (CAudioVizSlot& slot : m_slots) named += slot.names.count > 0 ? 1 : 0;
  if (CError* e = writeU32(out, named)) return ZEL_PASS_ERROR(e, g_emptyString);
  for (CAudioVizSlot& slot : m_slots) {
    if (slot.names.count == 0) continue;
    if (CError* e = writeU32(out, uint32_t(slot.index))) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = out.writeString(slot.names[0]->name)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CAudioVizSlotManager::readExportSlotNames(CInputStream& in, CTreeMap<int32_t, CString>& names) {
  names.clear();
  uint32_t count = 0;
  if (CError* e = readU32(in, count)) return ZEL_PASS_ERROR(e, g_emptyString);
  // Each entry takes at least its index and its string length.
  if (CError* e = checkVizBytes(in, uint64_t(count) * 8, "@zelstr_CAudioVizSlotManager_readExportSlotNames_TooMany Export slot name table needs %1 bytes more than it holds."))
    return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    if (CError* e = readU32(in, index)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (!isSlotIndex(index))
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioVizSlotManager_readExportSlotNames_BadSlot Export slot index %1 names no slot.",
                       CString::fromInt64(index));
    CString name;
    if (CError* e = in.readString(name)) return ZEL_PASS_ERROR(e, g_emptyString);
    names.findOrInsert(int32_t(index))->value = name;
  }
  return nullptr;
}

} // namespace zel
