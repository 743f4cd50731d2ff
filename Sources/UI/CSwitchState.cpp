#include "UI/CSwitchState.h"

namespace zel {

CSwitchState::~CSwitchState() {
  for (CSwitchConditionGroup* g : groups) delete g;
}

CSwitchConditionGroup* CSwitchState::addGroup() {
  auto* g = new CSwitchConditionGroup;
  groups.add(g);
  return g;
}

} // namespace zel
