#include "UI/CViewColorSlot.h"

#include "UI/CViewBase.h"
#include "UI/CViewColors.h"

namespace zel {

CObject* CViewColorSlot::create() { return createObject<CViewColorSlot>(); }

void CViewColorSlot::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CError* CViewColorSlot::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  CViewBase* parentView = dynamic_cast<CViewBase*>(getParent());
  CViewColors* colors = parentView ? parentView->getViewColors() : nullptr;
  if (!colors)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
  const int32_t slot = getAttrInt("slot-index");
  if (slot < 0 || slot >= CViewColors::kMaxDataIndex)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewColorSlot_init_BadSlotIndex Invalid slot-index %1 (0 to 255).",
                     getAttrString("slot-index"));
  view = parentView;
  CString name;
  if (getAttrBool("is-color-abs-path")) name.appendChar('/');
  name.append(getAttrString("color"));
  colors->setSlotName(slot, name);
  return nullptr;
}

} // namespace zel
