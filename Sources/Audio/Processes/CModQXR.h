#pragma once
// The bass-management terminal: a terminal process whose instances run
// CModQXRModule.

#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModQXRModule.h"

namespace zel {

using CModQXR = CAudioProcessTerminal<CModQXRModule>;

} // namespace zel
