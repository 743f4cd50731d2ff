#include "Audio/Processes/CModNodeDef.h"

#include "Audio/Processes/CModNode.h"

namespace zel {

CAudioProcessBase* CModNodeDef::newProcess() { return new CModNode(); }

} // namespace zel
