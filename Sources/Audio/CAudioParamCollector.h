#pragma once
// "audio:param-collector": the owner of every parameter of one plug-in
// instance, keyed by full name. It follows the parameter name remaps that
// processes register, runs the two notification paths of the parameter side
// and holds the audio-side change queue, the pool of process links and the
// shared parameters (CAudioParamSharedParam.h).
//
// Notification paths:
//   - every parameter write sends one CAudioParamUpdate through this notifier
//     to the listeners attached under the parameter, on the writing thread,
//     inside the write;
//     (a write whose context is deferred, made by a thread that must never
//     wait, leaves the update pending instead: deliverDeferredUpdates sends
//     one per parameter later, over what the writes changed);
//   - host value notifications are posted (postNotification) and wait until
//     no thread holds a top-level parameter guard and no registry batch runs;
//     the thread that ends the last of them delivers them, outside every lock.
//
// Locks, in the order they may be taken: the collector mutex (parameter map,
// bound flag), parameter locks, then the short unfair locks: the notification
// lock (depths, pending notifications), the link-pool lock (link records and
// the parameters' link lists) and the audio environment's lock (the change
// queue). No unfair lock is held while a listener runs.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CAppData;
class CAudioEnv;
class CAudioExtParamHostBridge;
class CAudioParamRegistry;
struct CAudioBlockSchedule;
struct CAudioParamLink;

// One deferred host notification.
struct CAudioParamNotification {
  CAudioExtParamHostBridge* listener;
  uint32_t index;
  double value;
};

class CAudioParamCollector : public CObject, public CUpdateNotifier {
public:
  // Notification scope levels.
  static constexpr int32_t kParamLevel = 0;
  static constexpr int32_t kRegistryLevel = 1;
  // Link records per pool page.
  static constexpr int32_t kLinkPageSize = 256;

  // A registry batch for the scope: entered before the holder takes its own
  // mutexes and left after it released them (declare it first), so the
  // deferred notifications of the batch go out outside those mutexes.
  class CBatch {
  public:
    explicit CBatch(CAudioParamCollector* collector) : m_collector(collector) {
      if (m_collector) m_collector->enterNotifyScope(kRegistryLevel);
    }
    ~CBatch() {
      if (m_collector) m_collector->leaveNotifyScope(kRegistryLevel);
    }
    CBatch(const CBatch&) = delete;
    CBatch& operator=(const CBatch&) = delete;

  private:
    CAudioParamCollector* m_collector;
  };

  class CSharedParam;

  CAudioParamCollector() = default;

  // Base init, then the CAudioEnv named by "env" (required). Errors carry the
  // collector's full name.
  [[nodiscard]] CError* init() override;

  CAudioEnv* getAudioEnv() const { return m_env; }

  // --- parameters
  // [any thread] The parameter of that full name, created (without a
  // description) on the first request. Never fails; the address stays valid
  // as long as the collector lives.
  CAudioParam* getParam(const CString& fullName);
  // [any thread] How many parameters the collector holds.
  int32_t getParamCount();
  // [any thread] The parameter at the end of the rename chain that starts at
  // the name. Reads the remap table without a lock: the table changes only
  // while processes are built or destroyed.
  CAudioParam* getRemappedParam(const CString& fullName);
  // [any thread] Whether the table renames the name to a different name.
  bool isParamRemapped(const CString& fullName) const;
  // The final name of the rename chain that starts at the name.
  CString resolveRemap(const CString& fullName) const;

  // --- graph rebuilds on the audio thread, which must never wait
  // [audio thread] Try-locks the collector mutex, then every parameter's
  // lock, in map order, then holds the notifier (tryHoldNotify); when one is
  // busy, gives back what it took and returns false. While it holds them, building and destroying processes
  // (parameters, descriptions, filters, bindings) takes these locks without
  // waiting. Nests: an inner call on the same thread succeeds at once.
  bool tryLockForRebuild();
  // [audio thread] Gives back what the matching successful
  // tryLockForRebuild took. Parameters made meanwhile were never locked.
  void unlockAfterRebuild();

  // --- registries
  // Called by a registry when it is set up and when it is unlinked; the
  // offer order (longest hierarchy first, equal ones in the order added) is
  // rebuilt.
  void addRegistry(CAudioParamRegistry* registry);
  void removeRegistry(CAudioParamRegistry* registry);
  // The registry whose full name is the name; null when none.
  CAudioParamRegistry* findRegistry(const CString& fullName);
  // Once, when the instance is initialised: offers every parameter to the
  // registries, in ascending full-name order, and from now on each new one;
  // then every registry applies its initial preset. A second call does
  // nothing.
  void bindParams();
  // The registries in offer order.
  void getRegistries(CArray<CAudioParamRegistry*>& out);

  // --- remaps (while processes are built or destroyed)
  // Renames oldName to newName, or moves an existing rename of oldName to
  // newName, and counts one more use of it. A rename that would close a cycle
  // is refused and changes nothing.
  [[nodiscard]] CError* addParamRemap(const CString& oldName, const CString& newName);
  // Gives back one use of oldName's rename; the last use removes it. An
  // unknown name is ignored.
  void releaseParamRemap(const CString& oldName);
  // The uses of oldName's rename; 0 when there is none.
  int32_t getRemapUseCount(const CString& oldName) const;

  // --- shared parameters (while processes are built)
  // Mirrors the first value of the parameter of that full name into the
  // store's item dataName: the parameter takes the stored item now and
  // follows every later store of it; its writes store it again.
  void addSharedParam(const CString& fullName, CAppData* store, const CString& dataName);

  // --- audio side
  // [any thread] Hands one write to the audio side: immediate writes go into
  // the audio-side copy at once (only while the graph is built and
  // processing is stopped); others are copied into a record and queued under
  // the audio environment's lock, merged into an earlier record of the same
  // parameter and group while processing is stopped.
  void queueAudioChange(CAudioParam* param, const CAudioParamValueBlock& block, bool immediate);
  // [any thread] Hands a list collected through a change context to the
  // queue in one step (merged while processing is stopped); list is left
  // empty.
  void takeChangeList(CAudioParamChangeList& list);
  // [any thread] Hands a list to the queue as queueAudioChange would hand
  // its records one by one (merged while processing is stopped, the first
  // into the second too); list is left empty.
  void queueChangeList(CAudioParamChangeList& list);
  // [audio thread] Applies a taken queue to the audio-side copies and marks
  // the linked processes that each change reaches. Takes no lock.
  static void applyAudioChanges(const CAudioParamChangeList& queue);
  // [audio thread] The block start: takes the whole queue under the audio
  // environment's lock, applies it and frees it; returns the number of
  // changes applied.
  int32_t processAudioChanges();
  // [audio thread] The same in two steps, for a caller that takes more than
  // the queue in its lock section: only with the audio environment's lock
  // held, takes the whole queue (null when empty); then, outside the lock,
  // applies and frees what was taken (null is fine) and returns its count.
  CAudioParamChangeList* takeAudioQueueLocked();
  static int32_t applyAndFreeAudioQueue(CAudioParamChangeList* queue);
  // [audio thread] For a block the graph runs once (CAudioBlockSchedule).
  // Whether every change of the list writes in place and every process
  // linked to its parameter follows pieces; appends the changes to the
  // schedule's table, adds their parameters to its list (with the
  // processes following each) and the written values as they now stand to
  // its saved values. False when any does not, or a schedule array is full.
  static bool scheduleChanges(const CAudioParamChangeList& list, CAudioBlockSchedule& schedule);
  // Writes the values of piece k's changes of the selected parameters into
  // the audio-side copies without marking any process; with `changed`,
  // then marks the links of the process whose changed flag that is, as
  // applyAudioChanges would.
  static void applyScheduledChanges(const CAudioBlockSchedule& schedule, int32_t k, uint32_t selected,
                                    uint8_t* changed);
  // The mask words of the links of that process that piece k's changes of
  // the selected parameters reach, into `words` (duplicates kept; 0: none
  // reaches it); -1 when more than `capacity`.
  static int32_t reachedMaskWords(const CAudioBlockSchedule& schedule, int32_t k, uint32_t selected,
                                  const uint8_t* changed, const uint32_t** words, int32_t capacity);
  // A process done with the block gives the selected parameters their
  // block-start values back, but the last process following a parameter
  // leaves the block-end values it wrote (marked in leftAtEnd).
  static void rewindScheduledChanges(CAudioBlockSchedule& schedule, uint32_t selected);
  // After the block: applies every change not left in place, in order, and
  // marks the links of processes that did not take them, as
  // applyAudioChanges would; frees the lists.
  static void finishScheduledChanges(CAudioBlockSchedule& schedule);
  // [any thread] Diagnostics: the changes waiting in the queue.
  int32_t getQueuedChangeCount();

  // --- deferred listener updates
  // [any thread] Under the parameter's guard, for a deferred write of group
  // 0 or above: the parameter's pending update takes in the block's range
  // (a new one joins the end of the pending list). A pending update of
  // another group or originator widens to every group and no originator.
  // Takes nothing from the system.
  void deferUpdate(CAudioParam* param, const CAudioParamValueBlock& block);
  // The pending range of one deferred write, and a later one folded into an
  // earlier as deferUpdate folds them.
  using CDeferral = CAudioParamDeferral;
  static CDeferral deferralOf(CAudioParam* param, const CAudioParamValueBlock& block);
  static void foldDeferral(CDeferral& into, const CDeferral& later);
  // [any thread] deferUpdate for n ranges under one lock, each under its
  // parameter's guard.
  void deferUpdates(const CDeferral* deferrals, int32_t n);
  // [any thread] Never waits: sends the pending updates, oldest first, each
  // as one update over the parameter's current values in its range, under
  // the parameter's lock. One whose parameter lock or this notifier is busy
  // stays pending in its place. Returns how many stay pending.
  int32_t deliverDeferredUpdates();

  // --- deferred host notifications
  // [any thread] Appends an entry, or gives a pending one of the same
  // listener and index the new value; it is delivered by the thread that
  // ends the last top-level guard or registry batch. Posters hold a guard.
  // The entries live in storage kept from one delivery to the next, so a
  // listener and index posted before take nothing from the system.
  void postNotification(CAudioExtParamHostBridge* listener, uint32_t index, double value);
  // [main thread] Makes room ahead of processing for n pending entries and
  // one for each registry and shared parameter: what the audio thread posts
  // for that many listener-index pairs then fits the storage made here.
  void reserveNotifications(uint32_t n);
  // [any thread] Drops the pending entries of a listener that goes away.
  void cancelNotifications(CAudioExtParamHostBridge* listener);
  // [any thread] Raises the depth of the level by one (guards do this for
  // kParamLevel; registry batches for kRegistryLevel before taking their own
  // mutex).
  void enterNotifyScope(int32_t level);
  // [any thread] Lowers the depth of the level by one. When that leaves both
  // depths at 0 the pending entries are delivered first, pass after pass
  // with the depths still raised, so entries posted during delivery go out
  // in the next pass; the depths drop in the pass that finds nothing.
  void leaveNotifyScope(int32_t level);
  // [any thread but the audio thread] Delivers what a hold left pending,
  // unless a scope is open (its end delivers then).
  void deliverPendingNotifications();

  // [audio thread] While one is alive on a thread, the end of the last scope
  // on that thread delivers nothing: the entries wait for the next scope end
  // on another thread or for deliverPendingNotifications(), so the host is
  // never called from inside its own process call.
  class CNotifyHold {
  public:
    CNotifyHold();
    ~CNotifyHold();
    CNotifyHold(const CNotifyHold&) = delete;
    CNotifyHold& operator=(const CNotifyHold&) = delete;
  };

protected:
  ~CAudioParamCollector() override;

private:
  // A scheduled change's values into its parameter's audio-side copy:
  // scheduleChanges took only writes in place, for which the copy is all
  // that applyValues would do (and what rewindScheduledChanges undoes).
  static void writeScheduledValues(const CAudioParamChange& change);
  // The processes linked to the parameter, each counted once.
  static int32_t countLinkedProcesses(const CAudioParam* param);
  friend class CAudioParam;

  struct CRemap {
    CString newName;
    int32_t useCount;
  };

  // [any thread] Link pool: a record off the free list (a new page of
  // kLinkPageSize when it is empty) and back. Only with m_linkLock held.
  // Whether the rename chain from start reaches name (start included).
  bool chainPasses(const CString& start, const CString& name) const;

  // Offers a parameter as getParam does once bound; with m_mutex held.
  void offerLocked(const CString& fullName, CAudioParam* param);
  void rebuildRegistryList();

  CAudioParamLink* takeLinkLocked();
  void giveLinkLocked(CAudioParamLink* link);
  CUnfairLock& getLinkLock() { return m_linkLock; }

  uint8_t m_bound = 0; // guarded by m_mutex
  CAudioEnv* m_env = nullptr;
  CAudioParamChangeList* m_queue = nullptr; // guarded by m_env's lock

  std::recursive_mutex m_mutex;
  CTreeMap<CString, CAudioParam> m_params; // guarded by m_mutex
  // By hierarchy prefix length, and the offer order made from it.
  CTreeMap<int32_t, CArray<CAudioParamRegistry*>> m_registryMap; // guarded by m_mutex
  CArray<CAudioParamRegistry*> m_registryList;                   // guarded by m_mutex

  CUnfairLock m_linkLock;
  CArray<CAudioParamLink*> m_linkPages; // guarded by m_linkLock
  CAudioParamLink* m_freeLinks = nullptr; // guarded by m_linkLock

  CUnfairLock m_deferLock;
  CAudioParam* m_deferHead = nullptr; // guarded by m_deferLock
  CAudioParam* m_deferTail = nullptr; // guarded by m_deferLock
  std::atomic<bool> m_delivering{false};

  CUnfairLock m_notifyLock;
  // Two lists of entries: one takes posts while the other is delivered.
  // m_spare is null while its list is out for delivery.
  CArray<CAudioParamNotification> m_notifyLists[2];
  CArray<CAudioParamNotification>* m_pending = &m_notifyLists[0]; // guarded by m_notifyLock
  CArray<CAudioParamNotification>* m_spare = &m_notifyLists[1];   // guarded by m_notifyLock
  uint32_t m_notifyReserve = 0;                                   // guarded by m_notifyLock
  int32_t m_batchDepth = 0;        // guarded by m_notifyLock
  int32_t m_paramLockDepth = 0;    // guarded by m_notifyLock

  CTreeMap<CString, CRemap> m_remaps;

  // The parameters the rebuild locks hold, one frame per nesting level;
  // used only by the thread that holds m_mutex.
  CArray<CAudioParam*> m_rebuildLocked;
  CArray<int32_t> m_rebuildFrames;

  CArray<CSharedParam*> m_sharedParams; // guarded by m_mutex
};

} // namespace zel
