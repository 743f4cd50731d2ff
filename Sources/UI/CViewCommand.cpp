#include "UI/CViewCommand.h"

#include "UI/CViewBase.h"

namespace zel {

CObject* CViewCommand::create() { return createObject<CViewCommand>(); }

void CViewCommand::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CError* CViewCommand::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  CViewBase* parentView = dynamic_cast<CViewBase*>(getParent());
  if (!parentView)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewCommand_init_InvalidParent Parent object is not a view.");
  view = parentView;
  eventName = getAttrString("on-event");
  view->addCommand(eventName, this);
  return nullptr;
}

void CViewCommand::detachFromParent() {
  if (view) view->removeCommand(eventName, this);
  view = nullptr;
  CObject::detachFromParent();
}

} // namespace zel
