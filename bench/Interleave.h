#pragma once
// The benchmarks' way of comparing methods under the same conditions: each
// iteration runs every method once (repeats times in a row), in an order
// that rotates from one iteration to the next, timed on the thread's CPU
// clock.

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "ThreadClock.h"

namespace zel::bench {

// Each method's thread time over the run, in ns.
inline std::vector<double> interleave(benchmark::State& state, const std::vector<std::function<void()>>& methods,
                                      int repeats) {
  std::vector<double> ns(methods.size(), 0.0);
  size_t rotation = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < methods.size(); ++k) {
      const size_t m = (k + rotation) % methods.size();
      const double start = threadNs();
      for (int r = 0; r < repeats; ++r) methods[m]();
      benchmark::ClobberMemory();
      ns[m] += threadNs() - start;
    }
    ++rotation;
  }
  return ns;
}

} // namespace zel::bench
