// Terminal processes: instances per channel and for the whole port, module
// reuse, smooth and direct parameter changes, state fades across blocks,
// delivery with and without consumers, the owner operations the modules
// call, and the format's 32-channel limit.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Support/AudioProcessRig.h"
#include "Support/ConsoleCapture.h"

namespace zel_terminal_test {
namespace {

using namespace zel;
using test::StubChannel;
using test::StubLeaf;

// Output c = input c * "gain" + "trim", both read for the module's group.
// Counts what the terminal asks of it; serial tells modules apart.
struct ProbeModule : CAudioModule {
  static inline int32_t created = 0;
  int32_t serial = ++created;
  const CAudioParamStorage* gain = nullptr;
  const CAudioParamStorage* trim = nullptr;
  uint8_t gainChanged = 0, trimChanged = 0;
  double gainValue = 1.0, trimValue = 0.0;
  int32_t inits = 0, updates = 0, blocks = 0;

  void registerParams() override {
    setChangeFlag(0, &gainChanged);
    m_owner->regModuleParam(0, &gain);
    setChangeFlag(1, &trimChanged);
    m_owner->regModuleParam(1, &trim);
  }
  void init() override { ++inits; }
  void updateParams() override {
    ++updates;
    if (m_firstUpdate || gainChanged) readParam(gain, m_group, m_element, &gainValue);
    if (m_firstUpdate || trimChanged) readParam(trim, m_group, m_element, &trimValue);
  }
  void process() override {
    ++blocks;
    for (int32_t c = 0; c < m_outputCount; ++c) {
      double* b = newBlockBuffer();
      const double* in = inputEntry(c < m_inputCount ? c : 0)->buffer;
      for (uint32_t i = 0; i < m_blockLength; ++i) b[i] = in[i] * gainValue + trimValue;
      m_outputs[c].buffer = b;
    }
  }
};

// Three outputs per input channel, tagged 0, 1 and 2.
struct WideModule : ProbeModule {
  void init() override {
    ProbeModule::init();
    m_outputCount = 3;
    for (int32_t c = 0; c < 3; ++c) {
      m_outputs[c] = {};
      m_outputs[c].channel = uint32_t(m_channel);
      m_outputs[c].tag = uint32_t(c);
    }
  }
};

class ProbeTerminalDef : public CAudioProcessDefBase {
public:
  CAudioProcessBase* newProcess() override {
    if (getAttrBool("wide")) return new zel::CAudioProcessTerminal<WideModule>();
    return new zel::CAudioProcessTerminal<ProbeModule>();
  }

protected:
  ~ProbeTerminalDef() override = default;
};

const CCreatorRecord kTags[] = {
    {"test:terminal", &createObject<ProbeTerminalDef>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

// "plugin.t" made from a "test:terminal" definition with the parameters
// "gain" (allocation 0, smooth) and "trim" (allocation 1), both following
// every group.
class CAudioProcessTerminal : public ::testing::Test {
protected:
  void SetUp() override { test::registerOnce(kTags); }
  void TearDown() override {
    rig.finish();
    EXPECT_TRUE(rig.pool.allIdle());
  }

  void build(const std::string& attributes = R"(xfade-length="0.015")", bool withSink = true) {
    const std::string param = R"(element-size="1" is-persistent="true" converter="audio.paramcvt.real"
        min-values="-100" max-values="100" )";
    ASSERT_EQ(rig.build("<test:terminal name=\"d\" " + attributes + ">" + "<audio:param name=\"gain\" " + param +
                            "def-values=\"1\"/>" + "<audio:param name=\"trim\" " + param + "def-values=\"0\"/>" +
                            R"(<audio:param-alloc name="a0" param-name="gain" index="0" is-smooth-update="true"
                                   use-all-groups="true"/>
                               <audio:param-alloc name="a1" param-name="trim" index="1" use-all-groups="true"/>
                               </test:terminal>)",
                        withSink),
              "");
    terminal = rig.terminal;
  }
  void set(const char* param, int32_t group, double value) { rig.set(param, group, value); }
  std::vector<std::vector<double>> block() { return rig.block(); }
  std::vector<double> run(int32_t blocks) { return rig.run(blocks); }
  ProbeModule* module(int32_t instance) const {
    return static_cast<ProbeModule*>(terminal->getInstances()[instance]->module);
  }
  ProbeModule* previous(int32_t instance) const {
    return static_cast<ProbeModule*>(terminal->getInstances()[instance]->previous);
  }
  // The old state's weight j samples into a fade of L.
  static double weight(int32_t j, int32_t L) { return 0.5 + 0.5 * std::cos(std::numbers::pi * j / L); }

  test::ProcessRig rig;
  StubLeaf& source = rig.source;
  test::StockedPool& pool = rig.pool;
  CAudioProcessTerminalBase* terminal = nullptr;
};

TEST_F(CAudioProcessTerminal, PerChannelInstancesFollowTheChannelsAndKeepTheirStates) {
  build();
  set("gain", 5, 2.0);
  set("gain", 9, 3.0);
  // Channels 0 and 1 carry the same tag: two instances of the same group.
  source.setFormat(48000.0, {{0, 5}, {1, 5}, {3, 9}});
  auto out = block();
  ASSERT_EQ(terminal->getInstances().count, 3);
  EXPECT_EQ(module(0)->m_group, 5);
  EXPECT_EQ(module(1)->m_group, 5);
  EXPECT_EQ(module(2)->m_group, 9);
  EXPECT_EQ(module(2)->m_channel, 3);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0][0], 2.0);
  EXPECT_EQ(out[1][0], 2.0);
  EXPECT_EQ(out[2][0], 3.0);
  EXPECT_EQ(terminal->getActiveModuleCount(), 3);
  EXPECT_EQ(module(0)->inits, 1);

  // Channel 1 goes: its module waits as a spare, the others run on.
  const int32_t kept0 = module(0)->serial, kept2 = module(2)->serial, gone = module(1)->serial;
  source.setFormat(48000.0, {{0, 5}, {3, 9}});
  block();
  ASSERT_EQ(terminal->getInstances().count, 2);
  EXPECT_EQ(module(0)->serial, kept0);
  EXPECT_EQ(module(1)->serial, kept2);
  EXPECT_EQ(module(0)->blocks, 2);
  EXPECT_EQ(module(0)->inits, 1);
  ASSERT_EQ(terminal->getSpareModules().count, 1);
  EXPECT_EQ(static_cast<ProbeModule*>(terminal->getSpareModules()[0])->serial, gone);

  // A new channel takes the spare, with the channel's tag as its group.
  set("gain", 7, 4.0);
  source.setFormat(48000.0, {{0, 5}, {2, 7}, {3, 9}});
  out = block();
  ASSERT_EQ(terminal->getInstances().count, 3);
  EXPECT_EQ(module(2)->serial, gone);
  EXPECT_EQ(module(2)->m_group, 7);
  EXPECT_EQ(module(2)->m_channel, 2);
  EXPECT_EQ(module(2)->inits, 2);
  EXPECT_EQ(terminal->getSpareModules().count, 0);
  ASSERT_EQ(out.size(), 3u);
  // The sink sees channels in channel order; the entry list keeps instance order.
  EXPECT_EQ(out[1][0], 4.0);
  EXPECT_EQ(out[2][0], 3.0);
}

TEST_F(CAudioProcessTerminal, AWholeTerminalSeesEveryChannelInOneModule) {
  build(R"(is-terminal-whole="true")");
  source.setFormat(44100.0, {{0, 4}, {1, 6}, {2, 8}});
  const auto out = block();
  ASSERT_EQ(terminal->getInstances().count, 1);
  EXPECT_EQ(module(0)->m_channel, -1);
  EXPECT_EQ(module(0)->m_group, 0);
  EXPECT_EQ(module(0)->m_inputCount, 3);
  ASSERT_EQ(module(0)->m_outputCount, 3);
  EXPECT_EQ(module(0)->m_outputs[2].tag, 8u);
  EXPECT_EQ(out.size(), 3u);
  // Without "xfade-length" the shortest fade: 0.0001 s.
  EXPECT_EQ(terminal->getCrossFadeSeconds(), 0.0001);
  EXPECT_EQ(terminal->getFadeLength(), 4); // 4.41 rounded
}

TEST_F(CAudioProcessTerminal, TheFadeLengthIsTheRateTimesTheCrossFadeRoundedHalfAway) {
  build();
  struct Case {
    double rate;
    int32_t length;
  } const cases[] = {{48000.0, 720}, {44100.0, 662}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    source.setFormat(c.rate, {{0}});
    block();
    EXPECT_EQ(terminal->getFadeLength(), c.length);
  }
}

TEST_F(CAudioProcessTerminal, AStateFadeFollowsTheRaisedCosinePerSampleAcrossBlocks) {
  build();
  source.setFormat(48000.0, {{0}, {1}});
  block();
  set("gain", 0, 0.0);
  const CAudioModule* before = module(0);
  // 720 samples of fade and a few of the new state, 32 at a time; both
  // channels run their own oscillator.
  std::vector<std::vector<double>> seen(2);
  for (int32_t b = 0; b < 24; ++b) {
    const auto out = block();
    for (int32_t c = 0; c < 2; ++c) seen[c].insert(seen[c].end(), out[c].begin(), out[c].end());
    if (b == 0) {
      EXPECT_EQ(previous(0), before);
      EXPECT_EQ(terminal->getActiveModuleCount(), 4);
    }
  }
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t j = 0; j < 768; ++j) {
      const double expected = j < 720 ? weight(j, 720) : 0.0;
      ASSERT_NEAR(seen[c][j], expected, 1e-12) << "channel " << c << " sample " << j;
    }
  // The timed flag ends the fade: the old modules wait as spares.
  block();
  EXPECT_EQ(terminal->getFadingInstances().count, 0);
  EXPECT_EQ(terminal->getActiveModuleCount(), 2);
  EXPECT_EQ(terminal->getSpareModules().count, 2);
  EXPECT_EQ(previous(0), nullptr);
}

TEST_F(CAudioProcessTerminal, ASmoothChangeDuringAFadeStartsTheNextFromTheModuleThatWasCurrent) {
  build(R"(xfade-length="0.01")"); // 480 samples at 48 kHz
  source.setFormat(48000.0, {{0}});
  block();
  const int32_t first = module(0)->serial;
  set("gain", 0, 0.0);
  block();
  const int32_t second = module(0)->serial;
  set("gain", 0, 4.0);
  std::vector<double> out = run(3);
  // The running fade goes on undisturbed; the change waits for its end.
  EXPECT_TRUE(terminal->getInstances()[0]->updatePending);
  EXPECT_EQ(module(0)->serial, second);
  EXPECT_NEAR(out[0], weight(32, 480), 1e-12);
  // Run past the first fade's flag: the second fade fades out what was
  // current (0), not the oldest state (1).
  int32_t guard = 0;
  while (previous(0) && previous(0)->serial == first && guard++ < 40) block();
  ASSERT_NE(previous(0), nullptr);
  EXPECT_EQ(previous(0)->serial, second);
  EXPECT_EQ(module(0)->gainValue, 4.0);
  out = run(1); // the second block of the second fade
  EXPECT_NEAR(out[0], 4.0 * (1.0 - weight(32, 480)), 1e-12);
  out = run(20);
  EXPECT_EQ(out.back(), 4.0);
}

TEST_F(CAudioProcessTerminal, ADirectChangeReachesTheCurrentModuleOfAFadingInstance) {
  build();
  source.setFormat(48000.0, {{0}});
  block();
  set("gain", 0, 0.0); // smooth: a fade from 1 to 0
  block();
  const int32_t updates = module(0)->updates;
  set("trim", 0, 0.5); // not smooth: read at once by the new state
  const std::vector<double> out = run(1);
  EXPECT_EQ(module(0)->updates, updates + 1);
  EXPECT_EQ(module(0)->trimValue, 0.5);
  EXPECT_EQ(previous(0)->trimValue, 0.0);
  EXPECT_FALSE(terminal->getInstances()[0]->updatePending);
  const double w = weight(32, 720);
  EXPECT_NEAR(out[0], w * 1.0 + (1.0 - w) * 0.5, 1e-12);
}

TEST_F(CAudioProcessTerminal, WithoutAConsumerTheModulesStillRunAndGiveTheirBuffersBack) {
  build(R"(xfade-length="0.015")", false);
  source.setFormat(48000.0, {{0}, {1}});
  block();
  set("gain", 0, 0.5);
  for (int32_t i = 0; i < 3; ++i) {
    block();
    EXPECT_EQ(pool.idle(512), 128);
  }
  EXPECT_EQ(module(0)->blocks, 3);
  EXPECT_EQ(previous(0)->blocks, 4);
}

TEST_F(CAudioProcessTerminal, FindPortChannelsMatchesChannelAndTagAndOneInputFallsBackToTheTag) {
  build();
  StubLeaf& side = rig.side;
  rig.connectSide();
  source.setFormat(48000.0, {{0, 7}, {2, 8}});
  side.setFormat(48000.0, {{0, 7}, {1, 8}, {3, 8}, {5, 9}});
  block();
  CAudioProcessPort* port1 = terminal->findPort(1);
  ASSERT_NE(port1, nullptr);
  CAudioChannelEntry** const ch0 = module(0)->m_inputs[0]; // channel 0, tag 7
  CAudioChannelEntry** const ch2 = module(1)->m_inputs[0]; // channel 2, tag 8
  struct Case {
    const char* what;
    std::vector<CAudioChannelEntry**> inputs;
    int32_t port;
    std::vector<int32_t> slots; // of port 1, -1 for null
  } const cases[] = {
      {"channel and tag", {ch0}, 1, {0}},
      {"the last channel of the tag", {ch2}, 1, {2}},
      {"no fallback for several inputs", {ch0, ch2}, 1, {0, -1}},
      {"no such port", {ch0, ch2}, 4, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAudioChannelEntry** out[2] = {ch0, ch0};
    terminal->findPortChannels(out, c.inputs.data(), int32_t(c.inputs.size()), c.port);
    for (size_t i = 0; i < c.slots.size(); ++i)
      EXPECT_EQ(out[i], c.slots[i] < 0 ? nullptr : &port1->slots[c.slots[i]]) << i;
  }
  CAudioChannelEntry** untouched[1] = {ch0};
  terminal->findPortChannels(untouched, nullptr, 0, 1);
  EXPECT_EQ(untouched[0], ch0);
}

TEST_F(CAudioProcessTerminal, AnUnknownAllocationIndexLeavesTheStorageAndSaysSo) {
  build();
  test::ConsoleCapture console;
  const CAudioParamStorage* storage = nullptr;
  terminal->regModuleParam(7, &storage);
  EXPECT_EQ(storage, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"regModuleParam error 7 // plugin.t"});
  terminal->regModuleParam(1, &storage);
  EXPECT_EQ(storage, &rig.tree.collector()->getParam(CString("plugin.t.trim"))->getAudioValues());
}

TEST_F(CAudioProcessTerminal, OutputsBeyondThirtyTwoChannelsAreDroppedNotWrittenPast) {
  build(R"(wide="true")");
  source.setFormat(48000.0, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}});
  for (int32_t i = 0; i < 3; ++i) block();
  EXPECT_EQ(terminal->getOutputEntryCount(), 32u);
  EXPECT_EQ(terminal->getOutputLink(0)->channelCount, 32u);
  EXPECT_EQ(pool.idle(512), 128);
}

TEST_F(CAudioProcessTerminal, AResetEndsTheRunningFadesAtOnce) {
  build();
  source.setFormat(48000.0, {{0}});
  block();
  set("gain", 0, 0.0);
  block();
  ASSERT_EQ(terminal->getFadingInstances().count, 1);
  terminal->reset();
  EXPECT_EQ(terminal->getFadingInstances().count, 0);
  EXPECT_EQ(terminal->getActiveModuleCount(), 1);
  EXPECT_EQ(run(1)[0], 0.0);
}

} // namespace
} // namespace zel_terminal_test
