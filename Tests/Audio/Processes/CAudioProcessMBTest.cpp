// The multiband split: its init errors, the band-number rule, the wiring of
// the bands with and without high-pass and pre definitions, pass-through
// ports, band count changes, bands and filters the factory cannot make, and
// a two-band crossover of the product's LR4 filters summed by the consumer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CTALVOFilterParams.h"
#include "Audio/Filters/CTALVOFilterStage.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CAudioProcessMB.h"
#include "Core/TypedLookup.h"
#include "Platform/CFloatModeGuard.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioGraphHarness.h"
#include "Support/AudioParams.h"
#include "Support/ConsoleCapture.h"
#include "Support/FilterStages.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;
using test::text;

// A band process that passes its port-0 channels on unchanged.
class CopyLeaf : public test::GraphLeaf {
public:
  CopyLeaf() : GraphLeaf(false) {}
  void process() override {
    gatherInputs();
    const CAudioProcessPort* port = getPort(0);
    deliver(getPool(), getBlockLength(), [&](uint32_t k, uint32_t i) {
      const double* b = k < port->slotCount ? port->slots[k]->buffer : nullptr;
      return b ? b[i] : 0.0;
    });
    releaseInputs();
  }
};

// A band filter: the stages of a generator array entry (the product's
// crossover arrays) at the frequency element of the split's parameter that
// its band number selects, run as plain biquads.
class StagesLeaf : public test::GraphLeaf {
public:
  StagesLeaf(CAudioFilterGen* generator, const CString& freqParam)
      : GraphLeaf(false), m_generator(generator), m_freqParam(freqParam) {}
  ~StagesLeaf() override { freeFilterStages(m_stages); }

  [[nodiscard]] CError* init() override {
    bindParamByName(resolveRelativeName(m_freqParam, getFullName()), &m_freq, &m_freqMask, false, true);
    return nullptr;
  }
  void update() override {
    GraphLeaf::update();
    if (!isFormatChanged() && !m_freqMask) return;
    freeFilterStages(m_stages);
    const double freq = m_freq->getValue(int32_t(getGroup()), getElement(), 0);
    test::FilterParams params(freq, 1, 1);
    m_generator->generate(m_stages, params.get(), nullptr, getInputRate());
    m_state.assign(size_t(m_stages.count) * 4 * CAudioProcessPort::kMaxChannels, 0.0);
  }
  void process() override {
    gatherInputs();
    const CAudioProcessPort* port = getPort(0);
    const uint32_t length = getBlockLength();
    std::vector<std::vector<double>> out(port->slotCount);
    for (uint32_t k = 0; k < port->slotCount; ++k) {
      const double* in = port->slots[k]->buffer;
      out[k].assign(in, in + length);
      for (int32_t s = 0; s < m_stages.count; ++s) runStage(*m_stages[s], &m_state[(size_t(k) * m_stages.count + s) * 4], out[k]);
    }
    deliver(getPool(), length, [&](uint32_t k, uint32_t i) { return out[k][i]; });
    releaseInputs();
  }

private:
  // Direct form I; state x1, x2, y1, y2.
  static void runStage(const CTALVOFilterStage& stage, double* z, std::vector<double>& x) {
    const double b0 = stage.numerator[0], b1 = stage.numerator[1];
    const double b2 = stage.numerator.count > 2 ? stage.numerator[2] : 0.0;
    const double a1 = stage.denominator[0], a2 = stage.denominator.count > 1 ? stage.denominator[1] : 0.0;
    for (double& v : x) {
      const double y = b0 * v + b1 * z[0] + b2 * z[1] - a1 * z[2] - a2 * z[3];
      z[1] = z[0];
      z[0] = v;
      z[3] = z[2];
      z[2] = y;
      v = y;
    }
  }

  CAudioFilterGen* m_generator;
  CString m_freqParam;
  const CAudioParamStorage* m_freq = nullptr;
  uint32_t m_freqMask = 0;
  CArray<CTALVOFilterStage*> m_stages;
  std::vector<double> m_state;
};

class CopyDef : public CAudioProcessDefBase {
public:
  CAudioProcessBase* newProcess() override { return new CopyLeaf(); }

protected:
  ~CopyDef() override = default;
};

// "gen-array" (a path), "index" and "freq-param" (resolved against the
// filter's full name).
class StagesDef : public CAudioProcessDefBase {
public:
  [[nodiscard]] CError* init() override {
    if (CError* e = CAudioProcessDefBase::init()) return e;
    CAudioFilterGenArray* array = nullptr;
    if (CError* e = findObjectByAttr(&array, CString("gen-array"), true)) return e;
    m_generator = array->getGen(getAttrInt("index"));
    m_freqParam = getAttrString("freq-param");
    return nullptr;
  }
  CAudioProcessBase* newProcess() override { return new StagesLeaf(m_generator, m_freqParam); }

protected:
  ~StagesDef() override = default;

private:
  CAudioFilterGen* m_generator = nullptr;
  CString m_freqParam;
};

const CCreatorRecord kTags[] = {
    {"test:mb-copy", &createObject<CopyDef>, &CObject::registerHandlers},
    {"test:mb-stages", &createObject<StagesDef>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// A split "g" of test leaves: "lp", "hp" and "pre" stand for the band
// filters; extra attributes of "g" come from the test.
std::string splitDefinition(const std::string& attributes) {
  return R"(<test:leaf name="lp"/><test:leaf name="hp"/><test:leaf name="pre"/><test:leaf name="bad" fail-init="true"/>
      <test:leaf name="g" is-multiband="true" multiband-freq-param="freq" multiband-count-param="count" )" +
         attributes + "/>";
}

// One split "plugin.g" between the harness's source and sink; every
// buffer is back in the pool when it ends.
class Split : public test::GraphHarness {
public:
  Split() { test::registerOnce(kTags); }
  ~Split() {
    finish();
    EXPECT_TRUE(pool.allIdle());
  }

  zel::CAudioProcessMB& split() { return *static_cast<zel::CAudioProcessMB*>(top); }

  // Describes "plugin.g.<param>" when needed and writes group 0's elements.
  void setValues(const char* param, const std::vector<double>& values) {
    CAudioParam* p = tree.collector()->getParam(name + "." + param);
    if (!p->getInfo()) p->setInfo(&info, nullptr, {nullptr, nullptr, 1});
    p->setValues(test::makeBlock(0, 0, values, 1, test::floatFormat()), nullptr, {});
  }
  // Builds the split with count bands asked for over the frequencies and
  // runs its first block.
  void buildSplit(const std::string& attributes, double count, const std::vector<double>& freqs) {
    ASSERT_EQ(build(splitDefinition(attributes)), "");
    setValues("count", {count});
    setValues("freq", freqs);
    run();
  }
  // One block on this thread as the audio thread.
  double run() {
    CFloatModeGuard guard;
    return block();
  }

  std::string nameOf(const CAudioProcessBase* p) {
    if (p == &sink) return "out";
    for (int32_t b = 0; b < split().getBandCount(); ++b) {
      const CMultibandBand* band = split().getBand(b);
      const std::string n = std::to_string(b);
      if (band->process == p) return "mod" + n;
      for (const CMultibandBand::CPortFilters& f : band->ports) {
        const std::string suffix = n + (f.port ? "p" + std::to_string(f.port) : "");
        if (f.lp == p) return "lp" + suffix;
        if (f.pre == p) return "pre" + suffix;
        if (f.hp == p) return "hp" + suffix;
      }
    }
    return "?";
  }
  // Every connection of the split's processes ("lp0->mod0/0") and forward
  // of its ports ("*/0->lp0/0"), sorted.
  Lines wiring() {
    const CArray<CAudioProcessBase*>& list = split().getProcessList();
    return edges(std::vector<const CAudioProcessBase*>(list.begin(), list.end()), named());
  }
  Lines runOrder() { return namesOf(split().getProcessList(), named()); }
  NameOf named() {
    return [this](const CAudioProcessBase* p) { return nameOf(p); };
  }
  // Feeds the split's port from a second source of one channel of value.
  void addSource(test::StubLeaf& extra, uint32_t port) {
    extra.connectOutput(top, port, 0);
    extra.setFormat(44100.0, {{0}});
  }
};

TEST(CAudioProcessMB, InitNeedsBothParametersAndTheLowPass) {
  struct Case {
    const char* definition;
    const char* message;
  } const cases[] = {
      {R"(<test:leaf name="g" is-multiband="true" multiband-count-param="n" multiband-lp="g"/>)",
       "No 'multiband-freq-param' attribute defined."},
      {R"(<test:leaf name="g" is-multiband="true" multiband-freq-param="f" multiband-lp="g"/>)",
       "No 'multiband-count-param' attribute defined."},
      {R"(<test:leaf name="g" is-multiband="true" multiband-freq-param="f" multiband-count-param="n"/>)",
       "Object name attribute 'multiband-lp' cannot be empty at g."},
      {R"(<test:leaf name="g" is-multiband="true" multiband-freq-param="f" multiband-count-param="n" multiband-lp="nope"/>)",
       "Name attribute 'multiband-lp' refers to a non-existent object 'nope' ('nope') at g."},
      {R"(<audio:cvt-real name="other" decimals="2"/>
          <test:leaf name="g" is-multiband="true" multiband-freq-param="f" multiband-count-param="n" multiband-lp="other"/>)",
       "Name attribute 'multiband-lp' refers to object 'other' ('other') of incompatible type at g."},
  };
  for (const Case& c : cases) {
    Split s;
    const std::string lines = s.build(c.definition);
    EXPECT_EQ(lines, c.message);
    EXPECT_EQ(s.top, nullptr);
  }
}

TEST(CAudioProcessMB, InitErrorsNameTheSplit) {
  Split s;
  ASSERT_EQ(test::loadAudioElements(s.defs, R"(<test:leaf name="g" is-multiband="true"/>)"), "");
  auto* def = dynamic_cast<CAudioProcessDefBase*>(s.defs->findObject(CString("g")));
  const std::string lines = test::takeAllLines(def->createProcess(&s.top, s.name, &s.env, 0, 0, s.pool.get(), false, false));
  EXPECT_NE(lines.find("// plugin.g\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("// g\n"), std::string::npos) << lines;
}

TEST(CAudioProcessMB, InitReadsTheOptionalDefinitionsAndPassThroughPorts) {
  Split s;
  ASSERT_EQ(s.build(splitDefinition(R"(multiband-lp="lp" multiband-pt-ports="3, x,-1,,0x2,7" multiband-pre="none")")), "");
  const CArray<int32_t>& ports = s.split().getPassThroughPorts();
  EXPECT_EQ(std::vector<int32_t>(ports.begin(), ports.end()), (std::vector<int32_t>{3, 2, 7}));
  // A missing pre or high-pass definition is no error, and parameters
  // without a description give one band.
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0->mod0/0", "mod0->out/0"}));
}

TEST(CAudioProcessMB, TheCountAndTheFrequenciesGiveTheBands) {
  struct Case {
    double count;
    std::vector<double> freqs;
    int32_t bands;
  } const cases[] = {
      {3, {100, 1000}, 3},
      {3, {1000, 100}, 2}, // the decreasing second frequency ends the list
      {3, {30000, 100}, 1}, // at or above half the rate
      {3, {100, 22050}, 2},
      {4, {100, 100, 5000}, 4},
      {5, {100}, 2}, // fewer frequencies than bands
      {3, {-1, 100}, 1},
      {0, {100}, 1},
      {-3, {100}, 1},
      {2.5, {100, 200, 300}, 3}, // rounded half away from zero
      {1e12, {10, 20, 30}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " bands asked for");
    Split s;
    s.buildSplit(R"(multiband-lp="lp" multiband-hp="hp")", c.count, c.freqs);
    EXPECT_EQ(s.split().getBandCount(), c.bands);
  }
}

TEST(CAudioProcessMB, TheBandNumberRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t count;
    std::vector<double> freqs;
    int32_t stride;
    double rate;
    int32_t bands;
  } const cases[] = {
      {3, {100, 1000}, 1, 44100, 3}, {3, {100, 0, 1000, 0}, 2, 44100, 3}, // component 0 of each element
      {3, {nan, 100}, 1, 44100, 1},  {3, {100, nan}, 1, 44100, 2},
      {9, {1, 2, 3}, 1, 1.0, 1}, // no input format yet: rate 1.0
      {9, {}, 1, 48000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zel::CAudioProcessMB::bandNumber(c.count, c.freqs.data(), int32_t(c.freqs.size()) / c.stride, c.stride,
                                               c.rate),
              c.bands);
}

TEST(CAudioProcessMB, TheBandsAreWiredAsTheDefinitionsSay) {
  struct Case {
    const char* attributes;
    double count;
    Lines wiring;
    Lines order;
  } const cases[] = {
      {R"(multiband-lp="lp")", 1, {"*/0->mod0/0", "mod0->out/0"}, {"mod0"}},
      {R"(multiband-lp="lp")",
       3,
       {"*/0->lp0/0", "*/0->lp1/0", "*/0->lp2/0", "lp0->mod0/0", "lp1->mod1/0", "lp2->mod2/0", "mod0->out/0",
        "mod1->out/0", "mod2->out/0"},
       {"lp0", "mod0", "lp1", "mod1", "lp2", "mod2"}},
      {R"(multiband-lp="lp" multiband-hp="hp")",
       3,
       {"*/0->hp0/0", "*/0->lp0/0", "hp0->hp1/0", "hp0->lp1/0", "hp1->mod2/0", "lp0->mod0/0", "lp1->mod1/0",
        "mod0->out/0", "mod1->out/0", "mod2->out/0"},
       {"lp0", "hp0", "mod0", "lp1", "hp1", "mod1", "mod2"}},
      {R"(multiband-lp="lp" multiband-hp="hp" multiband-pre="pre")",
       2,
       {"*/0->hp0/0", "*/0->lp0/0", "hp0->mod1/0", "lp0->pre0/0", "mod0->out/0", "mod1->out/0", "pre0->mod0/0"},
       {"lp0", "pre0", "hp0", "mod0", "mod1"}},
      // Without a high-pass the pre definition has no place.
      {R"(multiband-lp="lp" multiband-pre="pre")",
       2,
       {"*/0->lp0/0", "*/0->lp1/0", "lp0->mod0/0", "lp1->mod1/0", "mod0->out/0", "mod1->out/0"},
       {"lp0", "mod0", "lp1", "mod1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes + (" with " + std::to_string(int(c.count))));
    Split s;
    s.buildSplit(c.attributes, c.count, {100, 1000});
    EXPECT_EQ(s.wiring(), c.wiring);
    EXPECT_EQ(s.runOrder(), c.order);
    for (int32_t b = 0; b < s.split().getBandCount(); ++b) {
      const CMultibandBand* band = s.split().getBand(b);
      EXPECT_EQ(int32_t(band->number), b);
      EXPECT_EQ(band->process->getElement(), b);
      EXPECT_TRUE(band->process->isInstance());
      for (const CMultibandBand::CPortFilters& f : band->ports)
        for (const CAudioProcessBase* filter : {f.lp, f.pre, f.hp})
          EXPECT_TRUE(!filter || filter->getElement() == b);
    }
  }
}

TEST(CAudioProcessMB, APassThroughPortReachesEveryBandUnfiltered) {
  Split s;
  s.buildSplit(R"(multiband-lp="lp" multiband-hp="hp" multiband-pt-ports="1")", 3, {100, 1000});
  test::StubLeaf side{"side"};
  s.addSource(side, 1);
  side.deliver(s.pool.get(), 64, [](uint32_t, uint32_t) { return 5.0; });
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0->hp0/0", "*/0->lp0/0", "*/1->mod0/1", "*/1->mod1/1", "*/1->mod2/1", "hp0->hp1/0",
                               "hp0->lp1/0", "hp1->mod2/0", "lp0->mod0/0", "lp1->mod1/0", "mod0->out/0", "mod1->out/0",
                               "mod2->out/0"}));
  // Each test leaf adds 1 on port 0's way; port 1 arrives as it was sent.
  const double port0[] = {1.0, 2.0, 2.0};
  for (int32_t b = 0; b < 3; ++b)
    EXPECT_EQ(static_cast<test::GraphLeaf*>(s.split().getBand(b)->process)->lastInputs,
              (std::vector<std::pair<uint32_t, double>>{{0, port0[b]}, {1, 5.0}}))
        << b;
  side.disconnectAll();
}

TEST(CAudioProcessMB, APortArrivingLaterIsWiredThroughTheWholeCascade) {
  Split s;
  s.buildSplit(R"(multiband-lp="lp" multiband-hp="hp")", 3, {100, 1000});
  test::StubLeaf side{"side"};
  s.addSource(side, 2);
  side.deliver(s.pool.get(), 64, [](uint32_t, uint32_t) { return 0.0; });
  s.run();
  EXPECT_EQ(s.wiring(), (Lines{"*/0->hp0/0", "*/0->lp0/0", "*/2->hp0p2/0", "*/2->lp0p2/0", "hp0->hp1/0", "hp0->lp1/0",
                               "hp0p2->hp1p2/0", "hp0p2->lp1p2/0", "hp1->mod2/0", "hp1p2->mod2/2", "lp0->mod0/0",
                               "lp0p2->mod0/2", "lp1->mod1/0", "lp1p2->mod1/2", "mod0->out/0", "mod1->out/0",
                               "mod2->out/0"}));
  EXPECT_EQ(s.runOrder(), (Lines{"lp0", "lp0p2", "hp0", "hp0p2", "mod0", "lp1", "lp1p2", "hp1", "hp1p2", "mod1", "mod2"}));
  side.disconnectAll();
}

TEST(CAudioProcessMB, ChangingTheBandCount) {
  struct Case {
    const char* attributes;
    double from, to;
    // Bands whose process survives the change.
    int32_t kept;
    Lines wiring;
  } const cases[] = {
      // A cascade's last band is wired apart: band 1 is made again.
      {R"(multiband-lp="lp" multiband-hp="hp")", 3, 2, 1,
       {"*/0->hp0/0", "*/0->lp0/0", "hp0->mod1/0", "lp0->mod0/0", "mod0->out/0", "mod1->out/0"}},
      {R"(multiband-lp="lp" multiband-hp="hp")", 2, 3, 1,
       {"*/0->hp0/0", "*/0->lp0/0", "hp0->hp1/0", "hp0->lp1/0", "hp1->mod2/0", "lp0->mod0/0", "lp1->mod1/0",
        "mod0->out/0", "mod1->out/0", "mod2->out/0"}},
      {R"(multiband-lp="lp")", 3, 2, 2,
       {"*/0->lp0/0", "*/0->lp1/0", "lp0->mod0/0", "lp1->mod1/0", "mod0->out/0", "mod1->out/0"}},
      // A single band takes the input as it is.
      {R"(multiband-lp="lp")", 1, 2, 0,
       {"*/0->lp0/0", "*/0->lp1/0", "lp0->mod0/0", "lp1->mod1/0", "mod0->out/0", "mod1->out/0"}},
      {R"(multiband-lp="lp")", 3, 1, 0, {"*/0->mod0/0", "mod0->out/0"}},
      {R"(multiband-lp="lp" multiband-hp="hp")", 3, 1, 0, {"*/0->mod0/0", "mod0->out/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes + (" from " + std::to_string(int(c.from))) + " to " + std::to_string(int(c.to)));
    Split s;
    s.buildSplit(c.attributes, c.from, {100, 1000});
    std::vector<const CAudioProcessBase*> before;
    for (int32_t b = 0; b < s.split().getBandCount(); ++b) before.push_back(s.split().getBand(b)->process);
    s.log.clear();
    s.setValues("count", {c.to});
    s.run();
    EXPECT_EQ(s.split().getBandCount(), int32_t(c.to));
    EXPECT_EQ(s.wiring(), c.wiring);
    for (int32_t b = 0; b < c.kept; ++b) EXPECT_EQ(s.split().getBand(b)->process, before[size_t(b)]) << b;
    // A band made again may land at its old address: its init tells.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "init plugin.g.mod"), int32_t(c.to) - c.kept);
  }
}

TEST(CAudioProcessMB, ProcessesTheFactoryCannotMakeAreLeftOut) {
  {
    test::ConsoleCapture console;
    Split s;
    // Every low-pass fails: the cascade goes on through the high-passes.
    s.buildSplit(R"(multiband-lp="bad" multiband-hp="hp")", 3, {100, 1000});
    EXPECT_EQ(s.wiring(), (Lines{"*/0->hp0/0", "hp0->hp1/0", "hp1->mod2/0", "mod0->out/0", "mod1->out/0", "mod2->out/0"}));
    EXPECT_EQ(s.runOrder(), (Lines{"hp0", "mod0", "hp1", "mod1", "mod2"}));
    const Lines lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Init fails on purpose."), 2);
  }
  test::ConsoleCapture console;
  Split s;
  // Every band process fails: without a child the split passes port 0 on.
  ASSERT_EQ(s.build(R"(<test:leaf name="lp"/><test:leaf name="g" is-multiband="true" fail-init="true"
      multiband-freq-param="freq" multiband-count-param="count" multiband-lp="lp"/>)"),
            "");
  s.setValues("count", {2});
  s.setValues("freq", {100});
  EXPECT_EQ(s.run(), 0.0);
  EXPECT_EQ(s.split().getChildren().count, 0);
  EXPECT_EQ(s.runOrder(), (Lines{"lp0", "lp1"}));
  EXPECT_EQ(s.wiring(), (Lines{"*/0->lp0/0", "*/0->lp1/0", "*/0->out/0"}));
}

TEST(CAudioProcessMB, ResetAndDisconnectReachEveryProcess) {
  Split s;
  s.buildSplit(R"(multiband-lp="lp" multiband-hp="hp")", 2, {100});
  s.split().reset();
  s.split().disconnectAll();
  for (const CAudioProcessBase* p : s.split().getProcessList()) EXPECT_EQ(p->getConnections().count, 0);
  EXPECT_EQ(s.sink.getInputLinks().count, 0);
  for (const CAudioProcessPort* port : s.top->getPorts()) EXPECT_EQ(port->forwards.count, 0);
}

std::complex<double> dft(const std::vector<double>& x, double w) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -w * double(n));
  return sum;
}

TEST(CAudioProcessMB, AnLR4SplitSumsFlat) {
  test::FilterData data;
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(std::to_string(int(rate)) + " Hz");
    Split s;
    ASSERT_EQ(s.build(R"(
        <test:mb-stages name="lp" gen-array="shared::audio.fltarray.lriley_lp" index="2" freq-param="^freq"/>
        <test:mb-stages name="hp" gen-array="shared::audio.fltarray.lriley_hp" index="2" freq-param="^freq"/>
        <test:mb-copy name="g" is-multiband="true" multiband-freq-param="freq" multiband-count-param="count"
                      multiband-lp="lp" multiband-hp="hp"/>)"),
              "");
    s.setValues("count", {2});
    s.setValues("freq", {500});
    s.source.setFormat(rate, {{0}});
    constexpr uint32_t kBlock = 1024; // 8,192 bytes: a stocked buffer size
    std::vector<double> sum;
    for (int32_t k = 0; k < 16; ++k) {
      CFloatModeGuard guard;
      s.tree.collector()->processAudioChanges();
      s.source.deliver(s.pool.get(), kBlock, [k](uint32_t, uint32_t i) { return k == 0 && i == 0 ? 1.0 : 0.0; });
      s.top->process();
      s.sink.gatherInputs();
      const double* b = s.sink.getPort(0)->slots[0]->buffer;
      sum.insert(sum.end(), b, b + kBlock);
      s.sink.releaseInputs();
    }
    ASSERT_EQ(s.split().getBandCount(), 2);
    // One link from each band, added up by the consumer.
    ASSERT_EQ(s.sink.getInputLinks().count, 2);
    for (double f = 10; f <= 20000; f *= std::pow(2.0, 1.0 / 3.0))
      EXPECT_NEAR(test::decibels(dft(sum, 2 * M_PI * f / rate)), 0.0, 0.01) << f << " Hz";
  }
}

} // namespace
} // namespace zel
