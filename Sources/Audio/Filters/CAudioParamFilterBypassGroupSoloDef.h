#pragma once
// "audio:param-filter-bypass-group-solo": the definition of the group-solo
// bypass filter.

#include "Audio/Filters/CAudioParamFilterDef.h"

namespace zel {

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
public:
  CAudioParamFilter* createFilter() override;

protected:
  ~CAudioParamFilterBypassGroupSoloDef() override = default;
};

} // namespace zel
