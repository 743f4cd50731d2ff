#include "Audio/Processes/CModOutputDef.h"

#include "Audio/Processes/CModOutput.h"

namespace zel {

CAudioProcessBase* CModOutputDef::newProcess() { return new CModOutput(); }

} // namespace zel
