// The wrapper's block processing of the product's instance against the
// offline render harness rendering the same input through the same graph in
// the same pieces (its bare piece loop: change queue, import, graph, copy
// out). One case per block of 64, 512 and 4,096 samples, without events and
// with 32 automation points of every host-exposed parameter a block; 8
// channels at 48 kHz, 64-bit host buffers. The two render the same blocks
// in turn, the harness without events. Counters: ns per channel-sample of
// each and wrapper/harness; the gap with automation is the events' own cost
// (the parameter writes and their exchanges).

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "Core/CObject.h"
#include "Support/ProductWrapper.h"
#include "ProductStart.h"
#include "Support/RenderHarness.h"

namespace {

using namespace zel;

constexpr int32_t kChannels = 8;
constexpr double kRate = 48000.0;
constexpr int32_t kInputLength = 96 * 512; // about a second
constexpr int32_t kSamplesPerIteration = 8192;

double nowNs() {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
}

using bench::startProduct;

void processBlock(benchmark::State& state, int32_t block, int32_t points) {
  if (!startProduct()) {
    state.SkipWithError("the shared data did not load");
    return;
  }
  test::RenderHarness h;
  std::string error = h.build(kChannels, kRate);
  test::ProductWrapper w;
  if (error.empty()) error = w.start(kChannels, kRate);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }

  std::vector<std::vector<double>> input(kChannels, std::vector<double>(kInputLength));
  std::vector<std::vector<double>> outWrapper(kChannels, std::vector<double>(block));
  std::vector<std::vector<double>> outHarness(kChannels, std::vector<double>(block));
  std::mt19937_64 random(1);
  for (auto& c : input)
    for (double& v : c) v = double(random() >> 11) * 0x1p-53 - 0.5;
  std::vector<const double*> in(kChannels);
  std::vector<double*> harnessOut(kChannels);
  std::vector<const void*> wrapperIn(kChannels);
  std::vector<void*> wrapperOut(kChannels);
  for (int32_t c = 0; c < kChannels; ++c) {
    harnessOut[c] = outHarness[c].data();
    wrapperOut[c] = outWrapper[c].data();
  }

  uint64_t k = 0;
  int32_t position = 0;
  double wrapperNs = 0, harnessNs = 0;
  auto run = [&](bool timed) {
    for (int32_t c = 0; c < kChannels; ++c) wrapperIn[c] = in[c] = input[c].data() + position;
    w.addAutomation(block, points, k);
    const bool harnessFirst = k % 2;
    for (int turn = 0; turn < 2; ++turn) {
      const double t0 = nowNs();
      if ((turn == 0) == harnessFirst)
        h.render(in.data(), harnessOut.data(), uint32_t(block));
      else
        w.processBlock(wrapperIn.data(), wrapperOut.data(), block);
      const double t = nowNs() - t0;
      if (timed) ((turn == 0) == harnessFirst ? harnessNs : wrapperNs) += t;
    }
    benchmark::DoNotOptimize(outWrapper[0][0]);
    benchmark::DoNotOptimize(outHarness[0][0]);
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
}

const bool g_registered = [] {
  for (int32_t points : {0, 32})
    for (int32_t block : {64, 512, 4096})
      benchmark::RegisterBenchmark(("BM_ProcessBlock/block" + std::to_string(block) + "/points" +
                                    std::to_string(points))
                                       .c_str(),
                                   processBlock, block, points)
          ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
