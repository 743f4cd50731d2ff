#include "OtherCreatorTable.h"

#include "Other/CAudioInterfaceBase.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CColorSwatch.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CStyle.h"
#include "Other/CVizExchange.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_otherCreatorTable[] = {
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::registerHandlers},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CParamInterfaceBaseConnectorUni::registerHandlers},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnectorUni::registerHandlers},
    {"ui:color-swatch", &CColorSwatch::create, &CColorSwatch::registerHandlers},
    {"ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers},
    {"ui:dynamic-palette", &CDynamicPalette::create, &CDynamicPalette::registerHandlers},
    {"ui:style", &CStyle::create, &CStyle::registerHandlers},
    {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
