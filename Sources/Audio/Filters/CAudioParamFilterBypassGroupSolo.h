#pragma once
// The group-solo bypass: its destination is 1 while no channel group is
// soloed and 0 as soon as the first value of any group of its source (the
// groups' solo switches) is on (0.5 or more). Every run looks at all groups,
// whatever the triggering write touched; only the first source is read.

#include "Audio/Filters/CAudioParamFilter.h"

namespace zel {

class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
public:
  int32_t requiredSrcCount() const override { return 1; }
  int32_t requiredDstCount() const override { return 1; }
  void derive(const CParamRecord* sources, int32_t srcCount, const CParamRecord* destinations, int32_t dstCount,
              const CAudioParamValueBlock& block, const CAudioParamChangeContext& context) override;
};

} // namespace zel
