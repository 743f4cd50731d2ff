#pragma once
// The scoped parameter lock. A top-level guard (no outer guard) raises the
// collector's param-lock depth and then locks the parameter's recursive
// mutex; its release unlocks the mutex and then leaves the collector's
// notification scope, so the last top-level guard of any thread delivers the
// deferred host notifications outside every parameter lock.
//
// A nested guard locks nothing and changes no depth: the outermost guard it
// is nested in covers the whole operation, writes to other parameters
// included. Callers pass their guard down as the outer guard of every
// parameter operation they call.

#include <mutex>

namespace zel {

class CAudioParam;

class CAudioParamLockGuard {
public:
  // [any thread] outer may be null (top-level) or any guard of this thread,
  // of this or another parameter.
  // A nested guard (the common case of every write) is made inline.
  CAudioParamLockGuard(CAudioParam* param, CAudioParamLockGuard* outer)
      : m_param(param), m_outer(outer ? (outer->m_outer ? outer->m_outer : outer) : nullptr) {
    if (!m_outer) lockTopLevel();
  }
  // [any thread] A top-level guard that never waits: when the parameter lock
  // is busy it holds nothing (isHeld false) and must not be passed on.
  CAudioParamLockGuard(CAudioParam* param, std::try_to_lock_t);
  // [any thread] A top-level guard over a lock this thread already holds
  // inside the collector's notification scope (a write batch): it takes and
  // gives back neither.
  CAudioParamLockGuard(CAudioParam* param, std::adopt_lock_t) : m_param(param), m_outer(nullptr), m_adopted(true) {}
  ~CAudioParamLockGuard() {
    if (!m_outer && m_held && !m_adopted) unlockTopLevel();
  }
  CAudioParamLockGuard(const CAudioParamLockGuard&) = delete;
  CAudioParamLockGuard& operator=(const CAudioParamLockGuard&) = delete;

  CAudioParam* getParam() const { return m_param; }
  // False only for a try guard that found the lock busy.
  bool isHeld() const { return m_held; }
  // The outermost guard this one is nested in; null for a top-level guard.
  CAudioParamLockGuard* getOuter() const { return m_outer; }
  // Whether the parameter is written under this guard without a lock of its
  // own: it is this guard's parameter or that of the guard it is nested in.
  bool covers(const CAudioParam* param) const {
    return param == m_param || (m_outer && param == m_outer->m_param);
  }

private:
  // A top-level guard's lock and release: the collector's depth around the
  // parameter lock.
  void lockTopLevel();
  void unlockTopLevel();

  CAudioParam* m_param;
  CAudioParamLockGuard* m_outer;
  bool m_held = true;
  bool m_adopted = false;
};

} // namespace zel
