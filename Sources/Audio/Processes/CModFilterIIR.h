#pragma once
// The IIR filter terminal: a terminal process whose instances run
// CModFilterIIRModule.

#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterIIRModule.h"

namespace zel {

using CModFilterIIR = CAudioProcessTerminal<CModFilterIIRModule>;

} // namespace zel
