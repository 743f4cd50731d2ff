// The product's audio graph against two hand-written crossovers of the same
// math (Tests/Support/ReferenceCrossover.h: direct-form-II cascades on the
// same coefficients with the same fades, the same routing and state fade,
// no graph, no pools): "plain", every channel in its own scalar loop, and
// "vector", the channels in pairs, one SSE2 vector per pair (stereo: one
// vector). Steady cases over 2, 6 and 8 channels and blocks of 32, 64, 512
// and 4,096 samples (a block beyond 512 is rendered in pieces of 512, as the
// wrapper cuts it); with 8 channels and pieces of 512 and 32 also the
// scenarios "xo-freq" changed before every piece and "chn-mode" toggled
// every 20 ms; each at crossover steepness index 1, 2 and 6 (-12, -24,
// -72 dB/oct), 48 kHz. Every iteration renders the same input through the
// three, one piece of each in rotating order, the parameter writes between
// pieces left untimed. Counters: ns per channel-sample of each, graph/plain
// and graph/vector.
//
// BM_PluginProcess: the same steady cases through the whole plug-in, a
// product instance driven through its VST3 process call with 64-bit busses
// of the channel count, no events: host import and export, the block cut
// and the change queue beside the graph.
// Pieces are timed one by one on the steady clock: the thread CPU clock is a
// system call costing more than a small piece's work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/Application.h"
#include "Core/CObject.h"
#include "Platform/CFloatModeGuard.h"
#include "Support/GraphScenario.h"
#include "Support/PluginInstance.h"
#include "Support/ReferenceCrossover.h"
#include "ProductStart.h"
#include "Support/RenderHarness.h"

namespace {

using namespace zel;
using test::GraphScenario;
using test::ReferenceCrossover;

// About a second of input, a whole number of pieces of either size.
constexpr uint32_t kInputLength = 96 * 512;

double nowNs() {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
}
constexpr uint32_t kSamplesPerIteration = 9600; // 200 ms

using bench::startProduct;

// The harness's graph, or the whole plug-in when plugin is set, against the
// two anchors.
void productGraph(benchmark::State& state, GraphScenario scenario, uint32_t channels, bool plugin) {
  if (!startProduct()) {
    state.SkipWithError("the shared data did not load");
    return;
  }
  test::PluginInstance instance;
  if (plugin) {
    const std::string error = instance.start(channels, scenario.piece, scenario.type);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  test::RenderHarness h;
  const std::string error = h.build(channels, GraphScenario::kRate);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  h.set("modQXRMod.xo-type", scenario.type);
  CFloatModeGuard guard;
  h.renderPiece(nullptr, nullptr, std::min(scenario.piece, test::RenderHarness::kMaxPiece));
  ReferenceCrossover::Settings settings = ReferenceCrossover::settingsOf(h);
  auto* lowPass = dynamic_cast<CAudioFilterGenArray*>(g_sharedRoot->findObject(CString("audio.fltarray.lriley_lp")));
  auto* highPass = dynamic_cast<CAudioFilterGenArray*>(g_sharedRoot->findObject(CString("audio.fltarray.lriley_hp")));
  ReferenceCrossover plain(*lowPass, *highPass, channels, GraphScenario::kRate, settings);
  ReferenceCrossover vector(*lowPass, *highPass, channels, GraphScenario::kRate, settings,
                            ReferenceCrossover::Lanes::kPairs);

  std::vector<std::vector<double>> input(channels, std::vector<double>(kInputLength));
  std::vector<std::vector<double>> outGraph(channels, std::vector<double>(scenario.piece));
  std::vector<std::vector<double>> outPlain(channels, std::vector<double>(scenario.piece));
  std::vector<std::vector<double>> outVector(channels, std::vector<double>(scenario.piece));
  std::mt19937_64 random(1);
  for (auto& c : input)
    for (double& v : c) v = double(random() >> 11) * 0x1p-53 - 0.5;
  std::vector<const double*> in(channels);
  std::vector<double*> graphOut(channels), plainOut(channels), vectorOut(channels);
  for (uint32_t c = 0; c < channels; ++c) {
    graphOut[c] = outGraph[c].data();
    plainOut[c] = outPlain[c].data();
    vectorOut[c] = outVector[c].data();
  }

  uint64_t k = 0;
  uint32_t position = 0;
  double graphNs = 0, plainNs = 0, vectorNs = 0;
  // One piece of each; a second of warm-up first.
  auto piece = [&](bool timed) {
    if (scenario.step(k, settings)) {
      scenario.write(h, settings);
      double t0 = nowNs();
      plain.change(settings);
      if (timed) plainNs += nowNs() - t0;
      t0 = nowNs();
      vector.change(settings);
      if (timed) vectorNs += nowNs() - t0;
    }
    for (uint32_t c = 0; c < channels; ++c) in[c] = input[c].data() + position;
    for (uint64_t turn = 0; turn < 3; ++turn) {
      const uint64_t method = (turn + k) % 3;
      const double t0 = nowNs();
      if (method == 0)
        plain.process(in.data(), plainOut.data(), scenario.piece);
      else if (method == 1)
        vector.process(in.data(), vectorOut.data(), scenario.piece);
      else
        plugin ? instance.process(in.data(), graphOut.data(), scenario.piece)
               : h.render(in.data(), graphOut.data(), scenario.piece);
      const double t = nowNs() - t0;
      if (timed) (method == 0 ? plainNs : method == 1 ? vectorNs : graphNs) += t;
    }
    benchmark::DoNotOptimize(outGraph[0][0]);
    benchmark::DoNotOptimize(outPlain[0][0]);
    benchmark::DoNotOptimize(outVector[0][0]);
    ++k;
    position = (position + scenario.piece) % kInputLength;
  };
  for (uint32_t i = 0; i < kInputLength / scenario.piece; ++i) piece(false);
  const uint32_t pieces = std::max(1u, kSamplesPerIteration / scenario.piece);
  for (auto _ : state)
    for (uint32_t i = 0; i < pieces; ++i) piece(true);

  const double channelSamples = double(state.iterations()) * pieces * scenario.piece * channels;
  const std::string subject = plugin ? "plugin" : "graph";
  state.counters[subject + "_ns"] = graphNs / channelSamples;
  state.counters["plain_ns"] = plainNs / channelSamples;
  state.counters["vector_ns"] = vectorNs / channelSamples;
  state.counters[subject + "/plain"] = graphNs / plainNs;
  state.counters[subject + "/vector"] = graphNs / vectorNs;
}

const bool g_registered = [] {
  auto add = [](const GraphScenario& scenario, uint32_t channels, bool plugin) {
    benchmark::RegisterBenchmark(((plugin ? "BM_PluginProcess/ch" : "BM_ProductGraph/ch") + std::to_string(channels) +
                                  "/" + scenario.name())
                                     .c_str(),
                                 productGraph, scenario, channels, plugin)
        ->Unit(benchmark::kMillisecond);
  };
  for (bool plugin : {false, true})
    for (uint32_t channels : {2u, 6u, 8u})
      for (uint32_t piece : {32u, 64u, 512u, 4096u})
        for (int32_t type : {1, 2, 6}) add({piece, type, GraphScenario::kSteady}, channels, plugin);
  for (const GraphScenario& scenario : GraphScenario::all())
    if (scenario.kind != GraphScenario::kSteady) add(scenario, GraphScenario::kChannels, false);
  return true;
}();

} // namespace
