#pragma once
// The cases of the product graph's benchmark, shared with the audio-path
// probe: 8 channels at 48 kHz, pieces of 512 or 32 samples, crossover
// steepness index 1 or 6, and a scenario: steady, "xo-freq" changed before
// every piece, or "chn-mode" of channel 0 toggled between Def and Mix every
// 20 ms. The parameter writes happen between pieces.

#include <cstdint>
#include <string>
#include <vector>

#include "Support/ReferenceCrossover.h"
#include "Support/RenderHarness.h"

namespace zel::test {

struct GraphScenario {
  enum Kind { kSteady, kFreqEveryPiece, kModeEvery20ms };

  static constexpr uint32_t kChannels = 8;
  static constexpr double kRate = 48000.0;

  uint32_t piece;
  int32_t type;
  Kind kind;

  // Every combination, in the benchmark's order.
  static std::vector<GraphScenario> all() {
    std::vector<GraphScenario> out;
    for (uint32_t piece : {512u, 32u})
      for (int32_t type : {1, 2, 6})
        for (Kind kind : {kSteady, kFreqEveryPiece, kModeEvery20ms}) out.push_back({piece, type, kind});
    return out;
  }

  std::string name() const {
    static const char* const kinds[] = {"steady", "xo-freq", "chn-mode"};
    return "piece" + std::to_string(piece) + "/type" + std::to_string(type) + "/" + kinds[kind];
  }

  // The settings due before piece k, from s as it stood; false when nothing
  // changes.
  bool step(uint64_t k, ReferenceCrossover::Settings& s) const {
    switch (kind) {
    case kFreqEveryPiece:
      s.freq = 90.0 + double(k % 5) * 10.0;
      return true;
    case kModeEvery20ms: {
      const uint64_t period = uint64_t(kRate * 0.02);
      if (k == 0 || (k * piece) % period >= piece) return false;
      s.modes[0] = s.modes[0] == -1 ? 1 : -1;
      return true;
    }
    default:
      return false;
    }
  }

  // Writes what step changed into the harness's parameters.
  void write(const RenderHarness& h, const ReferenceCrossover::Settings& s) const {
    if (kind == kFreqEveryPiece) h.set("modQXRMod.xo-freq", s.freq);
    if (kind == kModeEvery20ms) h.setElement("modQXRMod.chn-mode", 0, double(s.modes[0]));
  }
};

} // namespace zel::test
