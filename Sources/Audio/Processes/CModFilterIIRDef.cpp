#include "Audio/Processes/CModFilterIIRDef.h"

#include "Audio/Processes/CModFilterIIR.h"

namespace zel {

CAudioProcessBase* CModFilterIIRDef::newProcess() { return new CModFilterIIR(); }

} // namespace zel
