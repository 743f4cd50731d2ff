#pragma once
// The record the collector's notifier sends for every parameter write, keyed
// by the parameter, on the writing thread and inside the write: listeners
// see the block as written, the guard under which they may read or write
// further parameters, and the write's change context.

#include "Core/CUpdateNotifier.h"

namespace zel {

class CAudioParam;
class CAudioParamLockGuard;
class CAudioParamValueBlock;
struct CAudioParamChangeContext;

struct CAudioParamUpdate : CUpdate {
  // sender is the block's originator; key the parameter's address.
  CAudioParam* param = nullptr;
  const CAudioParamValueBlock* block = nullptr;
  CAudioParamLockGuard* guard = nullptr;
  const CAudioParamChangeContext* context = nullptr;
};

} // namespace zel
