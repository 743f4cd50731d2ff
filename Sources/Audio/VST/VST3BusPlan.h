#pragma once
// How the plug-in answers a host's proposal of bus arrangements: the
// arrangements it takes, and whether it took the host's as they were. Also
// the default arrangement for a channel count and the speakers' short names,
// from which the channel labels are made.
//
// Pure functions: [any thread].

#include <cstdint>

#include "pluginterfaces/vst/vsttypes.h"

namespace zel {

struct SVST3BusPlan {
  Steinberg::Vst::SpeakerArrangement input = 0;
  Steinberg::Vst::SpeakerArrangement output = 0;
  // 0 with no side-chain bus.
  Steinberg::Vst::SpeakerArrangement sidechain = 0;
  int32_t sidechainCount = 0;
  // The host's proposal taken as it was.
  bool accepted = true;
};

// The number of speakers (set bits) of an arrangement.
int32_t countSpeakers(Steinberg::Vst::SpeakerArrangement arr);

// The arrangement of the first row whose count does not exceed channels:
// 8 and more 7.1 music (0x63F), ..., 1 mono (0x80000); below 1, mono too.
Steinberg::Vst::SpeakerArrangement defaultArrangement(int32_t channels);

// The short name of a speaker bit ("L", "R", "C", "Lfe", ...); empty for
// bits 28 to 63 and outside 0..63.
const char* speakerShortName(int32_t bit);

// The plan for the offered arrangements, with limit the internal channel
// count (1..16). False, with plan untouched, when no input or no output is
// offered. A side-chain is planned only with useSidechain and a second
// input arrangement.
bool planBusArrangements(const Steinberg::Vst::SpeakerArrangement* inputs, int32_t numIns,
                         const Steinberg::Vst::SpeakerArrangement* outputs, int32_t numOuts, int32_t limit,
                         bool useSidechain, bool symmetricIO, SVST3BusPlan& plan);

// Tail seconds at a sample rate, rounded half away from zero, as a count
// (0 when negative or not finite).
uint32_t tailSamples(double seconds, double sampleRate);

} // namespace zel
