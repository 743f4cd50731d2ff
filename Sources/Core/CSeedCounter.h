#pragma once
// The process-wide seed source: a 64-bit counter seeded once at load from the
// time of day and a few addresses, so that two loads of the library hand out
// different values. Consumers mix a drawn value further on their own side.

#include <cstdint>

#include "Platform/CUnfairLock.h"

namespace zel {

struct CSeedCounter {
  CUnfairLock lock;
  uint64_t value = 0;
  // A 1-byte block whose address is one of the seeding inputs; taken with
  // malloc because seeding comes before the pools, and kept until unload.
  void* heapProbe = nullptr;

  // [any thread] The next value: the last one plus 1.
  uint64_t draw();
  // Frees the probe block; at unload.
  void releaseProbe();
};

// [main thread] Seeds the counter; at load, before any other thread runs.
void initSeedCounter(CSeedCounter& counter);

extern CSeedCounter g_seedCounter;

} // namespace zel
