#pragma once
// The process-wide table of 48 visualisation export slots. An instance
// exports a group by claiming a slot (its collector becomes the slot's
// owner) and naming it; editors of any instance subscribe to a source of a
// slot and pick its records up from the slot's queues.
//
// A slot's published name is the name of its first names entry: it exists
// as long as some collector names the slot, whether or not that collector
// owns it. Subscriptions collect in pendingListens and are applied by the
// owner's audio thread, so they outlive owners. A queue entry lives until
// every subscription counted at push time has taken it, or until it is
// 0.75 s older than the owner's audio clock.
//
// Locks: a collector's reply mutex, then a slot's dataMutex; the table's
// mutex is taken alone or after a reply mutex, never together with a slot
// mutex; listenMutex is taken alone. Editor threads lock them; audio
// threads only try them (the try... forms) and retry at a later block.
// Record reference counts change only under the slot's dataMutex; entries
// are freed after they were unlinked under it.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class COutputStream;

// One record in a slot queue.
struct CAudioVizSlotEntry : CCheckedObject {
  double time = 0.0;                 // the owner's clock at push time
  CAudioVizData* record = nullptr;   // holds one reference
  CArray<uint32_t> readers;          // collector ids that took the record
  uint32_t listenerCount = 0;        // subscriptions counted at push time
  CAudioVizSlotEntry* next = nullptr; // towards the newer entry
  CAudioVizSlotEntry* prev = nullptr; // towards the older entry
};

// One source's queue: head the oldest entry, tail the newest.
struct CAudioVizSlotQueue {
  CAudioVizSlotEntry* head = nullptr;
  CAudioVizSlotEntry* tail = nullptr;
};

// Pooled maps, so that the audio thread may free what an editor made.
struct CAudioVizSlotQueues : CCheckedObject, CTreeMap<CString, CAudioVizSlotQueue> {};
struct CAudioVizListenCounts : CCheckedObject, CTreeMap<CString, int32_t> {};

struct CAudioVizSlotName : CCheckedObject {
  uint32_t collectorId = 0;
  CString name;
};

struct CAudioVizSlot {
  std::recursive_mutex dataMutex;
  std::recursive_mutex listenMutex;
  CAudioVizListenCounts* pendingListens = nullptr; // guarded by listenMutex
  CAudioVizListenCounts* listens = nullptr;        // the owner's audio thread only
  int32_t owner = -1;                              // guarded by dataMutex
  CArray<CAudioVizSlotName*> names;                // guarded by the table's mutex
  CAudioVizSlotQueues* dataQueues = nullptr;       // guarded by dataMutex
  int32_t index = 0;
};

class CAudioVizSlotManager : public CCheckedObject {
public:
  static constexpr int32_t kSlotCount = 48;
  // Entries older than this many seconds of the owner's clock are pruned.
  static constexpr double kMaxEntryAge = 0.75;

  CAudioVizSlotManager();
  ~CAudioVizSlotManager();
  CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
  CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

  // [any thread] The process-wide table, made on first use, and a new
  // collector id from it (1 for the first collector that connects).
  static CAudioVizSlotManager* connect(uint32_t& collectorId);
  // [any thread] Replaces the process-wide table (null: a new one is made
  // on next use) and returns the old one, which the caller then owns. For
  // tests, which need a fresh table.
  static CAudioVizSlotManager* exchangeShared(CAudioVizSlotManager* table);

  // Whether the index names a slot (0 to 47).
  static bool isSlotIndex(int64_t index) { return index >= 0 && index < kSlotCount; }
  CAudioVizSlot* getSlot(int32_t index) { return isSlotIndex(index) ? &m_slots[index] : nullptr; }

  // [any thread] Incremented whenever the published name of a slot changes.
  uint32_t getChangeCounter() const { return m_changeCounter.load(std::memory_order_acquire); }

  // [audio thread] Makes the collector the owner of a free slot; null when
  // the slot has an owner (this one included), when the index names no
  // slot, or when its mutex is busy (*busy set, try again later).
  CAudioVizSlot* tryClaimSlot(int32_t index, uint32_t collectorId, bool* busy);
  // [audio thread] Ends the collector's ownership: its queues are released
  // and its first name entry removed (left to setExportNames when the table
  // is busy). False when the slot was busy and nothing changed.
  bool tryReleaseSlot(int32_t index, uint32_t collectorId);
  // [any thread] Ends the ownership, waiting for the locks (unlinkAll).
  void releaseSlot(int32_t index, uint32_t collectorId);

  // [any thread] +1 or -1 to the slot's pending subscription change of the
  // name; an entry that comes back to 0 is removed. No slot: nothing.
  void addSlotListener(int32_t index, const CString& name);
  void removeSlotListener(int32_t index, const CString& name);
  // [audio thread] Takes the slot's pending subscription changes (null when
  // there are none or the mutex is busy).
  CAudioVizListenCounts* tryTakePendingListens(CAudioVizSlot* slot);

  // [audio thread] Appends the record (whose reference the queue takes
  // over) to the name's queue; false, nothing taken, when the mutex is busy.
  bool tryPushData(CAudioVizSlot* slot, const CString& name, CAudioVizData* record, uint32_t listenerCount,
                   double time);
  // [audio thread] Drops the entries older than now - 0.75 s; nothing when
  // the mutex is busy.
  void tryPruneData(CAudioVizSlot* slot, double now);
  // [audio thread] Takes the name's queue out of the slot and releases it;
  // false when the mutex is busy.
  bool tryDropQueue(CAudioVizSlot* slot, const CString& name);
  // [any thread] Takes every queue out of the slot and releases them.
  void clearDataQueues(CAudioVizSlot* slot);
  // [any thread] Releases a queue map taken out of a slot.
  void releaseDataQueues(CAudioVizSlot* slot, CAudioVizSlotQueues* queues);

  // [editor thread] Takes, for the reading collector, the entries of the
  // name's queue that it has not seen, newest first, each record with one
  // more reference (the caller drops it with dropRecords). Entries every
  // counted subscription has taken are unlinked and freed.
  void takeUnread(CAudioVizSlot* slot, const CString& name, uint32_t collectorId, CArray<CAudioVizData*>& out);
  // [any thread] Drops one reference of each record, under the slot's mutex.
  void dropRecords(CAudioVizSlot* slot, CArray<CAudioVizData*>& records);

  // [any thread] Makes the collector's name entries match the map (slot
  // index to export name).
  void setExportNames(uint32_t collectorId, const CTreeMap<int32_t, CString>& names);
  // [any thread] u32 count of named slots, then per slot in ascending order
  // u32 index and its published name. Write failures are returned.
  [[nodiscard]] CError* writeExportSlotNames(COutputStream& out);

  // [any thread] Reads a name table as writeExportSlotNames writes it into
  // names (emptied first). A count the bytes cannot hold or an index that
  // names no slot is an error; names then holds what was read before.
  [[nodiscard]] static CError* readExportSlotNames(CInputStream& in, CTreeMap<int32_t, CString>& names);

private:
  // Under the table's mutex: removes the collector's first entry of the slot.
  void removeNameLocked(CAudioVizSlot* slot, uint32_t collectorId);
  static void freeEntries(CAudioVizSlotEntry* head);
  static void freeQueues(CAudioVizSlotQueues* queues);
  static void changeListen(CAudioVizSlot* slot, const CString& name, int32_t delta);

  std::recursive_mutex m_mutex;
  std::atomic<uint32_t> m_changeCounter{0}; // changed under m_mutex
  CAudioVizSlot m_slots[kSlotCount];
  uint32_t m_instanceCounter = 0; // guarded by the process-wide mutex
};

} // namespace zel
