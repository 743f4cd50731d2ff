#pragma once
// Process-wide tallies of calls and processor ticks for code under
// measurement. Each prints one "BENCH" line when the library is unloaded,
// after the application has finished; a counter never touched prints
// nothing. The framework itself never adds to them.

#include <atomic>
#include <cstdint>

namespace zel {

class CBenchCounter {
public:
  static constexpr int32_t kCount = 10;

  constexpr CBenchCounter() = default;
  // Reports.
  ~CBenchCounter();
  CBenchCounter(const CBenchCounter&) = delete;
  CBenchCounter& operator=(const CBenchCounter&) = delete;

  // [any thread] One call that took callTicks.
  void add(uint64_t callTicks) {
    calls.fetch_add(1, std::memory_order_relaxed);
    ticks.fetch_add(callTicks, std::memory_order_relaxed);
    uint64_t seen = peak.load(std::memory_order_relaxed);
    while (callTicks > seen && !peak.compare_exchange_weak(seen, callTicks, std::memory_order_relaxed)) {
    }
  }
  // [main thread] Prints the counter's line to the log when it has calls,
  // ticks counted at a fixed 3.5 GHz.
  void report() const;
  void reset();

  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> ticks{0};
  // The most ticks of one call.
  std::atomic<uint64_t> peak{0};
};

extern CBenchCounter g_benchCounters[CBenchCounter::kCount];

// [main thread] Start-up: zeroes every counter. Shut-down: reports them from
// the last to the first, then zeroes them, so nothing is reported twice.
void resetBenchCounters();
void reportBenchCounters();

} // namespace zel
