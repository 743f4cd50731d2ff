#pragma once
// The never-waiting writes of one stretch of host events (a piece) as one
// operation on one collector: its notification scope is entered once, each
// parameter's lock is tried once and then held to the end, the audio-side
// changes collect in a list that joins the queue in one step, and the
// listeners' deferred updates fold per parameter and are recorded under one
// deferral lock. The queue, the listeners and the host then see what the
// same writes made one by one give: the changes in write order, one pending
// update a parameter over the union of its ranges.
//
// Writes take the batch's context and an adopted guard of a parameter the
// batch holds (CAudioExtParam::trySetNormalizedValue).
//
// [audio thread] Takes nothing from the system: the change records come
// from the pools as a single write's do, the rest lives in the batch.

#include <cstdint>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamChangeList.h"

namespace zel {

class CAudioParamCollector;
class CAudioParamValueBlock;

class CAudioParamWriteBatch {
public:
  // Parameters held at once; one more flushes what the batch has first.
  static constexpr int32_t kMaxLocks = 16;

  // A null collector makes a batch that takes no write (each is made alone).
  explicit CAudioParamWriteBatch(CAudioParamCollector* collector);
  // flush, then leaves the notification scope (which may deliver host
  // notifications, as the end of a single write's guard does).
  ~CAudioParamWriteBatch();
  CAudioParamWriteBatch(const CAudioParamWriteBatch&) = delete;
  CAudioParamWriteBatch& operator=(const CAudioParamWriteBatch&) = delete;

  CAudioParamCollector* getCollector() const { return m_collector; }
  // Whether the batch holds the parameter's lock: taken by the first call
  // that finds it free, held until flush. A busy lock holds nothing and is
  // tried again by the next call. The parameter must be the collector's.
  bool tryLock(CAudioParam* param);
  // The context of the batch's writes: deferred, collecting into the batch.
  const CAudioParamChangeContext& getContext() const { return m_context; }
  // From a deferred write of the batch, under its parameter's guard: the
  // write's range joins the parameter's pending update.
  void defer(CAudioParam* param, const CAudioParamValueBlock& block);
  // Hands the changes to the queue, records the pending updates and gives
  // back the locks, in that order (a single write's order); the batch may
  // go on.
  void flush();
  // Hands the changes made so far to the queue and keeps the locks and the
  // pending updates: the writes of a block's pieces, each piece's changes
  // queued on their own, one lock a parameter for all of them.
  void handOverChanges();

private:
  CAudioParamCollector* m_collector;
  CAudioParamChangeList m_changes;
  CAudioParamChangeContext m_context;
  bool m_inScope = false;
  int32_t m_lockCount = 0;
  int32_t m_deferralCount = 0;
  int32_t m_lastLock = 0; // the slot tryLock found or took last
  CAudioParam* m_locked[kMaxLocks];
  // The slot's deferral index, -1 while none; writes defer the parameter
  // they locked last, so its deferral needs no search.
  int32_t m_lockDeferral[kMaxLocks];
  // A deferral a parameter at most; derived writes to parameters the batch
  // did not lock may fill the array, which then is recorded early.
  CAudioParamDeferral m_deferrals[kMaxLocks];
};

} // namespace zel
