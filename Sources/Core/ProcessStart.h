#pragma once
// The process clock's origin: raw monotonic nanoseconds taken when the library
// is loaded. Elapsed times in the log (the XML loader's timing line) are
// counted from it. [any thread] Read only after load.

#include <cstdint>

namespace zel {

extern uint64_t g_processStartNs;

} // namespace zel
