#pragma once
// One comparison of a state switch's condition: the value of a UI parameter
// (rounded half away from zero) is, or with negated is not, one of values.
//
// [main thread] Owned by its CSwitchConditionGroup.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CString.h"

namespace zel {

class CSwitchCondition {
public:
  // The key of the UI parameter in the switch's map: its bridge's full name,
  // or "*simple-value*".
  CString bridgeName;
  // Added to the UI parameter's own element.
  int32_t elementIndex = 0;
  bool negated = false;
  // Never empty once parsed.
  CArray<int32_t> values;

  bool matches(int32_t n) const {
    bool listed = false;
    for (int32_t v : values) listed |= v == n;
    return listed != negated;
  }
};

} // namespace zel
