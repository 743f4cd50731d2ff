// The pools against the system allocator (glibc malloc and free) in three
// patterns, each at 1, 2, 4 and 8 threads that start together at a barrier:
//   pairs:   allocate and free at once, cycling through 16, 64, 256, 1024 bytes;
//   batches: allocate 64 blocks of one size, then free them (sizes cycle as above);
//   mixed:   256 blocks of 16..1024 bytes live; each step frees a random one
//            and allocates a new one of a random size;
//   fixed:   allocate and free at once, one size throughout (16, 64, 256 or
//            1024 bytes, a case each), on one thread only.
// Every thread works on the same size classes. Each iteration runs four
// phases in rotating order: the pools on one thread, the pools on all the
// threads, then the same two with malloc; a phase's threads start at a
// barrier (after one untimed allocation each) and each times itself on its
// own CPU clock, so that time the shared machine gives to other processes is
// not counted.
// Counters: pool_ns and malloc_ns, ns per allocate+free on each thread at
// the benchmark's thread count; pool/malloc, the pools' speed over malloc's
// (the goals: 1 or more for pairs on one thread and for every fixed size, 2
// or more for batches);
// per_thread, what each thread keeps of its one-thread speed at this thread
// count (the goal at 8 threads: 0.5 or more), pool and malloc.
// Run with --benchmark_repetitions and read the medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "Core/CMemPool.h"
#include "ThreadClock.h"

namespace {

using zel::bench::threadNs;

constexpr int kOpsPerThread = 1 << 15;
constexpr size_t kSizes[] = {16, 64, 256, 1024};

enum EPattern { kPairs, kBatches, kMixed, kFixed };

struct SPool {
  static void* alloc(size_t n) { return zel::poolAlloc(n); }
  static void release(void* p) { zel::poolFree(p); }
};
struct SMalloc {
  static void* alloc(size_t n) { return std::malloc(n); }
  static void release(void* p) { std::free(p); }
};

// kOpsPerThread allocate+free operations of the pattern.
template <class A>
void runPattern(EPattern pattern, uint32_t seed, size_t size) {
  switch (pattern) {
  case kFixed:
    for (int i = 0; i < kOpsPerThread; ++i) {
      void* p = A::alloc(size);
      benchmark::DoNotOptimize(p);
      A::release(p);
    }
    break;
  case kPairs:
    for (int i = 0; i < kOpsPerThread; ++i) {
      void* p = A::alloc(kSizes[i & 3]);
      benchmark::DoNotOptimize(p);
      A::release(p);
    }
    break;
  case kBatches: {
    void* blocks[64];
    for (int b = 0; b < kOpsPerThread / 64; ++b) {
      const size_t n = kSizes[b & 3];
      for (void*& p : blocks) {
        p = A::alloc(n);
        benchmark::DoNotOptimize(p);
      }
      for (void* p : blocks) A::release(p);
    }
    break;
  }
  case kMixed: {
    std::minstd_rand rng(seed);
    void* live[256];
    for (void*& p : live) p = A::alloc(16 + rng() % 1009);
    for (int i = 0; i < kOpsPerThread; ++i) {
      const size_t k = rng() % 256;
      A::release(live[k]);
      live[k] = A::alloc(16 + rng() % 1009);
      benchmark::DoNotOptimize(live[k]);
    }
    for (void* p : live) A::release(p);
    break;
  }
  }
}

// Runs the pattern on n threads started together; the mean of the threads'
// own ns per operation.
template <class A>
double phase(EPattern pattern, int n, size_t size) {
  std::barrier start(n);
  std::vector<double> ns(static_cast<size_t>(n));
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      // A new thread's first allocation sets up its state (the pools' cache
      // table, the C library's arena and cache): page faults that cost this
      // shared virtual machine 10 us to 1 ms of the thread's CPU time, more
      // than the whole timed pattern on the pools. Done before the barrier,
      // for both, so that the phases time the allocators' steady work.
      A::release(A::alloc(kSizes[0]));
      start.arrive_and_wait();
      const double begin = threadNs();
      runPattern<A>(pattern, uint32_t(t + 1), size);
      ns[size_t(t)] = threadNs() - begin;
    });
  }
  for (auto& th : threads) th.join();
  double sum = 0;
  for (double x : ns) sum += x;
  return sum / n / kOpsPerThread;
}

void BM_Pool(benchmark::State& state) {
  const auto pattern = EPattern(state.range(0));
  const int threads = int(state.range(1));
  const size_t size = size_t(state.range(2));
  double pool1 = 0, poolN = 0, malloc1 = 0, mallocN = 0;
  size_t round = 0;
  for (auto _ : state) {
    for (size_t j = 0; j < 4; ++j) {
      switch ((j + round) % 4) {
      case 0:
        pool1 += phase<SPool>(pattern, 1, size);
        break;
      case 1:
        poolN += phase<SPool>(pattern, threads, size);
        break;
      case 2:
        malloc1 += phase<SMalloc>(pattern, 1, size);
        break;
      default:
        mallocN += phase<SMalloc>(pattern, threads, size);
      }
    }
    ++round;
  }
  const double iterations = double(state.iterations());
  state.counters["pool_ns"] = poolN / iterations;
  state.counters["malloc_ns"] = mallocN / iterations;
  state.counters["pool/malloc"] = mallocN / poolN;
  state.counters["pool_per_thread"] = pool1 / poolN;
  state.counters["malloc_per_thread"] = malloc1 / mallocN;
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pattern", "threads", "size"})->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int pattern : {kPairs, kBatches, kMixed})
    for (int threads : {1, 2, 4, 8}) b->Args({pattern, threads, 0});
  for (int size : {16, 64, 256, 1024}) b->Args({kFixed, 1, size});
}

BENCHMARK(BM_Pool)->Apply(cases);

} // namespace
