#pragma once
// The format of parameter values, shared by storages and value blocks:
// components per element, data type and the single-group and single-element
// flags of the description. Two formats match when all four are equal.

#include <cstdint>

namespace zel {

struct CAudioParamFormat {
  int32_t elementSize = 0;
  uint32_t dataType = 0; // CAudioParamDataItem::kTypeFloat, kTypeString or kTypeRaw
  uint8_t singleGroup = 0;
  uint8_t singleElement = 0;

  bool operator==(const CAudioParamFormat&) const = default;
  // String and raw values are item ids.
  bool holdsItems() const { return dataType != 0; }
};

} // namespace zel
