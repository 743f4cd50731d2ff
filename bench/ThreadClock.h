#pragma once
// The benchmarks time their methods on the calling thread's CPU clock: time
// the shared machine gives to other processes is not counted.

#include <ctime>

namespace zel::bench {

// CPU time of the calling thread, in ns.
inline double threadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

} // namespace zel::bench
