#include "Core/CSeedCounter.h"

#include <sys/time.h>

#include <cstdlib>

namespace zel {

CSeedCounter g_seedCounter;

namespace {

struct Wide {
  uint64_t lo, hi;
};

Wide multiply(uint64_t x, uint64_t y) {
  const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
  return {uint64_t(p), uint64_t(p >> 64)};
}

uint64_t mix(uint64_t h, uint64_t w) {
  const uint64_t x = (h & 0x5555555555555555ull) ^ 0x243F6A8885A308D3ull;
  const uint64_t y = (h & 0xAAAAAAAAAAAAAAAAull) ^ 0x452821E638D01377ull;
  Wide m = multiply(x, y);
  const uint64_t c = m.hi + y;
  uint64_t a = m.lo ^ w ^ c;
  m = multiply(c ^ 1, a);
  const uint64_t t = m.hi + c;
  a = m.lo ^ t;
  m = multiply(a, t);
  return (m.hi + t) ^ m.lo;
}

} // namespace

uint64_t CSeedCounter::draw() {
  while (!lock.tryLock()) {
  }
  const uint64_t drawn = ++value;
  lock.unlock();
  return drawn;
}

void CSeedCounter::releaseProbe() {
  std::free(heapProbe);
  heapProbe = nullptr;
}

void initSeedCounter(CSeedCounter& counter) {
  counter.lock.unlock();
  timeval now{};
  gettimeofday(&now, nullptr);
  const uint64_t c1 = uint64_t(now.tv_sec) ^ 0x01D2EE0AE40A48DCull;
  const uint64_t c0 = uint64_t(now.tv_usec) ^ 0x4EF2E8526FEA8BC9ull;
  Wide m = multiply(c0, c1);
  const uint64_t c = m.hi + 0x4EF2E8526FEA8BC9ull;
  uint64_t a = m.lo ^ c ^ 1;
  m = multiply(a, c);
  const uint64_t t = m.hi + c;
  a = m.lo ^ t;
  m = multiply(a, t);
  uint64_t h = (m.hi + t) ^ m.lo;

  counter.heapProbe = std::malloc(1);
  int local = 0;
  h = mix(h, reinterpret_cast<uintptr_t>(counter.heapProbe));
  h = mix(h, reinterpret_cast<uintptr_t>(&counter.heapProbe));
  h = mix(h, reinterpret_cast<uintptr_t>(&local));
  counter.value = h;
}

} // namespace zel
