// The bass-management terminal with the product's definition inside the
// product's container parameters: every output against the formulas of the
// channel modes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/Processes/CModQXR.h"
#include "Audio/Processes/CModQXRDef.h"
#include "Support/AudioDataSet.h"
#include "Support/ModuleRig.h"

namespace zel {
namespace {

using test::ModuleRig;
using test::ProductSharedData;

const double kProductMixGain = std::pow(10.0, -10.0 / 20.0);
constexpr double kRelativeTolerance = 1e-12;

// Positive, distinct bands, so that no sum cancels.
double lowBand(uint32_t c, uint64_t i) { return 0.1 + 0.05 * c + 0.001 * double(i % 97); }
double highBand(uint32_t c, uint64_t i) { return 0.7 + 0.03 * c + 0.0013 * double(i % 89); }
double bands(uint32_t port, uint32_t c, uint64_t i) { return port == 0 ? lowBand(c, i) : highBand(c, i); }

struct Gains {
  double G = kProductMixGain, K = 1.0, F = 1.0;
};

// A formula of the low ("l3") and high ("h3") bands: terms joined by '+',
// each a product of gains (G mix, K LFE, F LF) and one band; "0" is silence.
double evaluate(const std::string& formula, const Gains& g, uint64_t i) {
  if (formula == "0") return 0.0;
  double sum = 0.0;
  std::stringstream terms(formula);
  std::string term;
  while (std::getline(terms, term, '+')) {
    double product = 1.0;
    std::stringstream factors(term);
    std::string f;
    while (std::getline(factors, f, '*')) {
      if (f == "G") product *= g.G;
      else if (f == "K") product *= g.K;
      else if (f == "F") product *= g.F;
      else if (f[0] == 'l') product *= lowBand(uint32_t(std::stoi(f.substr(1))), i);
      else if (f[0] == 'h') product *= highBand(uint32_t(std::stoi(f.substr(1))), i);
      else ADD_FAILURE() << "bad factor " << f;
    }
    sum += product;
  }
  return sum;
}

// The product's definition "modQXR" with the parameters of its container.
struct QXRData {
  ProductSharedData data;
  CAudioProcessDefBase* container = data.find<CAudioProcessDefBase>("audio.modMain.modQXRMod");
  CAudioProcessDefBase* definition = data.find<CAudioProcessDefBase>("audio.modMain.modQXRMod.modQXR");
};

struct Setting {
  const char* param;
  double value;
  int32_t element = 0;
};

// Channels (tag 0) 0..n-1 at both ports, except the missing high bands.
void layoutBands(ModuleRig& rig, int32_t n, const std::vector<uint32_t>& missingHigh = {}) {
  std::vector<test::StubChannel> low, high;
  for (uint32_t c = 0; c < uint32_t(n); ++c) {
    low.push_back({c, 0, 0});
    bool missing = false;
    for (uint32_t m : missingHigh) missing = missing || m == c;
    if (!missing) high.push_back({c, 0, 0});
  }
  rig.layout(0, low);
  rig.layout(1, high);
}

// Every output channel against its formula; single-band outputs must be
// the input buffer itself.
void expectOutputs(const ModuleRig& rig, const std::vector<std::string>& formulas, const Gains& g, uint64_t start) {
  ASSERT_EQ(rig.out.size(), formulas.size());
  for (size_t c = 0; c < formulas.size(); ++c) {
    SCOPED_TRACE("output " + std::to_string(c) + " = " + formulas[c]);
    for (size_t i = 0; i < rig.out[c].size(); ++i) {
      const double expected = evaluate(formulas[c], g, start + i);
      const double got = rig.out[c][i];
      if (expected == 0.0)
        ASSERT_EQ(got, 0.0) << "sample " << i;
      else
        ASSERT_LE(std::fabs(got - expected), kRelativeTolerance * std::fabs(expected)) << "sample " << i;
    }
    // A band passed on unchanged is the input buffer itself.
    const std::string& f = formulas[c];
    if (f.size() == 2 && (f[0] == 'l' || f[0] == 'h')) {
      const std::vector<const double*>& in = rig.inBuffers[f[0] == 'l' ? 0 : 1];
      EXPECT_EQ(rig.outBuffers[c], in[size_t(f[1] - '0')]);
    }
  }
}

TEST(CModQXR, ModesGainsAndMonitoringFollowTheFormulas) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t channels;
    std::vector<Setting> settings;
    Gains gains;
    std::vector<std::string> expected;
    std::vector<uint32_t> missingHigh = {};
  };
  const std::string lfeSum = "G*l0+G*l1+G*l2+G*l4+G*l5";
  const std::string lfeSumK = "G*K*l0+G*K*l1+G*K*l2+G*K*l4+G*K*l5";
  const Case cases[] = {
      {"product defaults: every channel Move, LFE 3, mix -10 dB",
       6, {}, {}, {"h0", "h1", "h2", "l3+h3+" + lfeSum, "h4", "h5"}},
      {"Mix at 0 dB keeps low and high and still feeds the LFE; LFE gain on all the LFE outputs",
       6, {{"chn-mode", 1, 0}, {"lfe-gain", 1.4125}}, {.K = 1.4125},
       {"l0+h0", "h1", "h2", "K*l3+K*h3+" + lfeSumK, "h4", "h5"}},
      {"Mix scales its own low band only",
       6, {{"chn-mode", 1, 0}, {"lf-gain", 0.5}}, {.F = 0.5},
       {"F*l0+h0", "h1", "h2", "l3+h3+" + lfeSum, "h4", "h5"}},
      {"Bypass ignores lf-gain; Mute drops its lows",
       6, {{"chn-mode", 3, 1}, {"chn-mode", 2, 2}, {"lf-gain", 0.5}}, {.F = 0.5},
       {"h0", "l1+h1", "h2", "l3+h3+G*l0+G*l4+G*l5", "h4", "h5"}},
      {"highs mute drops the LFE channel's own high band",
       6, {{"lfe-highs-mute", 1}}, {}, {"h0", "h1", "h2", "l3+" + lfeSum, "h4", "h5"}},
      {"one channel in Mon", 6, {{"chn-mode", 4, 2}, {"lfe-gain", 2.0}}, {.K = 2.0},
       {"0", "0", "0", "G*K*l2", "0", "0"}},
      {"two channels in Mon", 6, {{"chn-mode", 4, 2}, {"chn-mode", 4, 5}}, {},
       {"0", "0", "0", "G*l2+G*l5", "0", "0"}},
      {"index 7 selects the last channel",
       6, {{"lfe-chn-index", 7}}, {}, {"h0", "h1", "h2", "h3", "h4", "l5+h5+G*l0+G*l1+G*l2+G*l3+G*l4"}},
      {"Def follows a default mode of Mon", 6, {{"def-chn-mode", 4}}, {},
       {"0", "0", "0", lfeSum, "0", "0"}},
      {"stereo with index 3 makes channel 1 the LFE", 2, {}, {}, {"h0", "l1+h1+G*l0"}},
      {"the LFE channel's own mode has no effect", 6, {{"chn-mode", 4, 3}, {"chn-mode", 3, 3}}, {},
       {"h0", "h1", "h2", "l3+h3+" + lfeSum, "h4", "h5"}},
      {"missing high bands: Move silent, Bypass and Mix keep their lows, the LFE its own low",
       6, {{"chn-mode", 3, 1}, {"chn-mode", 1, 4}, {"lf-gain", 0.5}}, {.F = 0.5},
       {"0", "l1", "h2", "l3+G*l0+G*l2+G*l4+G*l5", "F*l4", "h5"}, {0, 1, 3, 4}},
      {"NaN reads take the fallbacks: LFE 5, mode Def, default Move",
       6, {{"lfe-chn-index", nan}, {"chn-mode", nan, 0}, {"def-chn-mode", nan}}, {},
       {"h0", "h1", "h2", "h3", "h4", "l5+h5+G*l0+G*l1+G*l2+G*l3+G*l4"}},
      {"a negative LFE index selects the first channel",
       6, {{"lfe-chn-index", -3}}, {}, {"l0+h0+G*l1+G*l2+G*l3+G*l4+G*l5", "h1", "h2", "h3", "h4", "h5"}},
      {"unity gains within the tolerance skip their multiplications",
       6, {{"mix-gain", 1.0 + 2.2e-16}, {"lf-gain", 1.0 - 2.2e-16}, {"chn-mode", 1, 0}}, {.G = 1.0},
       {"l0+h0", "h1", "h2", "l3+h3+l0+l1+l2+l4+l5", "h4", "h5"}},
  };
  QXRData data;
  ASSERT_NE(data.definition, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleRig rig(data.definition, data.container);
    ASSERT_EQ(rig.error, "");
    ASSERT_NE(rig.as<CModQXR>(), nullptr);
    layoutBands(rig, c.channels, c.missingHigh);
    for (const Setting& s : c.settings) rig.set(s.param, s.value, s.element);
    rig.block(64, bands);
    expectOutputs(rig, c.expected, c.gains, 0);
    rig.block(48, bands); // a second block of another length, from the same state
    expectOutputs(rig, c.expected, c.gains, 64);
    rig.finish();
    EXPECT_TRUE(rig.allIdle());
  }
}

TEST(CModQXR, ChangeReachesTheOutputThroughAStateFade) {
  QXRData data;
  ModuleRig rig(data.definition, data.container);
  layoutBands(rig, 6);
  rig.block(64, bands);
  rig.set("chn-mode", 1, 0);
  rig.set("lf-gain", 0.5);
  rig.set("lfe-highs-mute", 1);
  rig.block(64, bands);
  const CTerminalInstance* instance = rig.as<CModQXR>()->getInstances()[0];
  EXPECT_TRUE(instance->fading);
  // Past the 720 samples of fade at 48 kHz; the new module found the high
  // bands again.
  rig.run(1024, 64, bands);
  EXPECT_FALSE(instance->fading);
  expectOutputs(rig, {"F*l0+h0", "h1", "h2", "l3+" + std::string("G*l0+G*l1+G*l2+G*l4+G*l5"), "h4", "h5"}, {.F = 0.5},
                rig.position - 64);
}

TEST(CModQXR, HighBandLayoutChangeIsFoundAgain) {
  QXRData data;
  ModuleRig rig(data.definition, data.container);
  layoutBands(rig, 6, {4});
  rig.block(64, bands);
  expectOutputs(rig, {"h0", "h1", "h2", "l3+h3+G*l0+G*l1+G*l2+G*l4+G*l5", "0", "h5"}, {}, 0);
  layoutBands(rig, 6);
  rig.block(64, bands);
  expectOutputs(rig, {"h0", "h1", "h2", "l3+h3+G*l0+G*l1+G*l2+G*l4+G*l5", "h4", "h5"}, {}, 64);
}

// The product's crossover container: the low-pass feeds port 0 and the
// high-pass port 1. A constant reaches only the LFE channel once the
// filters have settled: the stereo LFE channel (index 3, so channel 1)
// carries its own constant plus the mix gain times channel 0's.
TEST(CModQXR, ProductCrossoverContainerManagesTheBass) {
  QXRData data;
  ModuleRig rig(data.container);
  ASSERT_EQ(rig.error, "");
  rig.layout(0, {{0, 0, 0}, {1, 0, 0}});
  rig.run(48000, 512, [](uint32_t, uint32_t, uint64_t) { return 1.0; });
  ASSERT_EQ(rig.out.size(), 2u);
  for (size_t i = 0; i < rig.out[0].size(); ++i) {
    ASSERT_NEAR(rig.out[0][i], 0.0, 1e-6);
    ASSERT_NEAR(rig.out[1][i], 1.0 + kProductMixGain, 1e-6);
  }
}

TEST(CModQXR, NoChannelNoOutput) {
  QXRData data;
  ModuleRig rig(data.definition, data.container);
  rig.layout(0, {});
  rig.layout(1, {});
  rig.block(64, bands);
  EXPECT_TRUE(rig.out.empty());
  rig.finish();
  EXPECT_TRUE(rig.allIdle());
}

TEST(CModQXR, GainToleranceIsOneRoundingStep) {
  const double eps = 2.2204460492503131e-16;
  struct Case {
    double g;
    bool active;
  } const cases[] = {{1.0, false}, {1.0 + eps, false}, {1.0 + 2 * eps, false}, {1.0 + 3 * eps, true},
                     {1.0 - eps, false}, {0.5, true}, {15.85, true}, {0.0, true}};
  for (const Case& c : cases) EXPECT_EQ(CModQXRModule::isGainActive(c.g), c.active) << c.g;
}

} // namespace
} // namespace zel
