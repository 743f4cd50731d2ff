// The product's audio graph: its definitions in the shared data, an
// instance built and rendered as the wrapper does it (resolved names,
// counted links and sequences, the group solo), and its output against a
// plain crossover of the same math.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/TALVOKernels.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModBypassDef.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Audio/Processes/CModFilterIIRModule.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"
#include "Audio/Processes/CModQXRDef.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioGraphHarness.h"
#include "Support/ReferenceCrossover.h"
#include "Support/RenderHarness.h"

namespace zel {
namespace {

using test::text;

// "src/port->dst/port state" of every link of the definition, in state and
// child order.
std::vector<std::string> linksOf(const CAudioProcessDef& def) {
  std::vector<std::string> out;
  for (auto* node = def.getLinks().first(); node; node = def.getLinks().next(node))
    for (const CAudioProcessLinkDef* link : node->value)
      out.push_back(text(link->getSrcName()) + "/" + std::to_string(link->getSrcPort()) + "->" +
                    text(link->getDstName()) + "/" + std::to_string(link->getDstPort()) + " " +
                    std::to_string(link->getStateId()));
  return out;
}

// Planar channels of samples with the pointer arrays the harness takes.
struct Signal {
  Signal(uint32_t channels, uint32_t n) : data(channels, std::vector<double>(n)) {
    for (auto& c : data) pointers.push_back(c.data());
  }
  // Uniform noise in [-1, 1), the same for every run.
  static Signal noise(uint32_t channels, uint32_t n, uint32_t seed) {
    Signal s(channels, n);
    std::mt19937_64 random(seed);
    for (auto& c : s.data)
      for (double& v : c) v = double(random() >> 11) * 0x1p-52 - 1.0;
    return s;
  }
  // The channels from sample `offset` on.
  std::vector<double*> from(uint32_t offset) {
    std::vector<double*> out;
    for (auto& c : data) out.push_back(c.data() + offset);
    return out;
  }
  std::vector<std::vector<double>> data;
  std::vector<double*> pointers;
};

// Puts the filter module's lane width back to the start-up choice.
struct LaneWidthRestore {
  ~LaneWidthRestore() { CModFilterIIRModule::setLaneWidth(TALVO_laneWidth()); }
};

// Both renders bit for bit; the first difference is reported.
void expectSameBits(const Signal& a, const Signal& b) {
  ASSERT_EQ(a.data.size(), b.data.size());
  for (size_t c = 0; c < a.data.size(); ++c)
    for (size_t i = 0; i < a.data[c].size(); ++i)
      ASSERT_EQ(std::bit_cast<uint64_t>(a.data[c][i]), std::bit_cast<uint64_t>(b.data[c][i]))
          << "channel " << c << " sample " << i;
}

class ProductGraph : public testing::Test {
protected:
  void build(uint32_t channels) { ASSERT_EQ(h.build(channels, 48000.0), ""); }
  CAudioProcess& main() { return *static_cast<CAudioProcess*>(h.mainProcess()); }
  CAudioProcess& qxrMod() {
    return *static_cast<CAudioProcess*>(main().findChild(CString("modQXRMod"))->process);
  }
  // A child's short name; "out" for the sink, "?" for anything else.
  static std::string nameIn(CAudioProcess& graph, const CAudioProcessBase* p, const CAudioProcessBase* sink) {
    if (p == sink) return "out";
    for (CAudioProcessChild* c : graph.getChildEntries())
      if (c->process == p) return text(c->fullName.mid(graph.getFullName().getLength() + 1));
    return "?";
  }
  // Short names of the container's sequence.
  static std::vector<std::string> sequence(CAudioProcess& graph) {
    std::vector<std::string> out;
    for (CAudioProcessBase* p : graph.getSequence()) out.push_back(nameIn(graph, p, nullptr));
    return out;
  }
  // The children that have a process.
  static std::vector<std::string> made(CAudioProcess& graph) {
    std::vector<std::string> out;
    for (CAudioProcessChild* c : graph.getChildEntries())
      if (c->process) out.push_back(nameIn(graph, c->process, nullptr));
    return out;
  }
  // The connections and forwards inside the container, sorted.
  static std::vector<std::string> wiringOf(CAudioProcess& graph, const CAudioProcessBase* sink) {
    std::vector<const CAudioProcessBase*> processes;
    for (CAudioProcessChild* c : graph.getChildEntries())
      if (c->process) processes.push_back(c->process);
    return test::GraphHarness::edgesIn(graph, processes,
                                       [&](const CAudioProcessBase* p) { return nameIn(graph, p, sink); });
  }
  std::vector<std::string> wiring() { return wiringOf(main(), h.outputProcess()); }
  void renderSilence(uint32_t n) {
    Signal s(h.channels(), n);
    h.render(s.pointers.data(), s.pointers.data(), n);
  }

  test::ProductSharedData data;
  test::RenderHarness h;
};

// "short name tag" of every process definition among the children, in order.
std::vector<std::string> subDefsOf(const CAudioProcessDef& def) {
  std::vector<std::string> out;
  for (CAudioProcessDefBase* sub : def.getSubDefs())
    out.push_back(text(sub->getShortName()) + " " + text(sub->getTag()));
  return out;
}

TEST_F(ProductGraph, LinksAndBypassStateOfTheDefinitions) {
  EXPECT_NE(data.find<CModOutputDef>("audio.modOutput"), nullptr);
  auto* main = data.find<CAudioProcessDef>("audio.modMain");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isAutoLinks());
  EXPECT_EQ(subDefsOf(*main),
            (std::vector<std::string>{"modInputNode audio:modNode", "modPreUpsampler audio:modNode",
                                      "modMainPre audio:modNode", "modQXRMod audio:process-def",
                                      "modPostDownsampler audio:modNode", "modGroupSolo audio:modBypass",
                                      "modBypass audio:modBypass"}));
  const char* const nodes[] = {"modInputNode", "modPreUpsampler", "modMainPre", "modPostDownsampler"};
  for (const char* node : nodes) {
    auto* def = data.find<CModNodeDef>((std::string("audio.modMain.") + node).c_str());
    ASSERT_NE(def, nullptr) << node;
    EXPECT_EQ(def->getBypassStateId(), -1) << node;
  }
  struct Bypass {
    const char* name;
    int32_t bypassStateId;
  };
  for (const Bypass b : {Bypass{"modGroupSolo", 35}, Bypass{"modBypass", -1}}) {
    auto* def = data.find<CModBypassDef>((std::string("audio.modMain.") + b.name).c_str());
    ASSERT_NE(def, nullptr) << b.name;
    EXPECT_EQ(def->getBypassStateId(), b.bypassStateId) << b.name;
    EXPECT_TRUE(def->isSmoothUpdate()) << b.name;
    EXPECT_FALSE(def->isTerminalWhole()) << b.name;
    EXPECT_EQ(def->getAttrString("xfade-length").toDouble(), 0.015) << b.name;
  }
  EXPECT_EQ(linksOf(*main), std::vector<std::string>{"modInputNode/0->modBypass/1 -1"});
  ASSERT_EQ(main->getBypassStateDefs().count, 1);
  const CAudioProcessBypassStateDef* state = main->getBypassStateDefs()[0];
  EXPECT_EQ(state->getId(), 35);
  EXPECT_EQ(text(state->getParamName()), "group-solo-bypass");
  EXPECT_EQ(state->getValue(), 1.0);
  EXPECT_FALSE(state->getRange().valid);
  EXPECT_FALSE(state->isInverted());

  auto* qxr = data.find<CAudioProcessDef>("audio.modMain.modQXRMod");
  ASSERT_NE(qxr, nullptr);
  EXPECT_FALSE(qxr->isAutoLinks());
  EXPECT_EQ(qxr->getBypassStateId(), -1);
  EXPECT_EQ(subDefsOf(*qxr), (std::vector<std::string>{"modLP audio:modFilterIIR", "modHP audio:modFilterIIR",
                                                      "modQXR audio:modQXR"}));
  for (const char* filter : {"modLP", "modHP"}) {
    auto* def = data.find<CModFilterIIRDef>((std::string("audio.modMain.modQXRMod.") + filter).c_str());
    ASSERT_NE(def, nullptr) << filter;
    EXPECT_FALSE(def->isTerminalWhole()) << filter;
    EXPECT_EQ(text(def->getAttrString("gen-array")),
              std::string("shared::audio.fltarray.lriley_") + (filter[3] == 'L' ? "lp" : "hp"));
  }
  auto* module = data.find<CModQXRDef>("audio.modMain.modQXRMod.modQXR");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->isTerminalWhole());
  EXPECT_TRUE(module->isSmoothUpdate());
  EXPECT_EQ(linksOf(*qxr), (std::vector<std::string>{"*/0->modLP/0 -1", "*/0->modHP/0 -1", "modLP/0->modQXR/0 -1",
                                                     "modHP/0->modQXR/1 -1", "modQXR/0->*/0 -1"}));
  EXPECT_EQ(qxr->getBypassStateDefs().count, 0);
}

// The instance names the container of the product's own parameters.
TEST_F(ProductGraph, InstanceNamesTheProductsContainer) {
  test::RootObject instance;
  CObject* plugin = nullptr;
  ASSERT_EQ(test::takeAllLines(test::instantiate(instance.get(), "plugin", "plugin", nullptr, &plugin)), "");
  EXPECT_EQ(text(plugin->getAttrString("mod-name")), "plugin.modMain.modQXRMod");
}

using Lines = std::vector<std::string>;

TEST_F(ProductGraph, ResolvedNamesAndTheLfeChannel) {
  build(6);
  CAudioParamCollector& collector = *h.collector();
  const char* const renames[][2] = {
      {"plugin.modMain.modQXRMod.modLP.freq", "plugin.modMain.modQXRMod.xo-freq"},
      {"plugin.modMain.modQXRMod.modHP.index", "plugin.modMain.modQXRMod.xo-type"},
      {"plugin.modMain.modQXRMod.modQXR.lfe-chn-index", "plugin.modMain.modQXRMod.lfe-chn-index"},
      {"plugin.modMain.modQXRMod.modQXR.chn-mode", "plugin.modMain.modQXRMod.chn-mode"},
      {"plugin.modMain.modBypass.enable", "plugin.modMain.bypass-enable"},
      // The filters' own gain and bandwidth keep their names.
      {"plugin.modMain.modQXRMod.modLP.gain", "plugin.modMain.modQXRMod.modLP.gain"},
  };
  for (const auto& r : renames) EXPECT_EQ(text(collector.resolveRemap(CString(r[0]))), r[1]);
  for (const char* name : {"bypass-enable", "group-solo-bypass", "modQXRMod.xo-freq", "modQXRMod.lfe-highs-mute"})
    EXPECT_NE(h.param(name)->getInfo(), nullptr) << name;
  // No group soloed: the filter keeps the bypass state on.
  EXPECT_EQ(h.param("group-solo-bypass")->getAudioValues().getValue(0, 0, 0), 1.0);
  // The container's LFE index is in force, not the module's 5.
  EXPECT_EQ(h.param("modQXRMod.lfe-chn-index")->getAudioValues().getValue(0, 0, 0), 3.0);
}

TEST_F(ProductGraph, CountedLinksAndSequencesFollowTheGroupSolo) {
  build(6);
  EXPECT_EQ(sequence(qxrMod()).back(), "modQXR");
  EXPECT_EQ(made(qxrMod()), (Lines{"modLP", "modHP", "modQXR"}));
  EXPECT_EQ(wiringOf(qxrMod(), nullptr),
            (Lines{"*/0->modHP/0", "*/0->modLP/0", "modHP->modQXR/1", "modLP->modQXR/0", "modQXR->?/0"}));

  // group-solo-bypass 1: no node and not modGroupSolo has a process.
  EXPECT_EQ(sequence(main()), (Lines{"modQXRMod", "modBypass"}));
  EXPECT_EQ(made(main()), (Lines{"modQXRMod", "modBypass"}));
  const Lines plain{"*/0->modBypass/1", "*/0->modQXRMod/0", "modBypass->out/0", "modQXRMod->modBypass/0"};
  EXPECT_EQ(wiring(), plain);

  // Soloing group 1 brings modGroupSolo in at the next piece; its channels
  // (all of group 0) fall silent.
  h.set("io-params.channel-group-solo", 0.0);
  h.param("io-params.channel-group-solo")->setValue(1, nullptr, nullptr, 1.0);
  EXPECT_EQ(h.param("group-solo-bypass")->getValue(0, 0), 0.0);
  Signal in = Signal::noise(6, 4096, 1), out(6, 4096);
  h.render(in.pointers.data(), out.pointers.data(), 4096);
  EXPECT_EQ(sequence(main()), (Lines{"modQXRMod", "modGroupSolo", "modBypass"}));
  // Its rename holds while its process lives.
  EXPECT_EQ(text(h.collector()->resolveRemap(CString("plugin.modMain.modGroupSolo.group-solo"))),
            "plugin.modMain.io-params.channel-group-solo");
  EXPECT_EQ(wiring(), (Lines{"*/0->modBypass/1", "*/0->modQXRMod/0", "modBypass->out/0", "modGroupSolo->modBypass/0",
                             "modQXRMod->modGroupSolo/0"}));
  for (uint32_t c = 0; c < 6; ++c)
    for (uint32_t i = 2048; i < 4096; ++i) ASSERT_LE(std::abs(out.data[c][i]), 0x1p-42) << c << " " << i;

  // Ending the solo takes it out again.
  h.param("io-params.channel-group-solo")->setValue(1, nullptr, nullptr, 0.0);
  renderSilence(64);
  EXPECT_EQ(sequence(main()), (Lines{"modQXRMod", "modBypass"}));
  EXPECT_EQ(made(main()), (Lines{"modQXRMod", "modBypass"}));
  EXPECT_EQ(wiring(), plain);
}

// At the defaults every output is the plain crossover's, within 1e-12 of the
// channel's peak (the graph sums the LFE channel in another order).
TEST_F(ProductGraph, DefaultsMatchThePlainCrossover) {
  for (uint32_t channels : {6u, 8u}) {
    SCOPED_TRACE(channels);
    test::RenderHarness harness;
    ASSERT_EQ(harness.build(channels, 48000.0), "");
    const test::ReferenceCrossover::Settings settings = test::ReferenceCrossover::settingsOf(harness);
    EXPECT_EQ(settings.lfeIndex, 3);
    test::ReferenceCrossover reference(*data.find<CAudioFilterGenArray>("audio.fltarray.lriley_lp"),
                                       *data.find<CAudioFilterGenArray>("audio.fltarray.lriley_hp"), channels, 48000.0,
                                       settings);
    const uint32_t n = 6000;
    Signal in = Signal::noise(channels, n, channels), out(channels, n), expected(channels, n);
    harness.render(in.pointers.data(), out.pointers.data(), n);
    reference.process(in.pointers.data(), expected.pointers.data(), n);
    for (uint32_t c = 0; c < channels; ++c) {
      double peak = 0;
      for (double v : expected.data[c]) peak = std::max(peak, std::abs(v));
      ASSERT_GT(peak, 0.1) << c;
      for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR(out.data[c][i], expected.data[c][i], 1e-12 * peak) << "channel " << c << " sample " << i;
    }
  }
}

// The plain crossover's two forms, scalar channels and channel pairs in
// vectors, give the same bits: steady, through frequency fades (a second
// change queued behind a running one), a type change, odd channel counts
// and pieces that cut a fade.
TEST_F(ProductGraph, PlainCrossoverPairsEqualItsScalarForm) {
  const auto& low = *data.find<CAudioFilterGenArray>("audio.fltarray.lriley_lp");
  const auto& high = *data.find<CAudioFilterGenArray>("audio.fltarray.lriley_hp");
  for (uint32_t channels : {1u, 3u, 8u})
    for (int32_t type : {0, 1, 2, 6}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, type " << type);
      test::ReferenceCrossover::Settings s;
      s.type = type;
      s.lfeIndex = channels > 3 ? 3 : 0;
      test::ReferenceCrossover scalar(low, high, channels, 48000.0, s);
      test::ReferenceCrossover pairs(low, high, channels, 48000.0, s, test::ReferenceCrossover::Lanes::kPairs);
      const uint32_t n = 6000;
      Signal in = Signal::noise(channels, n, 11), a(channels, n), b(channels, n);
      const uint32_t cuts[] = {0, 700, 1000, 1901, 3000, 4100, n};
      for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
        if (k == 1 || k == 2) s.freq = 100.0 + 40.0 * double(k);
        if (k == 4) s.type = (type + 1) % 7;
        scalar.change(s);
        pairs.change(s);
        const std::vector<double*> from = in.from(cuts[k]), toA = a.from(cuts[k]), toB = b.from(cuts[k]);
        scalar.process(from.data(), toA.data(), cuts[k + 1] - cuts[k]);
        pairs.process(from.data(), toB.data(), cuts[k + 1] - cuts[k]);
      }
      for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(a.data[c][i], b.data[c][i]) << "channel " << c << " sample " << i;
    }
}

// The crossover's filters run their channels as vector lanes where they are
// in step; what the instance renders is bit for bit what it renders with
// every channel alone, through frequency fades, steepness changes (one
// module set fading into another), one channel's mode changing, silence and
// pieces of every size, with and without the floating-point guard.
TEST_F(ProductGraph, ChannelsAsLanesRenderWhatChannelsAloneRender) {
  LaneWidthRestore restore;
  for (int32_t width : {2, 4}) {
    if (!TALVO_laneWidthSupported(width)) continue;
    for (uint32_t channels : {1u, 3u, 6u, 8u}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", " << channels << " channels");
      test::RenderHarness alone, lanes;
      ASSERT_EQ(alone.build(channels, 48000.0), "");
      ASSERT_EQ(lanes.build(channels, 48000.0), "");
      const uint32_t n = 9000;
      Signal in = Signal::noise(channels, n, 5), a(channels, n), b(channels, n);
      const uint32_t cuts[] = {0, 1, 33, 545, 1000, 1999, 3000, 4100, 5000, 7777, n};
      for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
        for (test::RenderHarness* h : {&alone, &lanes}) {
          if (k == 2 || k == 3) h->set("modQXRMod.xo-freq", 100.0 + 35.0 * double(k));
          if (k == 5) h->set("modQXRMod.xo-type", 6.0);
          if (k == 6) h->setElement("modQXRMod.chn-mode", 0, 3.0);
          if (k == 8) h->set("modQXRMod.xo-type", 0.0);
        }
        const std::vector<double*> from = in.from(cuts[k]), toA = a.from(cuts[k]), toB = b.from(cuts[k]);
        const uint32_t length = cuts[k + 1] - cuts[k];
        CModFilterIIRModule::setLaneWidth(0);
        if (k == 7) {
          // Silence, without the guard.
          alone.renderPiece(nullptr, toA.data(), std::min(length, 512u));
          CModFilterIIRModule::setLaneWidth(width);
          lanes.renderPiece(nullptr, toB.data(), std::min(length, 512u));
          continue;
        }
        alone.render(from.data(), toA.data(), length, 1 + k * 97);
        CModFilterIIRModule::setLaneWidth(width);
        lanes.render(from.data(), toB.data(), length, 1 + k * 97);
      }
      expectSameBits(a, b);
    }
  }
}

// A module that comes back from the spare list with stages of another kind
// (steepness changes, each past its state fade) runs its own stages' lane
// kernels, not those it ran before.
TEST_F(ProductGraph, ReusedModulesRunTheirOwnStagesAsLanes) {
  LaneWidthRestore restore;
  const int32_t width = TALVO_laneWidth();
  constexpr uint32_t kChannels = 8, kPiece = 1024;
  const double types[] = {1.0, 6.0, 0.0, 6.0, 2.0, 0.0, 1.0};
  constexpr uint32_t kN = kPiece * uint32_t(std::size(types));
  test::RenderHarness alone, lanes;
  ASSERT_EQ(alone.build(kChannels, 48000.0), "");
  ASSERT_EQ(lanes.build(kChannels, 48000.0), "");
  Signal in = Signal::noise(kChannels, kN, 11), a(kChannels, kN), b(kChannels, kN);
  for (size_t k = 0; k < std::size(types); ++k) {
    for (test::RenderHarness* h : {&alone, &lanes}) h->set("modQXRMod.xo-type", types[k]);
    const uint32_t at = uint32_t(k) * kPiece;
    const std::vector<double*> from = in.from(at), toA = a.from(at), toB = b.from(at);
    CModFilterIIRModule::setLaneWidth(0);
    alone.render(from.data(), toA.data(), kPiece, 64);
    CModFilterIIRModule::setLaneWidth(width);
    lanes.render(from.data(), toB.data(), kPiece, 64);
  }
  expectSameBits(a, b);
}

// Channels that ran as lanes run so again only while nothing else touched
// their states: one channel's filters reset in the middle of a frequency
// fade no longer move with the others, on the next block or any later one.
TEST_F(ProductGraph, ALaneChannelResetAloneLeavesItsGroup) {
  LaneWidthRestore restore;
  const int32_t width = TALVO_laneWidth();
  constexpr uint32_t kChannels = 4, kN = 2048;
  test::RenderHarness alone, lanes;
  ASSERT_EQ(alone.build(kChannels, 48000.0), "");
  ASSERT_EQ(lanes.build(kChannels, 48000.0), "");
  Signal in = Signal::noise(kChannels, kN, 9), a(kChannels, kN), b(kChannels, kN);
  auto terminal = [](test::RenderHarness& h, const char* name) {
    auto* graph = static_cast<CAudioProcess*>(h.mainProcess());
    auto* qxr = static_cast<CAudioProcess*>(graph->findChild(CString("modQXRMod"))->process);
    return static_cast<CAudioProcessTerminalBase*>(qxr->findChild(CString(name))->process);
  };
  const uint32_t cuts[] = {0, 64, 128, 700, kN};
  for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
    for (test::RenderHarness* h : {&alone, &lanes}) {
      if (k == 1) h->set("modQXRMod.xo-freq", 180.0);
      if (k == 2)
        for (const char* name : {"modLP", "modHP"}) terminal(*h, name)->getInstances()[1]->module->reset();
    }
    const std::vector<double*> from = in.from(cuts[k]), toA = a.from(cuts[k]), toB = b.from(cuts[k]);
    CModFilterIIRModule::setLaneWidth(0);
    alone.render(from.data(), toA.data(), cuts[k + 1] - cuts[k], 32);
    CModFilterIIRModule::setLaneWidth(width);
    lanes.render(from.data(), toB.data(), cuts[k + 1] - cuts[k], 32);
  }
  expectSameBits(a, b);
}

// A channel in the mode Bypass gives its low band plus its high band, which
// is not its input: the two bands summed again keep the crossover's phase,
// far from the input at -12 dB/oct, nearer at -24 (the README says how far).
TEST_F(ProductGraph, ChannelBypassIsTheBandsSummedNotTheInput) {
  struct Case {
    double type;
    double atLeast, below;
  };
  for (const Case c : {Case{1.0, 0.8, 1.5}, Case{2.0, 0.1, 0.3}}) {
    SCOPED_TRACE(c.type);
    test::RenderHarness harness;
    ASSERT_EQ(harness.build(8, 48000.0), "");
    harness.set("modQXRMod.xo-type", c.type);
    for (int32_t ch = 0; ch < 8; ++ch) harness.setElement("modQXRMod.chn-mode", ch, 3.0);
    // Noise peaking at 0.5; the first half lets the mode's fade end.
    Signal in = Signal::noise(8, 8192, 3), out(8, 8192);
    for (auto& channel : in.data)
      for (double& v : channel) v *= 0.5;
    harness.render(in.pointers.data(), out.pointers.data(), 8192);
    for (uint32_t ch = 0; ch < 8; ++ch) {
      double off = 0.0;
      for (uint32_t i = 4096; i < 8192; ++i) off = std::max(off, std::abs(out.data[ch][i] - in.data[ch][i]));
      EXPECT_GE(off, c.atLeast) << "channel " << ch;
      EXPECT_LT(off, c.below) << "channel " << ch;
    }
  }
}

TEST_F(ProductGraph, BypassGivesTheDryInputAfterItsFade) {
  build(8);
  Signal in = Signal::noise(8, 4096, 7), out(8, 4096);
  h.render(in.pointers.data(), out.pointers.data(), 2048);
  EXPECT_NE(out.data[0][2000], in.data[0][2000]);
  h.set("bypass-enable", 1.0);
  // 15 ms at 48 kHz.
  h.render(in.pointers.data(), out.pointers.data(), 4096);
  for (uint32_t c = 0; c < 8; ++c) {
    EXPECT_NE(out.data[c][0], in.data[c][0]) << c;
    for (uint32_t i = 720; i < 4096; ++i) ASSERT_EQ(out.data[c][i], in.data[c][i]) << c << " " << i;
  }
}

// Low plus high band of every channel is the crossover's all-pass sum.
TEST_F(ProductGraph, EveryChannelInBypassIsFlat) {
  build(8);
  for (int32_t c = 0; c < 8; ++c) h.setElement("modQXRMod.chn-mode", c, 3.0);
  renderSilence(2048);
  const uint32_t n = 48000;
  Signal impulse(8, n), response(8, n);
  for (auto& c : impulse.data) c[0] = 1.0;
  h.render(impulse.pointers.data(), response.pointers.data(), n);
  for (uint32_t c = 0; c < 8; ++c) {
    for (double f = 10.0; f <= 20000.0; f *= 1.25) {
      std::complex<double> sum = 0;
      const double w = 2.0 * std::numbers::pi * f / 48000.0;
      for (uint32_t i = 0; i < n; ++i) sum += response.data[c][i] * std::polar(1.0, -w * i);
      EXPECT_NEAR(20.0 * std::log10(std::abs(sum)), 0.0, 0.01) << "channel " << c << " at " << f << " Hz";
    }
  }
}

} // namespace
} // namespace zel
