#include "UI/Controls/CStatusLineController.h"

namespace zel {

CObject* CStatusLineController::create() { return createObject<CStatusLineController>(); }

CError* CStatusLineController::onMouseEnter() {
  if (CError* e = CFrame::onMouseEnter()) return ZEL_PASS_ERROR(e, getFullName());
  const char* next = getAttrString("placement").equals("bottom") ? "top" : "bottom";
  if (CError* e = setAttribute(CString("placement"), CString(next), 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
