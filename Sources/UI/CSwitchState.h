#pragma once
// One state of a state switch: when any of its condition groups holds (the
// '|' parts of its "if"), it sets attribute values on its state targets and
// may replace the switch's targets by a run-time template (its tag). The
// default state has no groups.
//
// [main thread] Owned by its CStateSwitch.

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "UI/CSwitchConditionGroup.h"

namespace zel {

class CSwitchState {
public:
  CSwitchState() = default;
  ~CSwitchState();
  CSwitchState(const CSwitchState&) = delete;
  CSwitchState& operator=(const CSwitchState&) = delete;

  // Appends an empty group; the state owns it.
  CSwitchConditionGroup* addGroup();

  CArray<CSwitchConditionGroup*> groups; // owned
  // "state-target" text as written -> the attributes set on those objects.
  CTreeMap<CString, CAttrMap> attributeSets;
  // A run-time template's name; empty for none.
  CString stateTag;
};

} // namespace zel
