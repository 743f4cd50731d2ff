#pragma once
// The benchmarks time their methods on the calling thread's CPU clock: time
// the shared machine gives to other processes is not counted.

#include "Support/ThreadCpuClock.h"

namespace zel::bench {

// CPU time of the calling thread, in ns.
inline double threadNs() { return double(zel::test::threadCpuNow().count()); }

} // namespace zel::bench
