#include "Core/CBenchCounter.h"

#include "Core/CConsole.h"
#include "Core/CString.h"

namespace zel {

constinit CBenchCounter g_benchCounters[CBenchCounter::kCount];

CBenchCounter::~CBenchCounter() { report(); }

void CBenchCounter::report() const {
  const uint64_t n = calls.load(std::memory_order_relaxed);
  if (n == 0) return;
  const double callCount = double(n);
  const double tickCount = double(ticks.load(std::memory_order_relaxed));
  const double ms = tickCount / 3.5e9 * 1000.0;
  const int index = int(this - g_benchCounters);
  consoleWriteFormat(g_emptyString, "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk",
                     index, ms, callCount, ms / callCount, tickCount / callCount,
                     double(peak.load(std::memory_order_relaxed)));
}

void CBenchCounter::reset() {
  calls.store(0, std::memory_order_relaxed);
  ticks.store(0, std::memory_order_relaxed);
  peak.store(0, std::memory_order_relaxed);
}

void resetBenchCounters() {
  for (CBenchCounter& counter : g_benchCounters) counter.reset();
}

void reportBenchCounters() {
  for (int32_t i = CBenchCounter::kCount - 1; i >= 0; --i) {
    g_benchCounters[i].report();
    g_benchCounters[i].reset();
  }
}

} // namespace zel
