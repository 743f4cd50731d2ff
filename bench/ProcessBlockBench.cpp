// The wrapper's block processing of the product's instance against the
// offline render harness rendering the same input through the same graph in
// the same pieces (its bare piece loop: change queue, import, graph, copy
// out). One case per block of 64, 512 and 4,096 samples, without events and
// with 1, 8 and 32 automation points a block of the continuous host-exposed
// parameters ("XOFreq", "MixGain", "LFEGain": `continuous`) or of every
// host-exposed parameter (`all`); 8 channels at 48 kHz, 64-bit host
// buffers. With automation a second instance renders the same blocks
// without events. The methods render the same blocks in rotating order, the
// harness without events, each timed on the thread's CPU clock. Counters:
// ns per channel-sample of each, wrapper/harness, and with automation
// wrapper/free (goals with 32 points at 512 samples: continuous at most 3,
// all at most 8), the pieces a block is cut into and piece_ns, the cost of
// each piece beyond the first (the automated block's extra time over the
// event-free one's, per extra piece): the fixed cost of a piece with its
// parameter writes and exchanges.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Core/CObject.h"
#include "Support/ProductWrapper.h"
#include "ProductStart.h"
#include "ThreadClock.h"
#include "Support/RenderHarness.h"

namespace {

using namespace zel;

constexpr int32_t kChannels = 8;
constexpr double kRate = 48000.0;
constexpr int32_t kInputLength = 96 * 512; // about a second
constexpr int32_t kSamplesPerIteration = 8192;

using bench::startProduct;

// The host indexes of the continuous parameters; fewer when one is missing.
int32_t continuousParams(test::ProductWrapper& w, int32_t* out) {
  int32_t n = 0;
  const CArray<CAudioExtParam*>& params = w.getExtParamList()->getParams();
  for (const char* name : {"XOFreq", "MixGain", "LFEGain"})
    for (int32_t i = 0; i < params.count; ++i)
      if (params[i]->getExtName().equals(name)) out[n++] = i;
  return n;
}

void processBlock(benchmark::State& state, int32_t block, int32_t points, bool continuous) {
  if (!startProduct()) {
    state.SkipWithError("the shared data did not load");
    return;
  }
  test::RenderHarness h;
  std::string error = h.build(kChannels, kRate);
  test::ProductWrapper w, free;
  if (error.empty()) error = w.start(kChannels, kRate);
  if (error.empty() && points > 0) error = free.start(kChannels, kRate);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }

  int32_t only[3];
  const int32_t onlyCount = continuous ? continuousParams(w, only) : 0;
  if (continuous && onlyCount != 3) {
    state.SkipWithError("a continuous parameter is not host-exposed");
    return;
  }

  std::vector<std::vector<double>> input(kChannels, std::vector<double>(kInputLength));
  std::vector<std::vector<double>> outWrapper(kChannels, std::vector<double>(block));
  std::vector<std::vector<double>> outHarness(kChannels, std::vector<double>(block));
  std::vector<std::vector<double>> outFree(kChannels, std::vector<double>(block));
  std::mt19937_64 random(1);
  for (auto& c : input)
    for (double& v : c) v = double(random() >> 11) * 0x1p-53 - 0.5;
  std::vector<const double*> in(kChannels);
  std::vector<double*> harnessOut(kChannels);
  std::vector<const void*> wrapperIn(kChannels);
  std::vector<void*> wrapperOut(kChannels), freeOut(kChannels);
  for (int32_t c = 0; c < kChannels; ++c) {
    harnessOut[c] = outHarness[c].data();
    wrapperOut[c] = outWrapper[c].data();
    freeOut[c] = outFree[c].data();
  }
  test::ProductWrapper::Piece record[test::ProductWrapper::kMaxRecordedPieces];

  uint64_t k = 0;
  int32_t position = 0;
  double wrapperNs = 0, harnessNs = 0, freeNs = 0;
  uint64_t pieces = 0;
  const uint64_t methods = points > 0 ? 3 : 2;
  auto run = [&](bool timed) {
    for (int32_t c = 0; c < kChannels; ++c) wrapperIn[c] = in[c] = input[c].data() + position;
    w.addAutomation(block, points, k, continuous ? only : nullptr, onlyCount);
    for (uint64_t turn = 0; turn < methods; ++turn) {
      const uint64_t method = (turn + k) % methods;
      const double t0 = bench::threadNs();
      if (method == 0)
        h.render(in.data(), harnessOut.data(), uint32_t(block));
      else if (method == 1)
        w.processBlock(wrapperIn.data(), wrapperOut.data(), block);
      else
        free.processBlock(wrapperIn.data(), freeOut.data(), block);
      const double t = bench::threadNs() - t0;
      if (timed) (method == 0 ? harnessNs : method == 1 ? wrapperNs : freeNs) += t;
    }
    const int32_t cut = w.takePieces(record);
    if (timed) pieces += uint64_t(cut);
    free.takePieces(record);
    benchmark::DoNotOptimize(outWrapper[0][0]);
    benchmark::DoNotOptimize(outHarness[0][0]);
    benchmark::DoNotOptimize(outFree[0][0]);
    ++k;
    position = (position + block) % kInputLength;
  };
  for (int32_t i = 0; i < kInputLength / block; ++i) run(false);
  const int32_t blocks = std::max(1, kSamplesPerIteration / block);
  for (auto _ : state)
    for (int32_t i = 0; i < blocks; ++i) run(true);

  const double channelSamples = double(state.iterations()) * blocks * block * kChannels;
  state.counters["wrapper_ns"] = wrapperNs / channelSamples;
  state.counters["harness_ns"] = harnessNs / channelSamples;
  state.counters["wrapper/harness"] = wrapperNs / harnessNs;
  if (points > 0) {
    const double blockCount = double(state.iterations()) * blocks;
    state.counters["free_ns"] = freeNs / channelSamples;
    state.counters["wrapper/free"] = wrapperNs / freeNs;
    state.counters["pieces"] = double(pieces) / blockCount;
    state.counters["piece_ns"] = double(pieces) > blockCount ? (wrapperNs - freeNs) / (double(pieces) - blockCount) : 0.0;
  }
}

const bool g_registered = [] {
  for (int32_t points : {0, 1, 8, 32})
    for (bool continuous : {true, false}) {
      if (points == 0 && continuous) continue;
      for (int32_t block : {64, 512, 4096})
        benchmark::RegisterBenchmark(("BM_ProcessBlock/block" + std::to_string(block) + "/points" +
                                      std::to_string(points) + (points == 0 ? "" : continuous ? "/continuous" : "/all"))
                                         .c_str(),
                                     processBlock, block, points, continuous)
            ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

} // namespace
