#include "Core/CCreatorTable.h"

#include "Core/CAttrDoubler.h"
#include "Core/CClassTableArray.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimerQueued.h"

namespace zel {

const CCreatorRecord g_coreCreatorTable[] = {
    {"core:attr-doubler", &createObject<CAttrDoubler>, &CAttrDoubler::registerHandlers},
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"core:shared-attribute", &createObject<CSharedAttribute>, &CSharedAttribute::registerHandlers},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::registerHandlers},
    {"ui:param-data", &CObject::create, &CObject::registerHandlers},
    {"ui:state-data", &CObject::create, &CObject::registerHandlers},
    {"ui:textview-br", &CObject::create, &CObject::registerHandlers},
    {"ui:textview-p", &CObject::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

CError* registerCreatorTable(const CCreatorRecord* table) {
  for (const CCreatorRecord* record = table; record->creator; ++record) {
    CClassTable* classTable = g_classTables.add();
    if (record->registerHandlers) record->registerHandlers(*classTable);
    if (CError* e = CObject::registerCreator(CString(record->tag), record->creator, classTable))
      return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

} // namespace zel
