// The IIR filter terminal with the product's crossover definitions "modLP"
// and "modHP" (their "index" and "freq" following "xo-type" and "xo-freq"
// of the container), and with definitions of its own for the failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Audio/TALVOKernels.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/ModuleRig.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::ModuleRig;
using test::ProductSharedData;

constexpr double kRate = 48000.0;

// A deterministic signal in [-1, 1).
double noise(uint64_t i) {
  uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return double(x >> 11) * 0x1.0p-52 - 1.0;
}
double signal(uint32_t, uint32_t, uint64_t i) { return noise(i); }

struct Crossover {
  ProductSharedData data;
  CAudioProcessDefBase* container = data.find<CAudioProcessDefBase>("audio.modMain.modQXRMod");
  CAudioProcessDefBase* lp = data.find<CAudioProcessDefBase>("audio.modMain.modQXRMod.modLP");
  CAudioProcessDefBase* hp = data.find<CAudioProcessDefBase>("audio.modMain.modQXRMod.modHP");
};

// A rig of one crossover side with one channel, "xo-type" and "xo-freq" set
// before its first block.
std::unique_ptr<ModuleRig> crossoverRig(const Crossover& x, CAudioProcessDefBase* side, double type, double freq) {
  auto rig = std::make_unique<ModuleRig>(side, x.container);
  EXPECT_EQ(rig->error, "");
  rig->layout(0, {{0, 0, 0}}, kRate);
  rig->set("xo-type", type);
  rig->set("xo-freq", freq);
  return rig;
}

CModFilterIIRModule* moduleOf(const ModuleRig& rig) {
  auto* terminal = rig.as<CModFilterIIR>();
  if (!terminal || terminal->getInstances().count < 1) return nullptr;
  return static_cast<CModFilterIIRModule*>(terminal->getInstances()[0]->module);
}

const CTALVOBiquadState& biquadState(const CModFilterIIRModule& m, int32_t i) {
  return *reinterpret_cast<const CTALVOBiquadState*>(m.entries()[i].state);
}

// b0, b1, b2, -a1, -a2 of a generated biquad stage, as the state keeps them.
std::vector<double> stateCoefficients(const CTALVOFilterStage& s) {
  return {s.numerator[0], s.numerator[1], s.numerator[2], -s.denominator[0], -s.denominator[1]};
}
std::vector<double> of(const double (&c)[5]) { return std::vector<double>(c, c + 5); }

// The cascade run sample by sample from zero state, in direct form I.
std::vector<double> reference(const CArray<CTALVOFilterStage*>& stages, uint64_t length) {
  std::vector<double> y(length);
  for (uint64_t i = 0; i < length; ++i) y[i] = noise(i);
  for (const CTALVOFilterStage* s : stages) {
    const bool biquad = s->numerator.count == 3;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double x0 = v;
      double out = s->numerator[0] * x0 + s->numerator[1] * x1 - s->denominator[0] * y1;
      if (biquad) out += s->numerator[2] * x2 - s->denominator[1] * y2;
      x2 = x1, x1 = x0, y2 = y1, y1 = out;
      v = out;
    }
  }
  return y;
}

TEST(CModFilterIIR, ProductArraysGiveTheCrossoverCascades) {
  Crossover x;
  struct Side {
    CAudioProcessDefBase* definition;
    const CTALVOKernelRecord* first; // index 0
    const CTALVOKernelRecord* biquad;
    double q; // the index-2 cascade's Q
  } const sides[] = {{x.lp, &g_TALVO_fltlp1, &g_TALVO_fltbiqlp, 0.707}, {x.hp, &g_TALVO_flthp1, &g_TALVO_fltbiqhp, 0.7071}};
  for (const Side& side : sides) {
    for (int32_t index = 0; index < 7; ++index) {
      SCOPED_TRACE(test::text(side.definition->getFullName()) + " index " + std::to_string(index));
      auto rig = crossoverRig(x, side.definition, index, 100);
      rig->block(512, signal);
      const CModFilterIIRModule* m = moduleOf(*rig);
      ASSERT_NE(m, nullptr);
      ASSERT_EQ(m->entries().count, index == 0 ? 1 : index);
      for (const CModFilterIIRModule::CStageEntry& e : m->entries())
        EXPECT_EQ(e.process, index == 0 ? side.first : side.biquad);
      // The chain runs the stages in order, each on the one before.
      const std::vector<double> expected = reference(m->generatedStages(), 512);
      for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(rig->out[0][i], expected[i], 1e-9) << i;
      if (index != 2) continue;
      // Two stages of Q 0.707 (LP) or 0.7071 (HP) at 100 Hz.
      const double w = 2 * M_PI * 100 / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * side.q);
      const double b0 = (side.definition == x.lp ? 1 - c : 1 + c) / 2 / (1 + alpha);
      for (const CTALVOFilterStage* s : m->generatedStages()) {
        EXPECT_NEAR(s->numerator[0], b0, 1e-14);
        EXPECT_NEAR(s->denominator[0], -2 * c / (1 + alpha), 1e-14);
        EXPECT_NEAR(s->denominator[1], (1 - alpha) / (1 + alpha), 1e-14);
      }
    }
  }
}

TEST(CModFilterIIR, FrequencyChangesFadeAndASecondOneFollowsTheFirst) {
  Crossover x;
  for (CAudioProcessDefBase* side : {x.lp, x.hp}) {
    SCOPED_TRACE(test::text(side->getFullName()));
    auto rig = crossoverRig(x, side, 2, 100);
    rig->run(200, 100, signal);
    CModFilterIIRModule* m = moduleOf(*rig);
    const std::vector<double> at100 = stateCoefficients(*m->generatedStages()[0]);

    rig->set("xo-freq", 200); // not smooth: the running module updates its stages
    rig->block(100, signal);
    ASSERT_EQ(moduleOf(*rig), m);
    ASSERT_EQ(m->entries().count, 2);
    const std::vector<double> at200 = stateCoefficients(*m->generatedStages()[0]);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(biquadState(*m, i).fadeLength, 1200); // 25 ms
      EXPECT_EQ(biquadState(*m, i).remaining, 1100);
      EXPECT_EQ(of(biquadState(*m, i).current), at100);
      EXPECT_EQ(of(biquadState(*m, i).target), at200);
    }
    rig->set("xo-freq", 150); // waits for the running fade
    rig->block(100, signal);
    EXPECT_EQ(biquadState(*m, 0).remaining, 1000);
    EXPECT_TRUE(m->valuesWaiting()); // its coefficients are made when the fade ends
    EXPECT_EQ(of(biquadState(*m, 0).target), at200);
    rig->run(1000, 100, signal); // the first fade ends with this block; the second starts at once
    EXPECT_FALSE(m->valuesWaiting());
    const std::vector<double> at150 = stateCoefficients(*m->generatedStages()[0]);
    EXPECT_NE(at150, at200);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(biquadState(*m, i).remaining, 1200);
      EXPECT_EQ(of(biquadState(*m, i).current), at200);
      EXPECT_EQ(of(biquadState(*m, i).target), at150);
    }
  }
}

TEST(CModFilterIIR, FirstOrderStageFadesOver15Milliseconds) {
  Crossover x;
  auto rig = crossoverRig(x, x.lp, 0, 100);
  rig->block(64, signal);
  rig->set("xo-freq", 250);
  rig->block(100, signal);
  const CModFilterIIRModule* m = moduleOf(*rig);
  ASSERT_EQ(m->entries().count, 1);
  const auto& s = *reinterpret_cast<const CTALVOOnePoleState*>(m->entries()[0].state);
  EXPECT_EQ(s.fadeLength, 720);
  EXPECT_EQ(s.remaining, 620);
}

// Two rigs fed the same samples from the moment the second one starts: the
// first after a change, the second built with the changed values. Once the
// first has faded, both give the same bits.
void expectSameAsFresh(ModuleRig& changed, ModuleRig& fresh, uint64_t freshStart) {
  const auto shifted = [freshStart](uint32_t, uint32_t, uint64_t i) { return noise(i + freshStart); };
  for (int block = 0; block < 4; ++block) {
    changed.block(64, signal);
    fresh.block(64, shifted);
    ASSERT_EQ(changed.out, fresh.out) << "block " << block;
  }
}

TEST(CModFilterIIR, IndexChangeBuildsNewStagesFromZeroState) {
  Crossover x;
  auto rig = crossoverRig(x, x.lp, 2, 100);
  rig->run(256, 64, signal);
  rig->set("xo-type", 4); // smooth: a new module fades in
  const uint64_t start = rig->position;
  rig->block(64, signal);
  const CTerminalInstance* instance = rig->as<CModFilterIIR>()->getInstances()[0];
  ASSERT_TRUE(instance->fading);
  EXPECT_EQ(static_cast<const CModFilterIIRModule*>(instance->module)->entries().count, 4);
  EXPECT_EQ(static_cast<const CModFilterIIRModule*>(instance->previous)->entries().count, 2);
  rig->run(1024 - 64, 64, signal); // past the 720-sample state fade
  EXPECT_FALSE(instance->fading);

  auto fresh = crossoverRig(x, x.lp, 4, 100);
  fresh->run(1024, 64, [start](uint32_t, uint32_t, uint64_t i) { return noise(i + start); });
  expectSameAsFresh(*rig, *fresh, start);
}

// Changes behind a running fade are read only when they are used: the last
// one, at the fade's end or at a reset, whichever comes first.
TEST(CModFilterIIR, ChangesBehindAFadeTakeTheLastValueAtItsEndOrAReset) {
  Crossover x;
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "fade end");
    auto rig = crossoverRig(x, x.lp, 2, 100);
    rig->run(256, 64, signal);
    rig->set("xo-freq", 200);
    rig->block(64, signal);
    CModFilterIIRModule* m = moduleOf(*rig);
    for (double freq : {150.0, 170.0}) {
      rig->set("xo-freq", freq);
      rig->block(64, signal);
      ASSERT_TRUE(m->valuesWaiting());
    }
    if (reset)
      rig->as<CModFilterIIR>()->reset();
    else
      rig->run(1200, 64, signal); // the first fade ends: the second starts
    EXPECT_FALSE(m->valuesWaiting());
    auto fresh = crossoverRig(x, x.lp, 2, 170);
    fresh->block(64, signal);
    const std::vector<double> at170 = stateCoefficients(*moduleOf(*fresh)->generatedStages()[0]);
    EXPECT_EQ(stateCoefficients(*m->generatedStages()[0]), at170);
    // Reset: the latest coefficients from zero state; fade end: faded into.
    EXPECT_EQ(of(reset ? biquadState(*m, 0).current : biquadState(*m, 0).target), at170);
    if (reset) {
      auto fromZero = crossoverRig(x, x.lp, 2, 170);
      expectSameAsFresh(*rig, *fromZero, rig->position);
    }
  }
}

TEST(CModFilterIIR, ResetDuringAFadeRunsTheLatestCoefficientsFromZeroState) {
  Crossover x;
  auto rig = crossoverRig(x, x.lp, 2, 100);
  rig->run(256, 64, signal);
  rig->set("xo-freq", 200);
  rig->block(64, signal);
  const CModFilterIIRModule* m = moduleOf(*rig);
  ASSERT_GT(biquadState(*m, 0).remaining, 0);
  rig->as<CModFilterIIR>()->reset();
  const std::vector<double> at200 = stateCoefficients(*m->generatedStages()[0]);
  for (int32_t i = 0; i < 2; ++i) {
    const CTALVOBiquadState& s = biquadState(*m, i);
    EXPECT_EQ(s.remaining, 0);
    EXPECT_EQ(of(s.current), at200);
    EXPECT_EQ(s.w[0], 0.0);
    EXPECT_EQ(s.w[1], 0.0);
  }
  auto fresh = crossoverRig(x, x.lp, 2, 200);
  expectSameAsFresh(*rig, *fresh, rig->position);
}

TEST(CModFilterIIR, IndexReadsRoundAndOutOfRangePassesTheSameBuffer) {
  Crossover x;
  struct Case {
    double type;
    int32_t index;
    int32_t stages; // 0: pass-through
  } const cases[] = {
      {2, 2, 2}, {1.5, 2, 2}, {-0.5, -1, 0}, {7, 7, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 1}, // an unreadable index reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto rig = crossoverRig(x, x.lp, c.type, 100);
    rig->block(64, signal);
    const CModFilterIIRModule* m = moduleOf(*rig);
    EXPECT_EQ(m->currentIndex(), c.index);
    EXPECT_EQ(m->entries().count, c.stages);
    if (c.stages == 0) {
      EXPECT_EQ(m->currentGen(), nullptr);
      EXPECT_EQ(rig->outBuffers[0], rig->inBuffers[0][0]);
    }
    rig->finish();
    EXPECT_TRUE(rig->allIdle());
  }
}

// Module definitions of the tests' own: product parameters made storable so
// that the collector holds them.
std::string iirDefinition(const char* name, const char* genArray) {
  const std::string param = R"(element-size="1" is-storable="true" converter2="" converter3="" converter4="" param-registry="" switch-values="" switch-names="")";
  return std::string(R"(<audio:modFilterIIR name=")") + name + R"(" gen-array=")" + genArray + R"(" xfade-length="0.015">)" +
         R"(<audio:param name="index" converter="shared::audio.paramcvt.enum" min-values="0" max-values="5" def-values="0" )" + param + "/>" +
         R"(<audio:param name="freq" converter="shared::audio.paramcvt.freq" min-values="20" max-values="21000" def-values="1000" )" + param + "/>" +
         R"(<audio:param name="gain" converter="shared::audio.paramcvt.gain" min-values="-48" max-values="48" def-values="0" )" + param + "/>" +
         R"(<audio:param name="bw" converter="shared::audio.paramcvt.bw" min-values="0.01" max-values="7" def-values="1" )" + param + "/>" +
         R"(<audio:param-alloc name="alloc-index" param-name="index" index="0" is-smooth-update="true"/>)"
         R"(<audio:param-alloc name="alloc-freq" param-name="freq" index="1"/>)"
         R"(<audio:param-alloc name="alloc-gain" param-name="gain" index="2"/>)"
         R"(<audio:param-alloc name="alloc-bw" param-name="bw" index="3"/>)"
         "</audio:modFilterIIR>";
}

TEST(CModFilterIIR, WrongGenArrayIsReportedAndPassesThrough) {
  ProductSharedData data;
  test::RootObject defs;
  ASSERT_EQ(test::loadAudioElements(defs, iirDefinition("notArray", "shared::audio.flt.lp1") +
                                              iirDefinition("missing", "shared::audio.fltarray.none")),
            "");
  struct Case {
    const char* name;
    const char* lookupError;
    const char* line;
  } const cases[] = {
      {"notArray", "refers to object 'shared::audio.flt.lp1'", "The 'gen-array' 'shared::audio.flt.lp1' not found. // plugin.notArray"},
      {"missing", "refers to a non-existent object 'shared::audio.fltarray.none'",
       "The 'gen-array' 'shared::audio.fltarray.none' not found. // plugin.missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConsoleCapture console;
    ModuleRig rig(dynamic_cast<CAudioProcessDefBase*>(defs->findObject(CString(c.name))));
    ASSERT_EQ(rig.error, "");
    rig.layout(0, {{0, 0, 0}}, kRate);
    rig.block(64, signal);
    const std::vector<std::string> lines = console.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines.front().find(c.lookupError), std::string::npos) << lines.front();
    EXPECT_EQ(lines.back(), c.line);
    EXPECT_EQ(moduleOf(rig)->genArray(), nullptr);
    EXPECT_EQ(rig.outBuffers[0], rig.inBuffers[0][0]);
  }
}

TEST(CModFilterIIR, RegenerationKeepsExactlyTheGeneratedCascade) {
  // A first-order stage at four times the frequency, then a biquad: above a
  // quarter of the rate the first stage is no longer generated, and the
  // biquad becomes stage 0.
  ProductSharedData data;
  test::RootObject defs;
  ASSERT_EQ(test::loadAudioElements(defs, R"(<core:object name="gens">
      <audio:fltgen-serial name="pair">
        <audio:fltgen-serial-item name="a" fltgen="shared::audio.flt.lp1" adjust="4"/>
        <audio:fltgen-serial-item name="b" fltgen="shared::audio.flt.lp2_rbj_q"/>
      </audio:fltgen-serial>
      <audio:fltgen-array name="arr"><audio:fltgen-array-item name="i0" fltgen="gens.pair" index="0"/></audio:fltgen-array>
    </core:object>)" + iirDefinition("iir", "gens.arr")),
            "");
  auto* definition = dynamic_cast<CAudioProcessDefBase*>(defs->findObject(CString("iir")));
  ModuleRig rig(definition);
  ASSERT_EQ(rig.error, "");
  rig.layout(0, {{0, 0, 0}}, kRate);
  rig.block(64, signal);
  const CModFilterIIRModule* m = moduleOf(rig);
  ASSERT_EQ(m->entries().count, 2);
  EXPECT_EQ(m->entries()[0].process, &g_TALVO_fltlp1);
  EXPECT_EQ(m->entries()[1].process, &g_TALVO_fltbiqlp);

  rig.set("freq", 7000);
  const uint64_t start = rig.position;
  ModuleRig fresh(definition);
  fresh.layout(0, {{0, 0, 0}}, kRate);
  fresh.set("freq", 7000);
  expectSameAsFresh(rig, fresh, start);
  ASSERT_EQ(m->entries().count, 1);
  EXPECT_EQ(m->entries()[0].process, &g_TALVO_fltbiqlp);

  rig.set("freq", 30000); // above half the rate: no stage at all
  rig.block(64, signal);
  EXPECT_EQ(m->entries().count, 0);
  EXPECT_EQ(rig.outBuffers[0], rig.inBuffers[0][0]);
  fresh.finish();
  rig.finish();
  EXPECT_TRUE(rig.allIdle());
}

TEST(CModFilterIIR, SilenceAfterABurstGivesNoSubnormalOutput) {
  Crossover x;
  for (CAudioProcessDefBase* side : {x.lp, x.hp}) {
    for (int32_t index : {0, 1, 6}) {
      SCOPED_TRACE(test::text(side->getFullName()) + " index " + std::to_string(index));
      auto rig = crossoverRig(x, side, index, 100);
      const auto burst = [](uint32_t, uint32_t, uint64_t i) { return i < 4800 ? noise(i) : 0.0; };
      int64_t subnormal = 0;
      while (rig->position < 4800 + 10 * 48000) {
        rig->block(512, burst);
        for (double v : rig->out[0]) subnormal += std::fpclassify(v) == FP_SUBNORMAL;
      }
      EXPECT_EQ(subnormal, 0);
    }
  }
}

} // namespace
} // namespace zel
