#include "UI/CViewState.h"

#include "UI/CViewBase.h"

namespace zel {

CObject* CViewState::create() { return createObject<CViewState>(); }

void CViewState::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CError* CViewState::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  CViewBase* parentView = dynamic_cast<CViewBase*>(getParent());
  if (!parentView)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
  stateName = getAttrString("state-name");
  if (stateName.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewState_initChilds_NoStateName State name is empty.");
  view = parentView;
  if (CError* e = view->registerViewState(stateName, this)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CViewState::detachFromParent() {
  if (view) view->removeViewState(stateName);
  view = nullptr;
  CObject::detachFromParent();
}

} // namespace zel
