// Pool allocate+free against the system allocator, small sizes, one thread
// and eight. Each iteration takes a batch of blocks and frees it, once from
// the pools and once from malloc, timing both halves, so the two run under
// the same conditions. Counters: ns per allocate+free for each, and
// pool/malloc, the ratio of the two times (below 1: the pools are faster).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "Core/CMemPool.h"

namespace {

constexpr int kBatch = 64;

template <class Alloc, class Free>
int64_t timeBatch(size_t size, void** blocks, Alloc alloc, Free release) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatch; ++i) {
    blocks[i] = alloc(size);
    benchmark::DoNotOptimize(blocks[i]);
  }
  for (int i = 0; i < kBatch; ++i) release(blocks[i]);
  benchmark::ClobberMemory();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void BM_PoolVsMalloc(benchmark::State& state) {
  const auto size = size_t(state.range(0));
  void* blocks[kBatch];
  int64_t poolNs = 0;
  int64_t mallocNs = 0;
  for (auto _ : state) {
    // Lambdas, so that each side gets its own instantiation and the inline
    // pool fast path is inlined.
    poolNs += timeBatch(size, blocks, [](size_t n) { return zel::poolAlloc(n); }, [](void* p) { zel::poolFree(p); });
    mallocNs += timeBatch(size, blocks, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
  }
  const double pairs = double(state.iterations()) * kBatch;
  using benchmark::Counter;
  state.counters["pool_ns"] = Counter(double(poolNs) / pairs, Counter::kAvgThreads);
  state.counters["malloc_ns"] = Counter(double(mallocNs) / pairs, Counter::kAvgThreads);
  state.counters["pool/malloc"] = Counter(double(poolNs) / double(mallocNs), Counter::kAvgThreads);
}

BENCHMARK(BM_PoolVsMalloc)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
