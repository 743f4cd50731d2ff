// The audio-side change queue under load: two writer threads set 16
// parameters per simulated block (8 each) while an audio thread takes and
// applies the queue at every block start. Counters:
//   audio_allocs/block: system allocations made on the audio thread inside
//     the block start after warm-up, seen by the malloc-family interposer
//     (goal 0);
//   contended/alone: audio-thread time per applied change with the writers
//     writing the next block meanwhile, over the time per change when every
//     block's changes were queued beforehand (goal at most 1.5).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "ProductStart.h"
#include "Support/FuzzParamCollector.h"
#include "Support/MallocCounter.h"

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

constexpr int kWriters = 2, kParamsPerWriter = 8, kBlocks = 500;

class BenchInfo : public CAudioParamInfo {
public:
  BenchInfo() {
    elementSize = 1;
    name = CString("bench");
    minimums.add(-1e9);
    maximums.add(1e9);
    delete defaults.parseDefValues(CString("0"), CAudioParamFormat{1, 0, 0, 0}, nullptr);
  }
};

// The description outlives the tree, which releases the parameters.
struct Instance {
  BenchInfo info;
  test::FuzzParamCollector tree{test::FuzzParamCollector::Tables::kRegistered};
  CAudioEnv* env = tree.env;
  CAudioParamCollector* collector = tree.collector;
  CAudioParam* params[kWriters][kParamsPerWriter];
  uint8_t changed[kWriters][kParamsPerWriter] = {};
  uint32_t masks[kWriters][kParamsPerWriter] = {};

  Instance() {
    for (int w = 0; w < kWriters; ++w)
      for (int i = 0; i < kParamsPerWriter; ++i) {
        params[w][i] = collector->getParam(CString::fromInt(w * kParamsPerWriter + i));
        params[w][i]->setInfo(&info, nullptr, {});
        params[w][i]->attachProcess(&changed[w][i], &masks[w][i], -1, -1, nullptr);
      }
    collector->processAudioChanges();
    env->setProcessing(true);
  }

  // The writers' half of blocks [first, first + count).
  void writeBlocks(int w, int first, int count) {
    for (int b = first; b < first + count; ++b)
      for (int i = 0; i < kParamsPerWriter; ++i) params[w][i]->setValue(0, nullptr, nullptr, double(b));
  }
};

struct AudioTally {
  int64_t ns = 0;
  int64_t changes = 0;
};

// One run of kBlocks blocks. Writers write block b once the audio thread has
// finished block b - lag; the audio thread takes block b's changes once both
// writers are done with it. lag 1 lets the writers run while the audio
// thread applies (contended); lag 0 alternates strictly, so every block's
// changes were queued beforehand (alone).
AudioTally runBlocks(Instance& instance, int lag, bool count) {
  std::atomic<int> audioDone{0};
  std::atomic<int> writerDone[kWriters];
  for (auto& d : writerDone) d = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int b = 0; b < kBlocks; ++b) {
        while (audioDone.load(std::memory_order_acquire) < b - lag) std::this_thread::yield();
        instance.writeBlocks(w, b, 1);
        writerDone[w].store(b + 1, std::memory_order_release);
      }
    });
  AudioTally tally;
  for (int b = 0; b < kBlocks; ++b) {
    for (auto& d : writerDone)
      while (d.load(std::memory_order_acquire) < b + 1) std::this_thread::yield();
    test::t_countAllocations = count;
    const auto start = Clock::now();
    const int32_t applied = instance.collector->processAudioChanges();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    test::t_countAllocations = false;
    tally.ns += ns;
    tally.changes += applied;
    audioDone.store(b + 1, std::memory_order_release);
  }
  for (std::thread& t : writers) t.join();
  tally.changes += instance.collector->processAudioChanges();
  return tally;
}

void BM_ParamChangeQueue(benchmark::State& state) {
  // Every family of the program shares the product's creator tables.
  if (!bench::startProduct()) {
    state.SkipWithError("the shared data did not load");
    return;
  }
  static Instance instance;
  AudioTally together, queued;
  int64_t simulatedBlocks = 0;
  uint64_t allocs = 0;
  std::thread audio([&] {
    // Warm-up: every kind of record once in both ways.
    runBlocks(instance, 1, false);
    runBlocks(instance, 0, false);
  });
  audio.join();
  for (auto _ : state) {
    std::thread run([&] {
      const uint64_t before = test::g_countedAllocations.load();
      AudioTally c = runBlocks(instance, 1, true);
      AudioTally a = runBlocks(instance, 0, true);
      allocs += test::g_countedAllocations.load() - before;
      together.ns += c.ns;
      together.changes += c.changes;
      queued.ns += a.ns;
      queued.changes += a.changes;
      simulatedBlocks += 2 * kBlocks;
    });
    run.join();
  }
  using benchmark::Counter;
  state.counters["audio_allocs/block"] = Counter(double(allocs) / double(simulatedBlocks));
  const double perChangeContended = double(together.ns) / double(together.changes);
  const double perChangeAlone = double(queued.ns) / double(queued.changes);
  state.counters["contended_ns/change"] = Counter(perChangeContended);
  state.counters["alone_ns/change"] = Counter(perChangeAlone);
  state.counters["contended/alone"] = Counter(perChangeContended / perChangeAlone);
}

BENCHMARK(BM_ParamChangeQueue)->Iterations(3)->UseRealTime();

} // namespace
