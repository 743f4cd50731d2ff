#include "Audio/VST/VST3BusPlan.h"

#include <bit>
#include <cmath>

namespace zel {

using Steinberg::Vst::SpeakerArrangement;

namespace {

constexpr SpeakerArrangement kMono = 0x80000;
constexpr SpeakerArrangement kStereo = 0x3;

// Rows from the most channels down: {channels, arrangement}.
constexpr struct {
  int32_t channels;
  SpeakerArrangement arr;
} kDefaults[] = {{8, 0x63F}, {7, 0x63B}, {6, 0x3F}, {5, 0x3B}, {4, 0x10B}, {3, 0x103}, {2, kStereo}, {1, kMono}};

constexpr const char* kSpeakerNames[28] = {"L",   "R",   "C",   "Lfe", "Ls",  "Rs",  "Lc",  "Rc",  "S",    "Sl",
                                           "Sr",  "Tm",  "Tfl", "Tfc", "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M",
                                           "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs"};

} // namespace

int32_t countSpeakers(SpeakerArrangement arr) { return std::popcount(uint64_t(arr)); }

SpeakerArrangement defaultArrangement(int32_t channels) {
  for (const auto& row : kDefaults)
    if (row.channels <= channels) return row.arr;
  return kMono;
}

const char* speakerShortName(int32_t bit) { return bit >= 0 && bit < 28 ? kSpeakerNames[bit] : ""; }

bool planBusArrangements(const SpeakerArrangement* inputs, int32_t numIns, const SpeakerArrangement* outputs,
                         int32_t numOuts, int32_t limit, bool useSidechain, bool symmetricIO, SVST3BusPlan& plan) {
  if (numIns < 1 || numOuts < 1 || !inputs || !outputs) return false;
  SVST3BusPlan p;
  p.input = inputs[0];
  p.output = outputs[0];
  int32_t inCount = countSpeakers(p.input);
  int32_t outCount = countSpeakers(p.output);
  if (numIns >= 2 && useSidechain) {
    p.sidechain = inputs[1];
    p.sidechainCount = countSpeakers(p.sidechain);
  }
  if (inCount < 1 || inCount > limit) {
    p.input = defaultArrangement(limit);
    inCount = limit;
    p.accepted = false;
  }
  if (outCount > limit) {
    p.output = defaultArrangement(limit);
    outCount = limit;
    p.accepted = false;
  }
  if (p.sidechainCount >= 3) {
    p.sidechain = kStereo;
    p.sidechainCount = 2;
    p.accepted = false;
  }
  if (inCount != outCount) {
    if (symmetricIO) {
      p.input = p.output = defaultArrangement(inCount > outCount ? inCount : outCount);
      p.accepted = false;
    } else if (inCount != 1 && outCount != 2) {
      p.input = kMono;
      p.output = kStereo;
      p.accepted = false;
    }
  }
  plan = p;
  return true;
}

uint32_t tailSamples(double seconds, double sampleRate) {
  const double samples = seconds * sampleRate;
  if (!std::isfinite(samples) || samples <= 0) return 0;
  const double rounded = std::trunc(samples + 0.49999999999999994);
  return rounded >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rounded);
}

} // namespace zel
