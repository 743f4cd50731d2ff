#include "Audio/CAudioParamLockGuard.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"

namespace zel {

void CAudioParamLockGuard::lockTopLevel() {
  // The depth rises before the lock is taken, so nothing posted under the
  // lock can be delivered while it is held.
  m_param->getCollector()->enterNotifyScope(CAudioParamCollector::kParamLevel);
  m_param->getMutex().lock();
}

CAudioParamLockGuard::CAudioParamLockGuard(CAudioParam* param, std::try_to_lock_t) : m_param(param), m_outer(nullptr) {
  CAudioParamCollector* collector = m_param->getCollector();
  collector->enterNotifyScope(CAudioParamCollector::kParamLevel);
  if (m_param->getMutex().try_lock()) return;
  // The holder keeps the depth raised, so nothing is delivered here.
  collector->leaveNotifyScope(CAudioParamCollector::kParamLevel);
  m_held = false;
}

void CAudioParamLockGuard::unlockTopLevel() {
  CAudioParamCollector* collector = m_param->getCollector();
  m_param->getMutex().unlock();
  collector->leaveNotifyScope(CAudioParamCollector::kParamLevel);
}

} // namespace zel
