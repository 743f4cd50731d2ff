#pragma once
// The conditions of a state switch joined by '&': the group holds when none
// of them fails.
//
// [main thread] Owned by its CSwitchState.

#include "Core/CArray.h"
#include "UI/CSwitchCondition.h"

namespace zel {

class CSwitchConditionGroup {
public:
  CSwitchConditionGroup() = default;
  ~CSwitchConditionGroup();
  CSwitchConditionGroup(const CSwitchConditionGroup&) = delete;
  CSwitchConditionGroup& operator=(const CSwitchConditionGroup&) = delete;

  // Appends an empty condition; the group owns it.
  CSwitchCondition* addCondition();

  CArray<CSwitchCondition*> conditions; // owned
};

} // namespace zel
