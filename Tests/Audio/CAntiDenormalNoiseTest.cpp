/*
 * Checks a noise generator that turns each 64-bit step into four samples, one per 16-bit lane. The
 * first steps are pinned to known numbers. The other tests give separate states equal or
 * neighbouring seeds and compare what they produce, so each state must start freshly seeded, since
 * a step advances it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Audio/CAntiDenormalNoise.h"

namespace zel {
namespace {

constexpr double kBound = 1.0 / 4398046511104.0; // 2^-42

CAntiDenormalNoise seeded(uint64_t first) {
  CAntiDenormalNoise state;
  state.seed(first);
  return state;
}

TEST(CAntiDenormalNoise, FirstStepsAfterSeedOne) {
  // Worked out apart from this code: the two steps after seeding with 1.
  CAntiDenormalNoise state = seeded(1);
  EXPECT_EQ(state.step(), 0x14a8e390e8213189ull);
  EXPECT_EQ(state.step(), 0xc4a38b067c252e39ull);

  // Lanes lowest first: 0x3189 = 12681 gives 12681 * 2^-57 - 2^-42.
  std::vector<double> samples(5);
  CAntiDenormalNoise fresh = seeded(1);
  fillAntiDenormalNoise(fresh, samples.data(), 5);
  EXPECT_EQ(samples[0], std::ldexp(12681.0, -57) - kBound);
  // 0x14a8 = 5288 is the top lane of the first step; sample 4 then takes the lowest lane of the
  // second, 0x2e39 = 11833.
  EXPECT_EQ(samples[3], std::ldexp(5288.0, -57) - kBound);
  EXPECT_EQ(samples[4], std::ldexp(11833.0, -57) - kBound);
}

TEST(CAntiDenormalNoise, PartialStepsDropTheirUnusedLanes) {
  // 1, 4, 5 and 7 samples take 1, 1, 2 and 2 steps.
  const struct {
    int32_t n;
    int steps;
  } cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {7, 2}, {8, 2}};
  for (const auto& c : cases) {
    CAntiDenormalNoise used = seeded(7), stepped = seeded(7);
    // The extra element gives data() real storage even for n = 0.
    std::vector<double> samples(size_t(c.n) + 1);
    fillAntiDenormalNoise(used, samples.data(), c.n);
    for (int s = 0; s < c.steps; ++s) stepped.step();
    EXPECT_EQ(used.step(), stepped.step()) << c.n;
  }
}

TEST(CAntiDenormalNoise, TheThreeFormsAddTheSameNoiseWithinTheBound) {
  // 1027 = 256 * 4 + 3, so the run ends in a partial step.
  const int32_t n = 1027;
  std::vector<float> source32(n);
  std::vector<double> source64(n);
  // Multiples of 1/8 from -1 to 1 are exact in float, so both sources hold equal values and the
  // results can be compared exactly.
  for (int32_t i = 0; i < n; ++i) source64[i] = source32[i] = float(i % 17) * 0.125f - 1.0f;
  std::vector<double> noise(n), added(n), converted(n), inPlace = source64;

  CAntiDenormalNoise s1 = seeded(3), s2 = seeded(3), s3 = seeded(3), s4 = seeded(3);
  fillAntiDenormalNoise(s1, noise.data(), n);
  addAntiDenormalNoise(s2, source64.data(), added.data(), n);
  convertAddAntiDenormalNoise(s3, source32.data(), converted.data(), n);
  addAntiDenormalNoise(s4, inPlace.data(), inPlace.data(), n);
  double lowest = 0, highest = 0;
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(added[i], source64[i] + noise[i]) << i;
    ASSERT_EQ(converted[i], added[i]) << i;
    ASSERT_EQ(inPlace[i], added[i]) << i;
    lowest = std::min(lowest, noise[i]);
    highest = std::max(highest, noise[i]);
  }
  // Lane 0 gives exactly -2^-42 and lane 65535 gives 32767 * 2^-57, so only the lower bound can be
  // reached.
  EXPECT_GE(lowest, -kBound);
  EXPECT_LT(highest, kBound);
  // Spread over the range, not stuck near one end.
  EXPECT_LT(lowest, -kBound / 2);
  EXPECT_GT(highest, kBound / 2);
  for (double v : noise) EXPECT_TRUE(std::isnormal(v) || v == 0.0);
}

TEST(CAntiDenormalNoise, NeighbouringSeedsGiveOtherSequences) {
  CAntiDenormalNoise one = seeded(1), two = seeded(2);
  int equal = 0;
  for (int i = 0; i < 64; ++i) equal += one.step() == two.step();
  EXPECT_EQ(equal, 0);
}

} // namespace
} // namespace zel
