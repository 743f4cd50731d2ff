#include "OtherCreatorTable.h"

#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_otherCreatorTable[] = {
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CParamInterfaceBaseConnectorUni::registerHandlers},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnectorUni::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
