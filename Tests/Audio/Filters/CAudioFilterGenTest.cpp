#include "Audio/Filters/CAudioFilterGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/TALVOKernels.h"
#include "AudioCreatorTable.h"
#include "Support/FilterStages.h"

namespace zel {
namespace {

using test::FilterData;
using test::FilterParams;
using test::Stages;

constexpr double kPi = M_PI;

// The cookbook biquad low-pass with quality q, divided by a0.
std::vector<double> cookbookLowPass(double freq, double rate, double q) {
  const double w0 = 2 * kPi * freq / rate, c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  const double a0 = 1 + alpha;
  return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

std::vector<double> coefficients(const CTALVOFilterStage& stage) {
  std::vector<double> all(stage.numerator.begin(), stage.numerator.end());
  all.insert(all.end(), stage.denominator.begin(), stage.denominator.end());
  return all;
}

void expectCoefficients(const CTALVOFilterStage& stage, const std::vector<double>& expected) {
  const std::vector<double> actual = coefficients(stage);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-14) << i;
}

// A data set of generators made for one case.
std::string dataSet(const std::string& body) { return "<data-set><audio name=\"audio\">" + body + "</audio></data-set>"; }

TEST(CAudioFilterGen, ConfigurationErrorsNameTheirCause) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {R"(<audio:fltgen-lphp1 name="g" type="3"/>)", "Invalid filter type '3' specified."},
      {R"(<audio:fltgen-lphp1 name="g" type="-1"/>)", "Invalid filter type '-1' specified."},
      {R"(<audio:fltgen-rbj name="g" type="11"/>)", "Invalid filter type '11' specified."},
      {R"(<group name="a"><audio:fltgen-array-item name="i" fltgen="^^g" index="0"/></group>
          <audio:fltgen-lphp1 name="g"/>)",
       "CAudioFilterGenArray class parent expected."},
      {R"(<audio:fltgen-array name="a"><audio:fltgen-array-item name="i" index="0"/></audio:fltgen-array>)",
       "Object name attribute 'fltgen' cannot be empty at audio.a.i."},
      {R"(<audio:fltgen-serial name="s"><audio:fltgen-serial-item name="i" fltgen="^^nothing"/></audio:fltgen-serial>)",
       "Name attribute 'fltgen' refers to a non-existent object"},
      {R"(<plain name="p"/><audio:fltgen-serial name="s"><audio:fltgen-serial-item name="i" fltgen="^^p"/></audio:fltgen-serial>)",
       "Name attribute 'fltgen' refers to object"},
  };
  test::registerOnce(g_audioCreatorTable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    test::RootObject root;
    test::SharedRootScope shared(root.get());
    const std::string message =
        test::takeMessage(test::loadBytes(root.get(), test::compileText(dataSet(c.body)), false));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(CAudioFilterGen, SerialItemsAdjustTheValuesBySlot) {
  FilterData data;
  const double rate = 48000;
  {
    // A serial item of "lp2_rbj_q" with Q factor 0.707 is the cookbook low-pass.
    Stages stages;
    data.gen("audio.flt.lp4_ulr")->generate(stages.list, FilterParams(100, 1, 1.0).get(), nullptr, rate);
    ASSERT_EQ(stages.count(), 2);
    expectCoefficients(stages[0], cookbookLowPass(100, rate, 0.707));
    expectCoefficients(stages[1], cookbookLowPass(100, rate, 0.707));
  }
  {
    Stages stages;
    data.gen("audio.flt.lp6_ulr")->generate(stages.list, FilterParams(100, 1, 1.0).get(), nullptr, rate);
    ASSERT_EQ(stages.count(), 3);
    expectCoefficients(stages[0], cookbookLowPass(100, rate, 0.5));
    expectCoefficients(stages[1], cookbookLowPass(100, rate, 1.0));
    expectCoefficients(stages[2], cookbookLowPass(100, rate, 1.0));
  }
  // "adjust" "2" doubles the first slot (the frequency) only; "adjust-pow"
  // raises a slot to a power; a piece that does not parse counts as 1.0 and
  // an empty one is skipped, so "x,,3,7" scales the slots by 1, 3 and 7.
  FilterData own(dataSet(R"(
      <audio:fltgen-rbj name="lp" type="0" is-q="true"/>
      <audio:fltgen-serial name="twice"><audio:fltgen-serial-item name="i" fltgen="^^lp" adjust="2" adjust-pow=""/></audio:fltgen-serial>
      <audio:fltgen-serial name="power"><audio:fltgen-serial-item name="i" fltgen="^^lp" adjust="x,,3,7" adjust-pow="1,1,2"/></audio:fltgen-serial>)"));
  {
    Stages stages;
    own.gen("audio.twice")->generate(stages.list, FilterParams(100, 1, 0.8).get(), nullptr, rate);
    ASSERT_EQ(stages.count(), 1);
    expectCoefficients(stages[0], cookbookLowPass(200, rate, 0.8));
  }
  {
    Stages stages;
    own.gen("audio.power")->generate(stages.list, FilterParams(100, 1, 0.5).get(), nullptr, rate);
    ASSERT_EQ(stages.count(), 1);
    expectCoefficients(stages[0], cookbookLowPass(100, rate, 0.5 * 0.5 * 7));
  }
}

TEST(CAudioFilterGen, NothingIsGeneratedAboveHalfTheRateOrWithoutItsValues) {
  FilterData data;
  for (const char* path : {"audio.flt.lp1", "audio.flt.hp2_rbj_q", "audio.flt.hp4_ulr"}) {
    SCOPED_TRACE(path);
    CAudioFilterGen* gen = data.gen(path);
    const int32_t perCall = std::string(path).find("4") != std::string::npos ? 2 : 1;
    Stages stages;
    gen->generate(stages.list, FilterParams(24001, 1, 1).get(), nullptr, 48000);
    EXPECT_EQ(stages.count(), 0);
    gen->generate(stages.list, FilterParams(24000, 1, 1).get(), nullptr, 48000);
    EXPECT_EQ(stages.count(), perCall);
    // Appends, never replaces.
    gen->generate(stages.list, FilterParams(100, 1, 1).get(), nullptr, 48000);
    EXPECT_EQ(stages.count(), 2 * perCall);
  }
  for (const char* name : {"freq", "gain", "bw"}) {
    SCOPED_TRACE(name);
    FilterParams dropped(100, 1, 1), outside(100, 1, 1);
    dropped.drop(name);
    outside.moveOutOfRange(name);
    Stages stages;
    data.gen("audio.flt.lp2_rbj_q")->generate(stages.list, dropped.get(), nullptr, 48000);
    data.gen("audio.flt.lp2_rbj_q")->generate(stages.list, outside.get(), nullptr, 48000);
    EXPECT_EQ(stages.count(), 0);
  }
  FilterParams onlyFreq(100, 1, 1);
  onlyFreq.drop("gain");
  onlyFreq.drop("bw");
  Stages stages;
  data.gen("audio.flt.hp1")->generate(stages.list, onlyFreq.get(), nullptr, 48000);
  EXPECT_EQ(stages.count(), 1);
}

// Each stage gets the kernel set of its kind from the context's workspace,
// entered once; without a context it gets none.
TEST(CAudioFilterGen, StagesCarryTheKernelSetsOfTheirKind) {
  FilterData data(dataSet(R"(
      <audio:fltgen-lphp1 name="t0" type="0"/><audio:fltgen-lphp1 name="t1" type="1"/><audio:fltgen-lphp1 name="t2" type="2"/>
      <audio:fltgen-rbj name="b0" type="0"/><audio:fltgen-rbj name="b1" type="1"/><audio:fltgen-rbj name="b2" type="2"/>
      <audio:fltgen-rbj name="b3" type="3"/><audio:fltgen-rbj name="b4" type="4"/><audio:fltgen-rbj name="b5" type="5"/>
      <audio:fltgen-rbj name="b6" type="6"/><audio:fltgen-rbj name="b7" type="7"/><audio:fltgen-rbj name="b8" type="8"/>
      <audio:fltgen-rbj name="b9" type="9"/><audio:fltgen-rbj name="b10" type="10"/>)"));
  struct Case {
    const char* name;
    const CTALVOKernelRecord* process;
    uint32_t stateSize;
  };
  const Case cases[] = {
      {"t0", &g_TALVO_fltlp1, 128},        {"t1", &g_TALVO_flthp1, 128},          {"t2", &g_TALVO_flthp1g, 128},
      {"b0", &g_TALVO_fltbiqlp, 224},      {"b1", &g_TALVO_fltbiqhp, 224},        {"b2", &g_TALVO_fltbiqbp, 224},
      {"b3", &g_TALVO_fltbiqbp, 224},      {"b4", &g_TALVO_fltbiqnotch, 224},     {"b5", &g_TALVO_fltbiqcommon, 224},
      {"b6", &g_TALVO_fltbiqcommon, 224},  {"b7", &g_TALVO_fltbiqcommon, 224},    {"b8", &g_TALVO_fltbiqcommon, 224},
      {"b9", &g_TALVO_fltbiqcommon, 224},  {"b10", &g_TALVO_fltbiqcommon, 224},
  };
  CTALVOContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioFilterGen* gen = data.gen((std::string("audio.") + c.name).c_str());
    Stages stages;
    gen->generate(stages.list, FilterParams(1000, 2, 0.7).get(), nullptr, 48000);
    gen->generate(stages.list, FilterParams(1000, 2, 0.7).get(), &context, 48000);
    gen->generate(stages.list, FilterParams(2000, 2, 0.7).get(), &context, 48000);
    ASSERT_EQ(stages.count(), 3);
    EXPECT_EQ(stages[0].kernels, nullptr);
    const CTALVOFilterKernelSet* set = stages[1].kernels;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(stages[2].kernels, set);
    EXPECT_EQ(set->process, c.process);
    EXPECT_EQ(set->stateSize, c.stateSize);
    const bool biquad = c.stateSize == 224;
    EXPECT_EQ(set->init, biquad ? &g_TALVO_fltbiqi : &g_TALVO_fltlphp1i);
    EXPECT_EQ(set->update, biquad ? &g_TALVO_fltbiqu : &g_TALVO_fltlphp1u);
    EXPECT_EQ(stages[1].numerator.count, biquad ? 3 : 2);
    EXPECT_EQ(stages[1].denominator.count, biquad ? 2 : 1);
  }
  EXPECT_EQ(context.workspaceCount(), 1u);
  CTALVOFilterWorkspace* workspace = context.getFilterWorkspace();
  EXPECT_EQ(context.findWorkspace(65535), workspace);
  EXPECT_EQ(workspace->owner(), &context);
  EXPECT_EQ(workspace->setCount(), 8u);
}

// Every cookbook type shows its defining response; the first-order stages
// theirs, the gained high-pass exactly -3 dB at its frequency.
TEST(CAudioFilterGen, ResponsesHaveTheShapesOfTheirTypes) {
  FilterData data(dataSet(R"(
      <audio:fltgen-lphp1 name="t0" type="0"/><audio:fltgen-lphp1 name="t1" type="1"/><audio:fltgen-lphp1 name="t2" type="2"/>
      <audio:fltgen-rbj name="b0" type="0" is-q="true"/><audio:fltgen-rbj name="b1" type="1" is-q="true"/>
      <audio:fltgen-rbj name="b2" type="2" is-q="true"/><audio:fltgen-rbj name="b3" type="3" is-q="true"/>
      <audio:fltgen-rbj name="b4" type="4" is-q="true"/><audio:fltgen-rbj name="b5" type="5" is-q="true"/>
      <audio:fltgen-rbj name="b6" type="6" is-q="true"/><audio:fltgen-rbj name="b7" type="7" is-q="true"/>
      <audio:fltgen-rbj name="b8" type="8" is-q="true"/><audio:fltgen-rbj name="b9" type="9" is-q="true"/>
      <audio:fltgen-rbj name="b10" type="10" is-q="true"/>
      <audio:fltgen-rbj name="gq" type="0" is-gain-q="true"/>
      <audio:fltgen-rbj name="oct" type="2"/><audio:fltgen-rbj name="oct2" type="2" is-type2="true"/>
      <audio:fltgen-rbj name="inv" type="0" is-q="true" is-inverted="true"/>
      <audio:fltgen-rbj name="inv6" type="6" is-q="true" is-inverted="true"/>)"));
  const double rate = 48000, freq = 1000, gain = 4.0, q = 0.8;
  const double w0 = 2 * kPi * freq / rate;
  using Response = std::function<std::complex<double>(double)>;
  struct Case {
    const char* name;
    std::function<void(const Response&)> check;
  };
  auto near = [](std::complex<double> h, double magnitude) { EXPECT_NEAR(std::abs(h), magnitude, 1e-9); };
  const Case cases[] = {
      {"t0", [&](const Response& h) { near(h(0), 1); EXPECT_NEAR(test::decibels(h(w0)), -3.0103, 1e-3); }},
      // The plain first-order high-pass is the low-pass's complement (see the
      // crossover), not -3 dB at freq.
      {"t1", [&](const Response& h) { near(h(0), 0); EXPECT_LT(test::decibels(h(w0)), -3.1); }},
      {"t2", [&](const Response& h) { EXPECT_NEAR(std::abs(h(w0)), 0.7079457843841379, 1e-15); near(h(0), 0); }},
      {"b0", [&](const Response& h) { near(h(0), 1); near(h(kPi), 0); near(h(w0), q); }},
      {"b1", [&](const Response& h) { near(h(0), 0); near(h(kPi), 1); near(h(w0), q); }},
      {"b2", [&](const Response& h) { near(h(0), 0); near(h(kPi), 0); near(h(w0), 1); }},
      {"b3", [&](const Response& h) { near(h(0), 0); near(h(kPi), 0); near(h(w0), q); }},
      {"b4", [&](const Response& h) { near(h(0), 1); near(h(kPi), 1); near(h(w0), 0); }},
      {"b5", [&](const Response& h) { near(h(0.1), 1); near(h(w0), 1); near(h(2.5), 1); }},
      {"b6", [&](const Response& h) { near(h(0), 1); near(h(kPi), 1); near(h(w0), gain); }},
      {"b7", [&](const Response& h) { near(h(0), gain); near(h(kPi), 1); }},
      {"b8", [&](const Response& h) { near(h(0), 1); near(h(kPi), gain); }},
      {"b9", [&](const Response& h) { near(h(0.1), 1); near(h(w0), 1); near(h(2.5), 1); }},
      {"b10",
       [&](const Response& h) {
         EXPECT_NEAR(h(0).real(), 1, 1e-9);
         EXPECT_NEAR(h(kPi).real(), -1, 1e-9);
         near(h(w0), std::sin(w0) / (std::sin(w0) / (2 * q)));
       }},
      {"gq", [&](const Response& h) { near(h(w0), gain); }},
      // One octave wide: the -3 dB points of the band-pass lie an octave
      // apart with the digital correction, closer without it.
      {"oct",
       [&](const Response& h) {
         double lo = 0, hi = 0;
         for (double f = 300; f < 3000; f += 0.05) {
           const double m = std::abs(h(2 * kPi * f / rate));
           if (!lo && m >= M_SQRT1_2) lo = f;
           if (lo && !hi && m < M_SQRT1_2) hi = f;
         }
         EXPECT_NEAR(std::log2(hi / lo), 0.8, 0.01);
       }},
      {"oct2", [&](const Response& h) { near(h(w0), 1); }},
      {"inv", [&](const Response& h) { EXPECT_NEAR(h(0).real(), -1, 1e-9); }},
      {"inv6", [&](const Response& h) { near(h(w0), gain); EXPECT_NEAR(h(0).real(), 1, 1e-9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stages stages;
    data.gen((std::string("audio.") + c.name).c_str())->generate(stages.list, FilterParams(freq, gain, q).get(), nullptr, rate);
    ASSERT_EQ(stages.count(), 1);
    c.check([&](double w) { return test::cascadeResponse(stages, w); });
  }
}

TEST(CAudioFilterGen, InvertedHighPassNegatesOnlyTheNumerator) {
  FilterData data;
  Stages plain, inverted;
  data.gen("audio.flt.hp2_rbj_q")->generate(plain.list, FilterParams(300, 1, 0.5).get(), nullptr, 44100);
  data.gen("audio.flt.hp2_rbj_qi")->generate(inverted.list, FilterParams(300, 1, 0.5).get(), nullptr, 44100);
  ASSERT_EQ(plain.count(), 1);
  ASSERT_EQ(inverted.count(), 1);
  std::vector<double> expected = coefficients(plain[0]);
  for (int i = 0; i < 3; ++i) expected[i] = -expected[i];
  EXPECT_EQ(coefficients(inverted[0]), expected);
}

TEST(CAudioFilterGen, ArraysFindGeneratorsByIndex) {
  FilterData data(dataSet(R"(
      <audio:fltgen-lphp1 name="a" type="0"/><audio:fltgen-lphp1 name="b" type="1"/>
      <audio:fltgen-array name="arr">
        <audio:fltgen-array-item name="i0" fltgen="^^a" index="0"/>
        <plain name="other" index="1"/>
        <audio:fltgen-array-item name="i2" fltgen="^^a" index="2"/>
        <audio:fltgen-array-item name="i2b" fltgen="^^b" index="2"/>
        <audio:fltgen-array-item name="neg" fltgen="^^b" index="-1"/>
      </audio:fltgen-array>)"));
  CAudioFilterGenArray* array = data.array("audio.arr");
  EXPECT_EQ(array->getCount(), 3);
  EXPECT_EQ(array->getGen(0), data.gen("audio.a"));
  EXPECT_EQ(array->getGen(2), data.gen("audio.b")); // the later item wins
  for (int32_t index : {1, 3, -1, 1000}) EXPECT_EQ(array->getGen(index), nullptr) << index;

  FilterData product;
  for (const char* name : {"audio.fltarray.lriley_lp", "audio.fltarray.lriley_hp"}) {
    CAudioFilterGenArray* lriley = product.array(name);
    EXPECT_EQ(lriley->getCount(), 7);
    for (int32_t i = 0; i < 7; ++i) EXPECT_NE(lriley->getGen(i), nullptr) << name << " " << i;
    EXPECT_EQ(lriley->getGen(7), nullptr);
  }
}

// Two instances, each with its own context, use the same generators at the
// same time; generating only reads them.
TEST(CAudioFilterGenThreads, TwoContextsShareTheGenerators) {
  FilterData data;
  CAudioFilterGenArray* arrays[] = {data.array("audio.fltarray.lriley_lp"), data.array("audio.fltarray.lriley_hp")};
  auto instance = [&](std::vector<double>* out) {
    CTALVOContext context;
    CTALVOBufferPool* pool = context.getBufferPool(0);
    for (int round = 0; round < 40; ++round) {
      Stages stages;
      arrays[round % 2]->getGen(round % 7)->generate(stages.list, FilterParams(20 + 7 * round, 1, 1).get(), &context,
                                                      48000);
      for (const CTALVOFilterStage* stage : stages.list) {
        double* state = allocAudioBuffer(pool, int32_t(stage->kernels->stateSize));
        double* coefficients = allocAudioBuffer(pool, 8 * 5);
        int32_t n = 0;
        for (double b : stage->numerator) coefficients[n++] = b;
        for (double a : stage->denominator) coefficients[n++] = a;
        context.callKernel2P(*stage->kernels->init, n, &state, &coefficients, 48000);
        out->push_back(state[0]);
        releasePooledRef(coefficients);
        releasePooledRef(state);
      }
    }
  };
  std::vector<double> first, second;
  std::thread a(instance, &first), b(instance, &second);
  a.join();
  b.join();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

} // namespace
} // namespace zel
