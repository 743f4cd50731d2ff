#include "Audio/Filters/CAudioFilterGenArrayItem.h"

#include "Audio/Filters/CAudioFilterGenArray.h"

namespace zel {

CError* CAudioFilterGenArrayItem::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (!getParent() || !objectAs<CAudioFilterGenArray>(getParent()))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent expected.");
  if (CError* e = findObjectByAttr<CAudioFilterGen>(&m_gen, CString("fltgen"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  m_index = getAttrInt("index");
  return nullptr;
}

} // namespace zel
