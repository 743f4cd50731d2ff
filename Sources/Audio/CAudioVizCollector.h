#pragma once
// "audio:viz-collector": the audio-side hub of visualisation data of one
// plug-in instance ("plugin.viz-collector"). It keeps the instance's sources
// by name, counts the editor subscriptions of each, switches each source's
// "<name>-enable" parameter with those counts, queues the records process
// modules post for a source (at most 1,024 a source) and writes everything
// queued into a "viz-data" reply. Through the process-wide export slots
// (CAudioVizSlotManager) it shares chosen groups with the editors of other
// instances and reads what other instances share with it; that machinery
// exists only with a non-empty "export-slot-param".
//
// Attributes (read once, in init): "env" and "param-collector" (required),
// "export-slot-param", "export-opt-param1", "export-opt-param2".
//
// Threads:
//   - audio thread: processBlock, postVizData; it never creates a
//     parameter and never waits: parameter, slot and table locks are only
//     tried, and work whose lock is busy stays pending for the next block;
//   - requesting thread (the editor's, through the interface base):
//     findOrAddSource, the queue and listener operations, writeVizData,
//     writeExportSlotNames;
//   - the parameter collector's notifying thread: the export listeners,
//     which run inside a parameter write and so only flag the change: the
//     export names are made again on the main loop, outside every
//     parameter lock.
// Locks: the environment's lock guards the pending source changes and the
// force flag; the three unfair locks guard sources, local data and pending
// slot subscriptions and are held only for map and array edits (records are
// freed after unlocking); the reply mutex serialises the export phase of
// replies. No unfair lock is held while a mutex is taken.
//
// An own source's "-enable" parameter is made, with its description, by
// findOrAddSource on the requesting thread. A source that first appears
// through an export slot is made on the audio thread, without its
// parameter: the parameter is made there at a later block, only when the
// parameter collector's locks can all be had at once (tryLockForRebuild).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizCollector;

struct CAudioVizSource {
  CAudioVizCollector* collector = nullptr;
  // Counts written by the audio thread only.
  uint32_t listenCount = 0;
  uint32_t exportListenCount = 0;
  uint32_t groupListenCount[CAudioVizData::kGroupCount] = {};
  const CString* name = nullptr;
  // "<name>-enable"; null until made.
  std::atomic<CAudioParam*> enableParam{nullptr};
  // Audio thread: the value waiting to be written (-1: none).
  int8_t enableWanted = -1;
};

struct CAudioVizSourceChange {
  CAudioVizSource* source;
  int32_t delta;
};
struct CAudioVizSourceChanges : CCheckedObject {
  CArray<CAudioVizSourceChange> changes;
};

class CAudioVizCollector : public CObject, public CUpdateNotifier {
public:
  // Records a source keeps for the next reply.
  static constexpr int32_t kMaxQueuedRecords = 1024;

  CAudioVizCollector() = default;

  [[nodiscard]] CError* init() override;

  // [requesting thread] The source of that name, made on first use with its
  // enable parameter. The handle stays valid as long as the collector.
  CAudioVizSource* findOrAddSource(const CString& name);
  // [requesting thread] +1 or -1 to an own source's subscriptions, applied
  // at the next block.
  void queueSourceListen(CAudioVizSource* source);
  void queueSourceUnlisten(CAudioVizSource* source);
  // [requesting thread] A subscription of this instance's editor to a
  // source of an export slot; an index that names no slot does nothing.
  void addListener(int32_t slot, const CString& name);
  void removeListener(int32_t slot, const CString& name);

  // [audio thread] The block step, once per block: takes the pending source
  // changes and the force flag under the environment's lock and runs
  // processBlock with them.
  void processBlock();
  // [audio thread] The same with what the wrapper took under that lock
  // (takeBlockChangesLocked); the array is freed here.
  void processBlock(CAudioVizSourceChanges* pending, bool force);
  // [audio thread] Only with the environment's lock held.
  void takeBlockChangesLocked(CAudioVizSourceChanges*& pending, bool& force);
  // [audio thread] Hands over a record of a source; the collector owns it.
  void postVizData(CAudioVizSource* source, CAudioVizData* record);

  // [requesting thread] The "viz-data" payload: block time, the source
  // blocks, u32 0. Keeps the rate for the next block.
  [[nodiscard]] CError* writeVizData(COutputStream& out, double uiRate);
  // [requesting thread] The "export-slot-names" payload (u32 0 without
  // export slots).
  [[nodiscard]] CError* writeExportSlotNames(COutputStream& out);
  // [any thread] Drops every queued record of the instance (processing
  // stopped).
  void clearVizData();

  // [main thread] Recomputes the export names of the groups and publishes
  // them. Takes the six export parameters' locks one after the other.
  void updateExportNames();

  // For tests and diagnostics.
  uint32_t getCollectorId() const { return m_collectorId; }
  int32_t getClaimedSlot(int32_t group) const { return m_slotRef[group] ? m_slotRef[group]->index : -1; }
  bool hasClaimRetry() const { return m_claimRetry != 0; }

protected:
  ~CAudioVizCollector() override;
  void unlinkAll() override;

private:
  struct CSlotDelta {
    int32_t slot;
    int32_t delta;
  };
  struct CSlotListens : CCheckedObject {
    CTreeMap<CString, CArray<CSlotDelta>> map;
  };
  struct CLocalData : CCheckedObject {
    CTreeMap<CAudioVizSource*, CArray<CAudioVizData*>> map;
  };
  struct CBacklogEntry {
    CAudioVizSource* source;
    CAudioVizData* record;
    int32_t group;
  };
  class CParamListener : public CUpdateListener {
  public:
    CParamListener(CAudioVizCollector* owner, bool slotParam) : m_owner(owner), m_slotParam(slotParam) {}
    ~CParamListener() override { attach(nullptr, 0); }
    void onUpdate(const CUpdate* update) override;

  private:
    CAudioVizCollector* m_owner;
    bool m_slotParam;
  };

  // The export names made again later on the main loop, once for any number
  // of requests; the task outlives the collector, which clears its owner.
  struct CNamesTask {
    std::mutex mutex;
    CAudioVizCollector* owner = nullptr; // guarded by mutex
    std::atomic<bool> posted{false};
  };
  void requestExportNames();

  void queueSourceChange(CAudioVizSource* source, int32_t delta);
  void changeSlotListen(int32_t slot, const CString& name, int32_t delta);
  CAudioVizSource* findOrAddSourceLocked(const CString& name);
  // The enable parameter of the source, made and described.
  void makeEnableParam(CAudioVizSource* source);
  // Audio thread.
  void applyListenChange(CAudioVizSource* source, int32_t delta, int32_t group);
  bool tryWriteEnable(CAudioVizSource* source);
  void flushBacklogs();
  void exportStep(bool force);
  bool reassignSlots();
  bool readWantedSlots(int32_t wanted[CAudioVizData::kGroupCount], bool tryOnly);
  void exportRecord(CAudioVizSource* source, CAudioVizData* record, int32_t group);
  void dropRemovedData(CArray<CAudioVizData*>& removed);
  // Requesting thread: the export phase of a reply; true when the names changed.
  bool writeExportedRecords(COutputStream& out);

  CAudioVizSlotManager* m_slotManager = nullptr;
  std::recursive_mutex m_replyMutex;
  uint32_t m_lastNamesChange = 0xFFFFFFFF; // guarded by m_replyMutex
  uint32_t m_lastClaimChange = 0xFFFFFFFF; // audio thread
  CAudioParamDef* m_enableParamDef = nullptr;
  int32_t m_slotIndex[CAudioVizData::kGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1}; // audio thread
  CAudioVizSlot* m_slotRef[CAudioVizData::kGroupCount] = {};                          // audio thread
  int32_t m_claimedCount = 0;                                                         // audio thread
  uint8_t m_forceReassign = 1;  // guarded by the environment's lock
  uint8_t m_reassignRetry = 0;  // audio thread: a reassignment met a busy lock
  uint32_t m_collectorId = 0;
  uint8_t m_claimRetry = 0;     // audio thread
  CAudioEnv* m_env = nullptr;
  CAudioParamCollector* m_paramCollector = nullptr;
  CAudioVizSourceChanges* m_pendingSourceChanges = nullptr; // guarded by the environment's lock
  CUnfairLock m_sourcesLock;
  CTreeMap<CString, CAudioVizSource> m_sources; // guarded by m_sourcesLock
  CUnfairLock m_localDataLock;
  CLocalData* m_localData = nullptr; // guarded by m_localDataLock
  CUnfairLock m_slotListenLock;
  CSlotListens* m_pendingSlotListens = nullptr; // guarded by m_slotListenLock
  CSlotListens m_slotListens;                   // guarded by m_replyMutex
  // Audio thread: sources whose enable write waits for a lock, and exported
  // records whose slot was busy.
  CArray<CAudioVizSource*> m_enableBacklog;
  CArray<CBacklogEntry> m_exportBacklog;

  CAudioParam* m_exportSlotParam = nullptr;
  CAudioParam* m_groupNamesParam = nullptr;
  CAudioParam* m_instanceNameParam = nullptr;
  CAudioParam* m_hostTrackNameParam = nullptr;
  CAudioParam* m_exportOpt1Param = nullptr;
  CAudioParam* m_exportOpt2Param = nullptr;
  CParamListener* m_listeners[6] = {};
  std::shared_ptr<CNamesTask> m_namesTask = std::make_shared<CNamesTask>();
};

} // namespace zel
