#pragma once
// The plug-in wrapper's routing update, installed on the master registry:
// after a preset was applied to current values and after the master reset
// the registry asks it to derive the routing from the parameters again and
// write the routing parameters that change into the same undo entry and
// change list.

#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParamUndoData;
struct CAudioParamChangeList;

class CAudioRoutingInfoProvider : public CCheckedObject {
public:
  virtual ~CAudioRoutingInfoProvider() = default;

  // [any thread] Called by the registry on the thread of the preset
  // operation, with the registry's mutexes held; either argument may be null.
  virtual void resetRouting(CAudioParamUndoData* undo, CAudioParamChangeList* changes) = 0;
};

} // namespace zel
