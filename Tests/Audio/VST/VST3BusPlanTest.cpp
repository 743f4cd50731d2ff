/*
 * Checks the bus and tail calculations, which need no plug-in instance: default arrangements,
 * speaker names, the answer to a host's bus proposal and the tail length in samples. An
 * arrangement is a bit mask with one bit per speaker, so its channel count is the number of set
 * bits. planBusArrangements fills a plan with the arrangements to use and says whether they are
 * what the host proposed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Audio/VST/VST3BusPlan.h"

namespace zel {
namespace {

using Steinberg::Vst::SpeakerArrangement;

// Mono is a speaker bit of its own (bit 19), not the left one. k71Music is k51 (bits 0 to 5) plus
// bits 9 and 10.
constexpr SpeakerArrangement kMono = 0x80000, kStereo = 0x3, k51 = 0x3F, k71Music = 0x63F;

TEST(VST3BusPlan, DefaultArrangementsAndSpeakerNames) {
  // Seven and five channels are the next larger layout without bit 2, the centre: 0x63F becomes
  // 0x63B and 0x3F becomes 0x3B. Counts outside 1 to 8 fall back to the nearest end.
  const struct {
    int32_t channels;
    SpeakerArrangement arr;
  } rows[] = {{16, k71Music}, {8, k71Music}, {7, 0x63B},   {6, k51},   {5, 0x3B},
              {4, 0x10B},     {3, 0x103},    {2, kStereo}, {1, kMono}, {0, kMono}};
  for (const auto& r : rows) {
    EXPECT_EQ(defaultArrangement(r.channels), r.arr) << r.channels;
    // Rows 16 and 0 are left out because their arrangements have 8 and 1 speakers.
    if (r.channels >= 1 && r.channels <= 8) {
      EXPECT_EQ(countSpeakers(r.arr), r.channels);
    }
  }
  std::string names;
  for (int bit = 0; bit < 64; ++bit)
    if (k71Music & (SpeakerArrangement(1) << bit)) names += std::string(speakerShortName(bit)) + " ";
  EXPECT_EQ(names, "L R C Lfe Ls Rs Sl Sr ");
  // Bit 27 is the last with a name; beyond either end the result is an empty text, not null.
  EXPECT_STREQ(speakerShortName(27), "Rcs");
  EXPECT_STREQ(speakerShortName(28), "");
  EXPECT_STREQ(speakerShortName(-1), "");
}

TEST(VST3BusPlan, ProposalsAndAnswers) {
  // In the symmetric case an input that differs from the output is answered with the output's
  // arrangement for both. A side-chain of six is answered with stereo and not accepted, while one
  // or no channels pass as proposed. With the side-chain off, the second bus is ignored and
  // doesn't spoil acceptance.
  const struct {
    const char* label;
    SpeakerArrangement in, side, out;
    int32_t numIns;
    bool sidechain, symmetric;
    SpeakerArrangement wantIn, wantOut, wantSide;
    bool accepted;
  } cases[] = {
      {"stereo", kStereo, 0, kStereo, 1, false, true, kStereo, kStereo, 0, true},
      {"5.1 both", k51, 0, k51, 1, false, true, k51, k51, 0, true},
      {"stereo to 5.1, symmetric", kStereo, 0, k51, 1, false, true, k51, k51, 0, false},
      {"stereo to 5.1, free", kStereo, 0, k51, 1, false, false, kMono, kStereo, 0, false},
      {"mono to 5.1, free", kMono, 0, k51, 1, false, false, kMono, k51, 0, true},
      {"10 in", 0x3FF, 0, 0x3FF, 1, false, true, k71Music, k71Music, 0, false},
      {"empty in", 0, 0, k71Music, 1, false, true, k71Music, k71Music, 0, false},
      {"side-chain of 6", kStereo, k51, kStereo, 2, true, true, kStereo, kStereo, kStereo, false},
      {"side-chain of 1", kStereo, kMono, kStereo, 2, true, true, kStereo, kStereo, kMono, true},
      {"side-chain of 0", kStereo, 0, kStereo, 2, true, true, kStereo, kStereo, 0, true},
      {"side-chain off", kStereo, k51, kStereo, 2, false, true, kStereo, kStereo, 0, true},
  };
  for (const auto& c : cases) {
    const SpeakerArrangement ins[2] = {c.in, c.side};
    SVST3BusPlan plan;
    ASSERT_TRUE(planBusArrangements(ins, c.numIns, &c.out, 1, 8, c.sidechain, c.symmetric, plan)) << c.label;
    EXPECT_EQ(plan.input, c.wantIn) << c.label;
    EXPECT_EQ(plan.output, c.wantOut) << c.label;
    EXPECT_EQ(plan.sidechain, c.wantSide) << c.label;
    // The count follows the answer, not the proposal: six proposed channels give 2.
    EXPECT_EQ(plan.sidechainCount, countSpeakers(c.wantSide)) << c.label;
    EXPECT_EQ(plan.accepted, c.accepted) << c.label;
  }
  SVST3BusPlan untouched;
  // A marker value: calls without an input or an output bus must return false and leave it alone.
  untouched.input = 42;
  EXPECT_FALSE(planBusArrangements(&kStereo, 0, &kStereo, 1, 8, false, true, untouched));
  EXPECT_FALSE(planBusArrangements(&kStereo, 1, &kStereo, 0, 8, false, true, untouched));
  EXPECT_EQ(untouched.input, 42u);
}

TEST(VST3BusPlan, TailSamples) {
  EXPECT_EQ(tailSamples(0.4, 44100), 17640u);
  EXPECT_EQ(tailSamples(0.4, 48000), 19200u);
  EXPECT_EQ(tailSamples(0.5 / 48000, 48000), 1u); // half a sample rounds up
  EXPECT_EQ(tailSamples(0, 48000), 0u);
  EXPECT_EQ(tailSamples(-1, 48000), 0u);
  EXPECT_EQ(tailSamples(std::nan(""), 48000), 0u);
  // The product doesn't fit in 32 bits and is held at the largest value, since converting such a
  // double directly is undefined in C++. The same goes for NaN, which gives 0.
  EXPECT_EQ(tailSamples(1e30, 48000), 0xFFFFFFFFu);
}

} // namespace
} // namespace zel
