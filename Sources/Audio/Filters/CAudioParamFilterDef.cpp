#include "Audio/Filters/CAudioParamFilterDef.h"

namespace zel {

CError* CAudioParamFilterDef::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  getAttrString("src").split(m_srcNames, ',', true, true);
  if (m_srcNames.count == 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
  getAttrString("dst").split(m_dstNames, ',', true, true);
  if (m_dstNames.count == 0)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
  return nullptr;
}

} // namespace zel
