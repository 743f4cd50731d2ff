// setState of host states that are well formed and hostile in size, against
// setState of the product's own state, interleaved in one instance: one
// parameter given 30,000 empty groups, and 100,000 entries under keys of no
// parameter (both refused), and a state as full of such keys as the host's
// limit allows (taken, each key skipped). Goal: each ratio at most 10, and
// 0 bytes left:
// the median growth of the heap in use over rounds of a hostile state (a
// fresh one each) and the own state, once warmed up.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Interleave.h"
#include "ProductStart.h"
#include "Support/HostileStates.h"
#include "Support/ProductWrapper.h"

namespace zel {
namespace {

constexpr int32_t kChannels = 8;
constexpr double kRate = 48000.0;

struct Instance {
  test::ProductWrapper face;

  CByteBuffer save() {
    CWriteSeqBuffer out;
    dropError(face.saveState(out));
    CByteBuffer bytes;
    out.takeData(bytes);
    return bytes;
  }
  void load(const CByteBuffer& state) {
    CMemoryReader in(state.getData(), int32_t(state.getSize()));
    delete face.loadState(in);
  }
  // A block takes what the loads queued for the audio side; the undo
  // history, which every load adds to, is emptied.
  void settle() {
    std::vector<double> in(kChannels * 64), out(kChannels * 64);
    const void* inputs[kChannels];
    void* outputs[kChannels];
    for (int32_t c = 0; c < kChannels; ++c) {
      inputs[c] = &in[size_t(c) * 64];
      outputs[c] = &out[size_t(c) * 64];
    }
    face.processBlock(inputs, outputs, 64);
    face.getCollector()->deliverDeferredUpdates();
    if (CAudioParamUndo* undo = face.getRegistry()->getUndo()) undo->clearHistory();
  }
};

// The pools' blocks in use and the heap's, less the pools' chunks: blocks
// the pools have carved stay carved, and are counted as in use or free.
size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  uint64_t chunks = 0;
  for (size_t i = 0; i < CMemPool::kCount; ++i) chunks += g_memPools[i].carvedBlocks * g_memPools[i].stride;
  return info.uordblks + info.hblkhd - chunks + test::poolBytesInUse();
}

// Heap bytes a hostile state leaves: rounds of it (a fresh one each) and the
// own state after two such rounds to warm up, each round's growth taken; the
// median, so that a pool or array growing once on the way is not taken for
// what every state leaves.
double bytesLeft(Instance& instance, const CByteBuffer& own, const std::vector<CByteBuffer>& hostile) {
  for (size_t i = 0; i < 2; ++i) {
    instance.load(hostile[i]);
    instance.load(own);
  }
  instance.settle();
  std::vector<double> growth;
  size_t before = heapInUse();
  for (size_t i = 2; i < hostile.size(); ++i) {
    instance.load(hostile[i]);
    instance.load(own);
    instance.settle();
    const size_t after = heapInUse();
    growth.push_back(after > before ? double(after - before) : 0.0);
    before = after;
  }
  std::sort(growth.begin(), growth.end());
  return growth.empty() ? 0.0 : growth[growth.size() / 2];
}

void BM_HostileState(benchmark::State& state) {
  if (!bench::startProduct()) {
    state.SkipWithError("the shared data did not load");
    return;
  }
  Instance instance;
  const std::string error = instance.face.start(kChannels, kRate);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const CByteBuffer own = instance.save();
  std::vector<CByteBuffer> groups, keys, full;
  for (uint32_t seed = 0; seed < 12; ++seed) {
    groups.push_back(test::hostileState(own, {30000, 0, seed}));
    keys.push_back(test::hostileState(own, {0, 100000, seed}));
    full.push_back(test::hostileState(own, {0, 0, seed, 0, test::unknownKeysUpTo(CAudioPreset::kMaxRawSize, seed)}));
  }
  const double groupsLeft = bytesLeft(instance, own, groups);
  const double keysLeft = bytesLeft(instance, own, keys);
  const double fullLeft = bytesLeft(instance, own, full);

  const std::vector<double> ns = bench::interleave(
      state,
      {[&] { instance.load(own); }, [&] { instance.load(groups[0]); }, [&] { instance.load(keys[0]); },
       [&] { instance.load(full[0]); }, [&] { instance.settle(); }},
      1);
  state.counters["own_ms"] = ns[0] / double(state.iterations()) / 1e6;
  state.counters["groups30k/own"] = ns[1] / ns[0];
  state.counters["keys100k/own"] = ns[2] / ns[0];
  state.counters["groups30k_bytes_left"] = groupsLeft;
  state.counters["keys100k_bytes_left"] = keysLeft;
  state.counters["keysAtLimit/own"] = ns[3] / ns[0];
  state.counters["keysAtLimit_bytes_left"] = fullLeft;
}

BENCHMARK(BM_HostileState)->Name("HostileState")->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace zel
