// Stand-ins for the processing switches until the block processing is in
// CAudioWrapper.cpp: weak, so that its definitions take their place, and
// this file goes when they land.

#include "Audio/CAudioWrapper.h"

namespace zel {

__attribute__((weak)) void CAudioWrapper::startProcessing() {}
__attribute__((weak)) void CAudioWrapper::stopProcessing() {}

} // namespace zel
