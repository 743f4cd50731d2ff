#pragma once
// One parameter of a plug-in instance: a named matrix of values (groups x
// elements x components), created and owned by the parameter collector.

#include <mutex>

#include "Core/CString.h"

namespace zel {

class CAudioParamCollector;
struct CAudioParamLink;

class CAudioParam {
public:
  CAudioParam() = default;
  ~CAudioParam();
  CAudioParam(const CAudioParam&) = delete;
  CAudioParam& operator=(const CAudioParam&) = delete;

  CAudioParamCollector* getCollector() const { return m_collector; }
  // The collector's key of this parameter.
  const CString& getFullName() const { return m_fullName ? *m_fullName : g_emptyString; }
  // The parameter lock; taken through CAudioParamLockGuard.
  std::recursive_mutex& getMutex() { return m_mutex; }

private:
  friend class CAudioParamCollector;

  std::recursive_mutex m_mutex;
  CAudioParamCollector* m_collector = nullptr;
  const CString* m_fullName = nullptr; // the collector's map key
  CAudioParamLink* m_linkHead = nullptr; // guarded by the collector's link-pool lock
  CAudioParamLink* m_linkTail = nullptr;
};

} // namespace zel
