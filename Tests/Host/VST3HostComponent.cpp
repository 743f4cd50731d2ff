// One instance's life and its component, unit and processor set-up, as a
// host drives them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HostInstance.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class VST3HostComponent : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(instance.create(), ""); }

  std::u16string busName(MediaType type, BusDirection dir, int32 index) {
    BusInfo info{};
    if (instance.component->getBusInfo(type, dir, index, info) != kResultOk) return u"<none>";
    return fieldText(info.name, 128);
  }
  SpeakerArrangement arrangement(BusDirection dir, int32 index) {
    SpeakerArrangement arr = ~SpeakerArrangement(0);
    EXPECT_EQ(instance.processor->getBusArrangement(dir, index, arr), kResultOk);
    return arr;
  }

  SInstance instance;
};

// The product has no side-chain: one main input, one main output, the
// event input. A host that reads the channel count here and proposes
// nothing runs the plug-in on 8 channels (7.1).
TEST_F(VST3HostComponent, BussesAfterInitialize) {
  IComponent* c = instance.component;
  ASSERT_EQ(c->getBusCount(kAudio, kInput), 1);
  ASSERT_EQ(c->getBusCount(kAudio, kOutput), 1);
  ASSERT_EQ(c->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
  EXPECT_EQ(busName(kAudio, kInput, 0), u"Audio In");
  EXPECT_EQ(busName(kAudio, kOutput, 0), u"Audio Out");
  EXPECT_EQ(busName(kEvent, kInput, 0), u"MIDI In");
  BusInfo info{};
  ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kResultOk);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.channelCount, 8);
  EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
  ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(info.channelCount, 8);
  ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(info.channelCount, 1);
  EXPECT_EQ(arrangement(kInput, 0), SpeakerArr::k71Music);
  EXPECT_EQ(arrangement(kOutput, 0), SpeakerArr::k71Music);
  // Bad indexes are refused, not read.
  EXPECT_NE(c->getBusInfo(kAudio, kInput, 1, info), kResultOk);
  EXPECT_NE(c->getBusInfo(kAudio, kOutput, -1, info), kResultOk);
  EXPECT_NE(c->activateBus(kAudio, kOutput, 1, true), kResultOk);
  EXPECT_EQ(c->activateBus(kAudio, kInput, 0, true), kResultTrue);
}

TEST_F(VST3HostComponent, InitializeTwiceTerminateInitializeAgain) {
  IComponent* c = instance.component;
  EXPECT_EQ(c->initialize(instance.context), kResultFalse);
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);

  EXPECT_EQ(c->terminate(), kResultOk);
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 0);
  EXPECT_EQ(c->initialize(instance.context), kResultOk);
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(busName(kAudio, kOutput, 0), u"Audio Out");
  EXPECT_EQ(arrangement(kOutput, 0), SpeakerArr::k71Music);
  // Still processes after the second life's set-up.
  EXPECT_EQ(startAudio(instance, 48000, kSample32, 1024), "");
  CAudioRun run(2, 2, 256, false);
  run.fillInput();
  EXPECT_EQ(run.process(instance.processor, 0, 256), kResultOk);
  stopAudio(instance);
}

// A host that never proposes an arrangement runs the plug-in as it starts:
// 8 channels, as a 7.1 proposal would; the lows of the mains reach the LFE
// channel (channel 3).
TEST_F(VST3HostComponent, WithoutAProposalEightChannelsRunAsSevenOne) {
  auto render = [](SInstance& s, bool propose) {
    CAudioRun run(8, 8, 4096, false);
    run.fillInput();
    if (propose) {
      EXPECT_EQ(startAudio(s, 48000, kSample32, 512, SpeakerArr::k71Music, SpeakerArr::k71Music), "");
    } else {
      ProcessSetup setup{kRealtime, kSample32, 512, 48000};
      EXPECT_EQ(s.processor->setupProcessing(setup), kResultOk);
      EXPECT_EQ(s.component->setActive(true), kResultOk);
      EXPECT_EQ(s.processor->setProcessing(true), kResultOk);
    }
    run.processSplit(s.processor, {512});
    stopAudio(s);
    return run;
  };
  const CAudioRun unproposed = render(instance, false);
  SInstance proposed;
  ASSERT_EQ(proposed.create(), "");
  const CAudioRun reference = render(proposed, true);
  CAudioRun input(8, 8, 4096, false);
  input.fillInput();
  double lfeChange = 0;
  for (int32_t c = 0; c < 8; ++c) {
    for (int32_t i = 0; i < 4096; ++i) {
      ASSERT_EQ(unproposed.output(c, i), reference.output(c, i)) << c << " " << i;
      if (c == 3) lfeChange = std::max(lfeChange, std::fabs(unproposed.output(c, i) - input.input(c, i)));
    }
  }
  EXPECT_GT(lfeChange, 0.1);
}

// The host's proposals and what the plug-in makes of them: the internal
// limit of 8 channels, symmetric input and output, no side-chain (a second
// input arrangement is passed over). The bus count never changes.
TEST_F(VST3HostComponent, ArrangementTable) {
  constexpr SpeakerArrangement k10 = SpeakerArr::k71Music | SpeakerArr::kStereoTR;
  struct SCase {
    const char* what;
    std::vector<SpeakerArrangement> ins, outs;
    tresult result;
    SpeakerArrangement in, out;
  } const cases[] = {
      {"stereo", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultTrue, SpeakerArr::kStereo, SpeakerArr::kStereo},
      {"5.1", {SpeakerArr::k51}, {SpeakerArr::k51}, kResultTrue, SpeakerArr::k51, SpeakerArr::k51},
      {"7.1 taken as 8 in, 8 out", {0x63F}, {0x63F}, kResultTrue, 0x63F, 0x63F},
      {"stereo in, 5.1 out: both 5.1", {SpeakerArr::kStereo}, {SpeakerArr::k51}, kResultFalse, SpeakerArr::k51,
       SpeakerArr::k51},
      {"10 channels: 7.1", {k10}, {k10}, kResultFalse, 0x63F, 0x63F},
      {"empty input: the limit's default", {0}, {0x63F}, kResultFalse, 0x63F, 0x63F},
      {"mono", {SpeakerArr::kMono}, {SpeakerArr::kMono}, kResultTrue, SpeakerArr::kMono, SpeakerArr::kMono},
      {"a second input passed over", {SpeakerArr::kStereo, SpeakerArr::k51}, {SpeakerArr::kStereo}, kResultTrue,
       SpeakerArr::kStereo, SpeakerArr::kStereo},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
    EXPECT_EQ(instance.processor->setBusArrangements(ins.data(), int32(ins.size()), outs.data(), int32(outs.size())),
              c.result);
    EXPECT_EQ(instance.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(instance.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(arrangement(kInput, 0), c.in);
    EXPECT_EQ(arrangement(kOutput, 0), c.out);
  }
  // No input or no output offered: refused, nothing changed.
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  EXPECT_EQ(instance.processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultFalse);
  SpeakerArrangement mono = SpeakerArr::kMono;
  EXPECT_EQ(instance.processor->setBusArrangements(&mono, 1, nullptr, 0), kResultFalse);
  EXPECT_EQ(arrangement(kInput, 0), SpeakerArr::kStereo);
}

TEST_F(VST3HostComponent, SetUpAtEveryRateAndSampleSize) {
  IAudioProcessor* p = instance.processor;
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(2), kResultFalse);
  EXPECT_EQ(p->canProcessSampleSize(-1), kResultFalse);
  struct SRate {
    double rate;
    uint32 tail;
  } const rates[] = {{44100, 17640}, {48000, 19200}, {96000, 38400}};
  for (const SRate& r : rates) {
    for (const int32 size : {kSample32, kSample64}) {
      SCOPED_TRACE(testing::Message() << r.rate << " Hz, sample size " << size);
      EXPECT_EQ(startAudio(instance, r.rate, size, 1024), "");
      EXPECT_EQ(p->getTailSamples(), r.tail);
      p->getLatencySamples();
      CAudioRun run(2, 2, 512, size == kSample64);
      run.fillInput();
      EXPECT_EQ(run.process(p, 0, 512), kResultOk);
      stopAudio(instance);
    }
  }
  // A rate that is no rate is refused and changes nothing.
  for (const double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    ProcessSetup setup{kRealtime, kSample32, 1024, bad};
    EXPECT_EQ(p->setupProcessing(setup), kResultFalse) << bad;
  }
  EXPECT_EQ(p->getTailSamples(), 38400u);
}

TEST_F(VST3HostComponent, UnitsChannelContextAndView) {
  IUnitInfo* u = instance.units;
  EXPECT_EQ(u->getUnitCount(), 1);
  UnitInfo info{};
  ASSERT_EQ(u->getUnitInfo(0, info), kResultOk);
  EXPECT_EQ(info.id, kRootUnitId);
  EXPECT_EQ(info.parentUnitId, kNoParentUnitId);
  EXPECT_EQ(fieldText(info.name, 128), u"Root");
  EXPECT_EQ(info.programListId, 999);
  EXPECT_EQ(u->getUnitInfo(1, info), kResultFalse);
  EXPECT_EQ(u->getUnitInfo(-1, info), kResultFalse);
  EXPECT_EQ(u->selectUnit(1), kResultFalse);
  EXPECT_EQ(u->getSelectedUnit(), 0);
  EXPECT_EQ(u->selectUnit(0), kResultOk);
  UnitID unit = 7;
  EXPECT_EQ(u->getUnitByBus(kAudio, kInput, 0, 0, unit), kResultFalse);

  FUnknownPtr<ChannelContext::IInfoListener> listener(instance.component);
  ASSERT_TRUE(listener);
  auto list = make<CAttributeList>();
  EXPECT_EQ(listener->setChannelContextInfos(list), kResultOk);
  list->setText(ChannelContext::kChannelNameKey, u"Bass \u00e9 \u266a track");
  EXPECT_EQ(listener->setChannelContextInfos(list), kResultOk);
  EXPECT_EQ(listener->setChannelContextInfos(nullptr), kResultOk);

  IPtr<IPlugView> view(instance.controller->createView(ViewType::kEditor), false);
  EXPECT_TRUE(view);
  EXPECT_EQ(instance.controller->createView("Editor"), nullptr);
}

} // namespace
} // namespace host
