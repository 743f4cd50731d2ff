#include "Audio/Filters/CAudioParamFilterBypassGroupSoloDef.h"

#include "Audio/Filters/CAudioParamFilterBypassGroupSolo.h"

namespace zel {

CAudioParamFilter* CAudioParamFilterBypassGroupSoloDef::createFilter() { return new CAudioParamFilterBypassGroupSolo(); }

} // namespace zel
