#include "Audio/Processes/CModBypassDef.h"

#include "Audio/Processes/CModBypass.h"

namespace zel {

CAudioProcessBase* CModBypassDef::newProcess() { return new CModBypass(); }

} // namespace zel
