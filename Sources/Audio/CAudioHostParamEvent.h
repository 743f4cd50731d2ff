#pragma once
// One host event of a block, kept in the wrapper's pending list until the
// block processing applies it at its sample offset.

#include <cstdint>

namespace zel {

struct CAudioHostParamEvent {
  enum : int32_t { kOther = 0, kParamChange = 1 };

  int32_t sampleOffset; // from the first sample of the current host block
  int32_t type;         // kParamChange, kOther; other values are skipped
  int32_t hostIndex;    // place of the parameter in the host-exposed list
  double value;         // normalised, 0..1
};

} // namespace zel
