#include "Audio/CAudioParamWriteBatch.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamValueBlock.h"

namespace zel {

CAudioParamWriteBatch::CAudioParamWriteBatch(CAudioParamCollector* collector) : m_collector(collector) {
  m_context.deferred = 1;
  m_context.changes = &m_changes;
  m_context.batch = this;
}

CAudioParamWriteBatch::~CAudioParamWriteBatch() {
  flush();
  if (m_inScope) m_collector->leaveNotifyScope(CAudioParamCollector::kParamLevel);
}

bool CAudioParamWriteBatch::tryLock(CAudioParam* param) {
  for (int32_t i = 0; i < m_lockCount; ++i)
    if (m_locked[i] == param) {
      m_lastLock = i;
      return true;
    }
  if (m_lockCount == kMaxLocks) flush();
  // Raised before the first lock is taken, as a single write's guard does,
  // so nothing posted under the locks is delivered while they are held.
  if (!m_inScope) {
    m_collector->enterNotifyScope(CAudioParamCollector::kParamLevel);
    m_inScope = true;
  }
  if (!param->getMutex().try_lock()) return false;
  m_lastLock = m_lockCount;
  m_lockDeferral[m_lockCount] = -1;
  m_locked[m_lockCount++] = param;
  return true;
}

void CAudioParamWriteBatch::defer(CAudioParam* param, const CAudioParamValueBlock& block) {
  const CAudioParamDeferral later = CAudioParamCollector::deferralOf(param, block);
  const bool last = m_lastLock < m_lockCount && m_locked[m_lastLock] == param;
  int32_t i = last ? m_lockDeferral[m_lastLock] : 0;
  if (!last)
    while (i < m_deferralCount && m_deferrals[i].param != param) ++i;
  if (i >= 0 && i < m_deferralCount) {
    CAudioParamCollector::foldDeferral(m_deferrals[i], later);
    return;
  }
  if (m_deferralCount == kMaxLocks) {
    m_collector->deferUpdates(m_deferrals, m_deferralCount);
    m_deferralCount = 0;
    for (int32_t k = 0; k < m_lockCount; ++k) m_lockDeferral[k] = -1;
  }
  if (last) m_lockDeferral[m_lastLock] = m_deferralCount;
  m_deferrals[m_deferralCount++] = later;
}

void CAudioParamWriteBatch::handOverChanges() {
  if (!m_changes.isEmpty()) m_collector->queueChangeList(m_changes);
}

void CAudioParamWriteBatch::flush() {
  handOverChanges();
  if (m_deferralCount) m_collector->deferUpdates(m_deferrals, m_deferralCount);
  m_deferralCount = 0;
  m_lastLock = 0;
  while (m_lockCount > 0) m_locked[--m_lockCount]->getMutex().unlock();
}

} // namespace zel
