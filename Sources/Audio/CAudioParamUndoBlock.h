#pragma once
// One group of one parameter in an undo entry: the group's values before
// and after the action, with private copies of the items that string and
// raw values name.

#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

struct CAudioParamUndoBlock : CCheckedObject {
  int32_t group = 0;
  int32_t elementSize = 0;
  uint32_t dataType = 0;
  uint8_t singleGroup = 0;   // the storage's single-group flag
  uint8_t singleElement = 0; // the storage's single-element flag
  int32_t beforeCount = 0;   // elements before the action; 0: the group did not exist
  int32_t afterCount = 0;    // elements after; 0: removed, or not recorded yet
  CArray<double> before;     // elementSize x beforeCount; ids of `data` for string and raw
  CArray<double> after;
  CAudioParamData data;
};

} // namespace zel
