#include "UI/CSwitchConditionGroup.h"

namespace zel {

CSwitchConditionGroup::~CSwitchConditionGroup() {
  for (CSwitchCondition* c : conditions) delete c;
}

CSwitchCondition* CSwitchConditionGroup::addCondition() {
  auto* c = new CSwitchCondition;
  conditions.add(c);
  return c;
}

} // namespace zel
