#include "Audio/CAudioParamAllocDef.h"

namespace zel {

CError* CAudioParamAllocDef::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  paramName = getAttrString("param-name");
  if (paramName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
  index = getAttrInt("index");
  if (index < 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.", paramName,
                     CString::fromInt(index));
  allGroups = getAttrBool("use-all-groups") ? 1 : 0;
  allElements = getAttrBool("use-all-elements") ? 1 : 0;
  smoothUpdate = getAttrBool("is-smooth-update") ? 1 : 0;
  return nullptr;
}

} // namespace zel
