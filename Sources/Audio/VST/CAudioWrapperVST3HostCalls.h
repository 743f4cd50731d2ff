#pragma once
// The component-handler calls one instance owes its host. A host may hold
// its own lock around any call into the plug-in and take it again in its
// handler, so the instance never calls the handler on the stack of a host
// call: it queues the calls here, and they go out later on the main thread
// (send), in the order they were made. A value of a parameter replaces the
// value of the same parameter still queued after its last gesture mark;
// restart flags and program-list changes are merged and go out after the
// edits.

#include <cstdint>

#include "Core/CArray.h"
#include "Platform/CUnfairLock.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace zel {

class CAudioWrapperVST3HostCalls {
public:
  enum ECall : uint8_t { kBeginEdit, kPerformEdit, kEndEdit };

  CAudioWrapperVST3HostCalls() = default;
  CAudioWrapperVST3HostCalls(const CAudioWrapperVST3HostCalls&) = delete;
  CAudioWrapperVST3HostCalls& operator=(const CAudioWrapperVST3HostCalls&) = delete;

  // [any thread] Queues a call.
  void addEdit(ECall call, uint32_t id, double value = 0.0);
  void addRestart(int32_t flags);
  void addProgramListChange(int32_t listId);

  // [any thread] Whether anything is queued.
  bool isEmpty();
  // [main thread] Takes what is queued and sends it to handler, outside any
  // host call; the unit handler's part only when handler answers it.
  // Without a handler the calls are dropped. Calls queued while these go
  // out wait for the next send.
  void send(Steinberg::Vst::IComponentHandler* handler);
  // [any thread] Drops what is queued.
  void clear();

private:
  struct SCall {
    ECall call;
    uint32_t id;
    double value;
  };

  CUnfairLock m_lock;
  CArray<SCall> m_calls;         // guarded by m_lock
  int32_t m_restartFlags = 0;    // guarded by m_lock
  bool m_programListed = false;  // guarded by m_lock
  int32_t m_programListId = 0;   // guarded by m_lock
};

} // namespace zel
