#include "UICreatorTable.h"

#include "UI/CStateSwitch.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowRenderer.h"

namespace zel {

// Keep the records sorted by tag, one per line; registration refuses a
// duplicate.
const CCreatorRecord g_uiCreatorTable[] = {
    {"ui:state-switch", &CStateSwitch::create, &CStateSwitch::registerHandlers},
    {"ui:view-color-slot", &CViewColorSlot::create, &CViewColorSlot::registerHandlers},
    {"ui:view-command", &CViewCommand::create, &CViewCommand::registerHandlers},
    {"ui:view-state", &CViewState::create, &CViewState::registerHandlers},
    {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace zel
