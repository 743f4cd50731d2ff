// The bypass module: what "enable" and "group-solo" make it pass, its noise
// and the seeds that keep every module's noise apart.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/Processes/CModBypass.h"
#include "Support/AudioProcessRig.h"

namespace zel_bypass_test {
namespace {

using namespace zel;

constexpr double kNoiseBound = 1.0 / 4398046511104.0; // 2^-42

// What a channel passed: the main input (1.0), the bypass input (2.0) or noise.
enum class Passed { Main, Bypass, Noise, Other };

Passed classify(const std::vector<double>& samples) {
  if (samples.empty()) return Passed::Other;
  auto all = [&](double v) {
    for (double s : samples)
      if (s != v) return false;
    return true;
  };
  if (all(1.0)) return Passed::Main;
  if (all(2.0)) return Passed::Bypass;
  bool varies = false;
  for (double s : samples) {
    if (!(std::fabs(s) <= kNoiseBound)) return Passed::Other;
    varies = varies || s != samples[0];
  }
  return varies ? Passed::Noise : Passed::Other;
}

const char* nameOf(Passed p) {
  switch (p) {
  case Passed::Main: return "main";
  case Passed::Bypass: return "bypass";
  case Passed::Noise: return "noise";
  default: return "other";
  }
}

// "plugin.t": a bypass terminal like the product's, but switching at once
// (no smooth update) so that every block shows the rules' result. Channel 0
// carries group 0, channel 1 group 1; port 1 has only channel 0's signal.
class CModBypass : public ::testing::Test {
protected:
  void TearDown() override {
    rig.finish();
    EXPECT_TRUE(rig.pool.allIdle());
  }
  void build(bool declareEnable = true) {
    const std::string param = R"(element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="1"
        def-values="0" is-persistent="true")";
    std::string element = R"(<audio:modBypass name="d" xfade-length="0.015">)";
    if (declareEnable) element += R"(<audio:param name="enable" is-single-group="true" )" + param + "/>";
    element += R"(<audio:param name="group-solo" )" + param + R"(/>
        <audio:param-alloc name="a0" param-name="enable" index="0"/>
        <audio:param-alloc name="a1" param-name="group-solo" index="1" use-all-groups="true"/>
        </audio:modBypass>)";
    ASSERT_EQ(rig.build(element), "");
    ASSERT_NE(dynamic_cast<zel::CModBypass*>(rig.terminal), nullptr);
    rig.connectSide();
    rig.source.setFormat(48000.0, {{0, 0}, {1, 1}});
    rig.side.setFormat(48000.0, {{0, 0}});
  }
  CModBypassModule* module(int32_t i) const {
    return static_cast<CModBypassModule*>(rig.terminal->getInstances()[i]->module);
  }

  test::ProcessRig rig;
};

TEST_F(CModBypass, EnableAndGroupSoloChooseWhatEachChannelPasses) {
  build();
  struct Case {
    double enable;
    bool solo0, solo1;
    Passed channel0, channel1;
  } const cases[] = {
      {0.0, false, false, Passed::Main, Passed::Main},
      {0.4999, false, false, Passed::Main, Passed::Main},
      // On from 0.5: channel 1 has no bypass channel and gets noise.
      {0.5, false, false, Passed::Bypass, Passed::Noise},
      {1.0, false, false, Passed::Bypass, Passed::Noise},
      // Soloing silences the other groups; the own group passes even while
      // others are soloed too.
      {0.0, false, true, Passed::Noise, Passed::Main},
      {0.0, true, true, Passed::Main, Passed::Main},
      {0.0, true, false, Passed::Main, Passed::Noise},
      {1.0, false, true, Passed::Noise, Passed::Noise},
      {1.0, true, false, Passed::Bypass, Passed::Noise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enable " << c.enable << ", solo " << c.solo0 << c.solo1);
    rig.set("enable", 0, c.enable);
    rig.set("group-solo", 0, c.solo0 ? 1.0 : 0.0);
    rig.set("group-solo", 1, c.solo1 ? 1.0 : 0.0);
    const auto out = rig.block();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(nameOf(classify(out[0])), nameOf(c.channel0));
    EXPECT_STREQ(nameOf(classify(out[1])), nameOf(c.channel1));
  }
}

TEST_F(CModBypass, AnEnableWithoutValuesMeansOff) {
  build(false);
  rig.set("group-solo", 1, 0.0);
  const auto out = rig.block();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(classify(out[0]), Passed::Main);
  EXPECT_EQ(classify(out[1]), Passed::Main);
}

TEST_F(CModBypass, EveryModuleMakesItsOwnNoiseWithinTwoToTheMinus42) {
  build();
  rig.set("enable", 0, 1.0);
  rig.side.setFormat(48000.0, {}); // no bypass channel: both channels get noise
  const auto first = rig.block(64);
  const auto second = rig.block(64);
  ASSERT_EQ(first.size(), 2u);
  for (const auto& block : {first, second})
    for (const auto& channel : block) EXPECT_EQ(classify(channel), Passed::Noise);
  // Seeded one after the other, the two modules' noise differs, and each
  // runs on from block to block.
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[0], second[0]);
  const CAntiDenormalNoise& a = module(0)->m_noiseState;
  const CAntiDenormalNoise& b = module(1)->m_noiseState;
  EXPECT_FALSE(a.a == b.a && a.b == b.b && a.c == b.c);
}

} // namespace
} // namespace zel_bypass_test
