#include "UI/CStateSwitch.h"

namespace zel {

CObject* CStateSwitch::create() { return createObject<CStateSwitch>(); }

void CStateSwitch::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

} // namespace zel
