#include "Audio/Processes/CModQXRDef.h"

#include "Audio/Processes/CModQXR.h"

namespace zel {

CAudioProcessBase* CModQXRDef::newProcess() { return new CModQXR(); }

} // namespace zel
