#include "Audio/Filters/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"

namespace zel {

void CAudioParamFilterBypassGroupSolo::derive(const CParamRecord* sources, int32_t, const CParamRecord* destinations,
                                              int32_t, const CAudioParamValueBlock& block,
                                              const CAudioParamChangeContext& context) {
  const CAudioParamStorage& solo = *sources[0].values;
  double value = 1.0;
  for (int32_t g = 0; solo.formatted && g < solo.getGroupCount(); ++g) {
    if (solo.getElementCount(g) >= 1 && solo.getGroupValues(g)[0] >= 0.5) {
      value = 0.0;
      break;
    }
  }
  CAudioParamValueBlock target;
  target.group = 0;
  target.first = 0;
  target.count = 1;
  target.mode = 1;
  target.originator = block.originator;
  writeDestination(destinations[0], target, 0, 1, &value, context);
}

} // namespace zel
