#pragma once
// "audio:modBypass": a per-channel terminal of bypass modules.

#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypassModule.h"

namespace zel {

using CModBypass = CAudioProcessTerminal<CModBypassModule>;

} // namespace zel
