#include "Audio/Processes/CAudioProcessLinkStateDef.h"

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
  return values.getRoundedInt(group, kNoState);
}

} // namespace zel
