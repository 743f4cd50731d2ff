#pragma once
// A container's record of one link state: the state its parameter's
// audio-side value gives, and the binding of that parameter.

#include <cstdint>

#include "Audio/Processes/CAudioProcessLinkStateDef.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParamStorage;

struct CAudioProcessLinkState : CCheckedObject {
  int32_t group = 0;
  int32_t state = CAudioProcessLinkStateDef::kNoState;
  CAudioProcessLinkStateDef* definition = nullptr;
  const CAudioParamStorage* values = nullptr;
  uint32_t changed = 0;
};

} // namespace zel
