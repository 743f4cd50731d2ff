#pragma once
// A container's record of one bypass state: the definition and the
// audio-side values of its parameter (and of its and-parameter), bound for
// the container's group and element, with their change words.

#include <cstdint>

#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParamStorage;
class CAudioProcessBypassStateDef;

struct CAudioProcessBypassState : CCheckedObject {
  uint32_t group = 0;
  CAudioProcessBypassStateDef* definition = nullptr;
  const CAudioParamStorage* values = nullptr;
  uint32_t changed = 0;
  const CAudioParamStorage* andValues = nullptr; // none without "and-param"
  uint32_t andChanged = 0;
};

// [audio thread] Whether the state holds for an element: "param" against
// "value" within 0.1 or against its range, with "and-param" both ranges or
// both values, inverted as the definition says. A storage without a format
// reads 0.0.
bool testBypassState(const CAudioProcessBypassState& state, int32_t element);

} // namespace zel
