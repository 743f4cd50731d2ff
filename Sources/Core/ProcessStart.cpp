/*
 * Samples the clock once, during static initialisation; earlier initialisers may read 0.
 */
#include "Core/ProcessStart.h"

#include "Platform/MonotonicClock.h"

namespace zel {

uint64_t g_processStartNs = monotonicRawNs();

} // namespace zel
