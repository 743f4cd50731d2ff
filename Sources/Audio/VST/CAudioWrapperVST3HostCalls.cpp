#include "Audio/VST/CAudioWrapperVST3HostCalls.h"

#include "pluginterfaces/vst/ivstunits.h"

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

void CAudioWrapperVST3HostCalls::addEdit(ECall call, uint32_t id, double value) {
  CUnfairLockGuard guard(m_lock);
  if (call == kPerformEdit) {
    // Only the last value of a parameter matters to the host, so a queue
    // that waits long stays as long as the parameter list.
    for (int32_t i = m_calls.count - 1; i >= 0; --i) {
      if (m_calls[i].id != id) continue;
      if (m_calls[i].call != kPerformEdit) break;
      m_calls[i].value = value;
      return;
    }
  }
  m_calls.add(SCall{call, id, value});
}

void CAudioWrapperVST3HostCalls::addRestart(int32_t flags) {
  CUnfairLockGuard guard(m_lock);
  m_restartFlags |= flags;
}

void CAudioWrapperVST3HostCalls::addProgramListChange(int32_t listId) {
  CUnfairLockGuard guard(m_lock);
  m_programListed = true;
  m_programListId = listId;
}

bool CAudioWrapperVST3HostCalls::isEmpty() {
  CUnfairLockGuard guard(m_lock);
  return m_calls.count == 0 && m_restartFlags == 0 && !m_programListed;
}

void CAudioWrapperVST3HostCalls::clear() {
  CUnfairLockGuard guard(m_lock);
  m_calls.count = 0;
  m_restartFlags = 0;
  m_programListed = false;
}

void CAudioWrapperVST3HostCalls::send(IComponentHandler* handler) {
  // The handler may call back into the instance, which may queue more:
  // the calls are taken out first.
  CArray<SCall> calls;
  int32_t restartFlags;
  bool programListed;
  int32_t programListId;
  {
    CUnfairLockGuard guard(m_lock);
    calls.setCapacity(uint32_t(m_calls.count));
    for (const SCall& c : m_calls) calls.add(c);
    m_calls.count = 0;
    restartFlags = m_restartFlags;
    m_restartFlags = 0;
    programListed = m_programListed;
    m_programListed = false;
    programListId = m_programListId;
  }
  if (!handler) return;
  for (const SCall& c : calls) {
    switch (c.call) {
    case kBeginEdit: handler->beginEdit(c.id); break;
    case kPerformEdit: handler->performEdit(c.id, c.value); break;
    case kEndEdit: handler->endEdit(c.id); break;
    }
  }
  if (programListed) {
    IUnitHandler* units = nullptr;
    if (handler->queryInterface(IUnitHandler::iid, reinterpret_cast<void**>(&units)) == kResultOk && units) {
      units->notifyProgramListChange(programListId, -1);
      units->release();
    }
  }
  if (restartFlags) handler->restartComponent(restartFlags);
}

} // namespace zel
