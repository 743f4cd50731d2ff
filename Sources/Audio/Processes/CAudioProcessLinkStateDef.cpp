#include "Audio/Processes/CAudioProcessLinkStateDef.h"

#include <cmath>

#include "Audio/CAudioParamStorage.h"

namespace zel {

CError* CAudioProcessLinkStateDef::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  m_paramName = getAttrString("param");
  if (m_paramName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
  return nullptr;
}

int32_t CAudioProcessLinkStateDef::stateOf(const CAudioParamStorage& values, int32_t group) {
  if (!values.formatted) return kNoState;
  // The storage's read rule gives the default of element 0 past the groups.
  const double v = std::round(values.getValue(values.format.singleGroup ? 0 : group, 0, 0));
  if (std::isnan(v)) return kNoState;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

} // namespace zel
