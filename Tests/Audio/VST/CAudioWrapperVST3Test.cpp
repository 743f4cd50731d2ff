#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Support/AudioParamFixtures.h"
#include "Support/ConsoleCapture.h"
#include "Support/HostStream.h"
#include "Support/RecordingHandler.h"
#include "Support/ObjectTree.h"
#include "Support/WrapperDataSets.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace zel {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::WrapperDataDesc;
using test::WrapperShared;

// The face with its instance state open to the tests.
class OpenVST3 : public CAudioWrapperVST3 {
public:
  using CAudioWrapper::m_channelChange;
  using CAudioWrapper::m_format;
  using CAudioWrapper::m_hostOfflineParam;
  using CAudioWrapper::m_hostTrackNameParam;
  using CAudioWrapper::m_offline;
  using CAudioWrapper::m_sideChainBuffers;

  OpenVST3() = default;

  std::vector<std::string> labels(const CStringArray& list) {
    std::lock_guard<std::recursive_mutex> lock(getConfigMutex());
    std::vector<std::string> out;
    for (const CString* s : list) out.push_back(test::text(*s));
    return out;
  }
};

using test::CRecordingHandler;

// An instance of a side-chained test data set, initialised, released at
// the end.
struct SInstance {
  explicit SInstance(const char* options = R"(is-symmetric-io="true" use-sidechain="true" plugin-tail="0.4")") {
    desc.options = options;
  }
  WrapperDataDesc desc;
  std::unique_ptr<WrapperShared> shared;
  OpenVST3* face = nullptr;

  tresult start() {
    shared = std::make_unique<WrapperShared>(desc);
    face = new OpenVST3();
    return face->initialize(nullptr);
  }
  // Started with stereo busses (side-chain included), 64-bit at 48 kHz,
  // processing.
  void startStereo() {
    ASSERT_EQ(start(), kResultOk);
    SpeakerArrangement ins[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo}, out = SpeakerArr::kStereo;
    ASSERT_EQ(face->setBusArrangements(ins, 2, &out, 1), kResultTrue);
    ProcessSetup setup{kRealtime, kSample64, 512, 48000};
    ASSERT_EQ(face->setupProcessing(setup), kResultOk);
    ASSERT_EQ(face->setProcessing(true), kResultOk);
  }
  ~SInstance() {
    if (!face) return;
    face->terminate();
    face->release();
  }
};

TEST(CAudioWrapperVST3, SideChainBusAndSpeakerLabels) {
  SInstance s;
  ASSERT_EQ(s.start(), kResultOk);
  OpenVST3& f = *s.face;
  ASSERT_EQ(f.getBusCount(kAudio, kInput), 2);
  BusInfo info{};
  ASSERT_EQ(f.getBusInfo(kAudio, kInput, 1, info), kResultTrue);
  EXPECT_EQ(info.busType, kAux);
  EXPECT_EQ(info.flags, 0u);

  struct SCase {
    const char* what;
    std::vector<SpeakerArrangement> ins;
    tresult result;
    SpeakerArrangement sideChain;
    std::vector<std::string> inLabels, scLabels;
  } const cases[] = {
      {"5.1 and a stereo side-chain", {SpeakerArr::k51, SpeakerArr::kStereo}, kResultTrue, SpeakerArr::kStereo,
       {"L", "R", "C", "Lfe", "Ls", "Rs"}, {"L", "R"}},
      {"a 6-channel side-chain becomes stereo", {SpeakerArr::k51, SpeakerArr::k51}, kResultFalse,
       SpeakerArr::kStereo, {"L", "R", "C", "Lfe", "Ls", "Rs"}, {"L", "R"}},
      {"an empty side-chain keeps its bus, arranged empty", {SpeakerArr::k51, 0}, kResultTrue, 0,
       {"L", "R", "C", "Lfe", "Ls", "Rs"}, {}},
      {"a mono side-chain", {SpeakerArr::k51, SpeakerArr::kMono}, kResultTrue, SpeakerArr::kMono,
       {"L", "R", "C", "Lfe", "Ls", "Rs"}, {"M"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SpeakerArrangement> ins = c.ins;
    SpeakerArrangement out = SpeakerArr::k51;
    EXPECT_EQ(f.setBusArrangements(ins.data(), int32(ins.size()), &out, 1), c.result);
    EXPECT_EQ(f.getBusCount(kAudio, kInput), 2);
    SpeakerArrangement arr = 1;
    ASSERT_EQ(f.getBusArrangement(kInput, 1, arr), kResultTrue);
    EXPECT_EQ(arr, c.sideChain);
    EXPECT_EQ(f.labels(f.getInputLabels()), c.inLabels);
    EXPECT_EQ(f.labels(f.getSideChainLabels()), c.scLabels);
  }
}

// What one process call takes from the host: counts and formats, a
// side-chain only while one of its channels is live, and never more
// channels than a bus is arranged for.
TEST(CAudioWrapperVST3, ProcessTakesCountsAndFormats) {
  SInstance s;
  s.startStereo();
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  OpenVST3& f = *s.face;

  std::vector<double> samples(8 * 64, 0.1);
  double* channels[8];
  for (int i = 0; i < 8; ++i) channels[i] = samples.data() + i * 64;
  AudioBusBuffers inBus[2]{}, outBus{};
  inBus[0].numChannels = 8; // more than the stereo bus holds
  inBus[0].channelBuffers64 = channels;
  inBus[1].numChannels = 2;
  inBus[1].channelBuffers64 = channels + 2;
  inBus[1].silenceFlags = 3;
  outBus.numChannels = 2;
  outBus.channelBuffers64 = channels + 4;
  outBus.silenceFlags = 3;
  ProcessData data;
  data.processMode = kOffline;
  data.symbolicSampleSize = kSample64;
  data.numSamples = 64;
  data.numInputs = 2;
  data.numOutputs = 1;
  data.inputs = inBus;
  data.outputs = &outBus;

  // Side-chain all silent: absent.
  ASSERT_EQ(f.process(data), kResultOk);
  EXPECT_EQ(f.getInChannelCount(), 2u);
  EXPECT_EQ(f.getSideChainChannelCount(), 0u);
  EXPECT_EQ(f.getOutChannelCount(), 2u);
  EXPECT_EQ(outBus.silenceFlags, 0u);
  EXPECT_TRUE(f.m_offline);
  EXPECT_TRUE(f.m_format.in64 && f.m_format.out64);
  EXPECT_FALSE(f.m_format.sc64);
  EXPECT_FALSE(f.m_channelChange) << "applied within the call";

  // One live channel: the side-chain counts, in 64-bit, its buffers kept.
  inBus[1].silenceFlags = 2;
  ASSERT_EQ(f.process(data), kResultOk);
  EXPECT_EQ(f.getInChannelCount(), 4u);
  EXPECT_EQ(f.getSideChainChannelCount(), 2u);
  EXPECT_TRUE(f.m_format.in64 && f.m_format.out64 && f.m_format.sc64);
  EXPECT_EQ(f.m_sideChainBuffers, reinterpret_cast<const void* const*>(channels + 2));

  // 32-bit, realtime, the side-chain's array null: absent again.
  float fsamples[8][64] = {};
  float* fchannels[8];
  for (int i = 0; i < 8; ++i) fchannels[i] = fsamples[i];
  inBus[0].channelBuffers32 = fchannels;
  inBus[1].channelBuffers32 = nullptr;
  outBus.channelBuffers32 = fchannels + 4;
  data.symbolicSampleSize = kSample32;
  data.processMode = kRealtime;
  ASSERT_EQ(f.process(data), kResultOk);
  EXPECT_EQ(f.getInChannelCount(), 2u);
  EXPECT_EQ(f.getSideChainChannelCount(), 0u);
  EXPECT_FALSE(f.m_format.in64 || f.m_format.out64 || f.m_format.sc64);
  EXPECT_FALSE(f.m_offline);
  f.setProcessing(false);
}

// A call that only flushes parameters, without busses or without samples,
// writes the offline flag from the host's data all the same, and its
// listeners hear of it by the call's end.
TEST(CAudioWrapperVST3, AFlushCallBringsItsWritesToTheListeners) {
  SInstance s;
  s.startStereo();
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  OpenVST3& f = *s.face;
  test::UpdateRecorder seen(f.getCollector(), f.m_hostOfflineParam);
  double* none[2] = {};
  AudioBusBuffers inBus[2]{}, outBus{};
  inBus[0].numChannels = outBus.numChannels = 2;
  inBus[0].channelBuffers64 = outBus.channelBuffers64 = none;
  for (bool busses : {false, true}) {
    SCOPED_TRACE(busses ? "no samples" : "no busses");
    ProcessData data;
    data.processMode = busses ? kRealtime : kOffline;
    data.symbolicSampleSize = kSample64;
    if (busses) {
      data.numInputs = 1;
      data.numOutputs = 1;
      data.inputs = inBus;
      data.outputs = &outBus;
    }
    seen.seen.clear();
    ASSERT_EQ(f.process(data), kResultOk);
    ASSERT_EQ(seen.seen.size(), 1u);
    EXPECT_EQ(seen.seen[0].values, std::vector<double>{busses ? 0.0 : 1.0});
  }
  f.setProcessing(false);
}

TEST(CAudioWrapperVST3, TrackNameFromTheChannelContext) {
  SInstance s;
  ASSERT_EQ(s.start(), kResultOk);
  class CNameList : public IAttributeList {
  public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
      *obj = nullptr;
      return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString(AttrID, const TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 size) override {
      if (!name || std::strcmp(id, ChannelContext::kChannelNameKey) != 0) return kResultFalse;
      // Fills the whole field, as a careless host might: no terminator.
      for (uint32 i = 0; i < size / sizeof(TChar); ++i) string[i] = name[i % 4];
      return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
    const char16_t* name = nullptr;
  } list;
  OpenVST3& f = *s.face;
  auto trackName = [&] { return test::text(f.m_hostTrackNameParam->getString(0, 0)); };
  const std::string before = trackName();
  EXPECT_EQ(f.setChannelContextInfos(&list), kResultOk);
  EXPECT_EQ(trackName(), before) << "no name: unchanged";
  list.name = u"B\u00e9\u266aX";
  EXPECT_EQ(f.setChannelContextInfos(&list), kResultOk);
  const CString name = f.m_hostTrackNameParam->getString(0, 0);
  ASSERT_EQ(name.getLength(), 128) << "cut to the field, never read past it";
  EXPECT_EQ(name.charAt(0), uint32_t('B'));
  EXPECT_EQ(name.charAt(1), 0xE9u);
  EXPECT_EQ(name.charAt(2), 0x266Au);
  EXPECT_EQ(f.setChannelContextInfos(nullptr), kResultOk);
}

using CStateStream = test::HostStream;

CAudioExtParam* bypassParam(OpenVST3& f) { return f.getExtParamList()->getParams()[0]; }

// Nothing is reported as an edit before the instance has started: neither
// values reported before initialize nor those its start-up sets. After it,
// values changed outside a gesture (undo, A/B, a preset) are no edits
// either: the host is asked once to read the values again. Reports go out
// at the start of the next host call (no run loop here).
TEST(CAudioWrapperVST3, NoEditsBeforeStartUp) {
  SInstance s;
  s.shared = std::make_unique<WrapperShared>(s.desc);
  s.face = new OpenVST3();
  CRecordingHandler handler;
  OpenVST3& f = *s.face;
  ASSERT_EQ(f.setComponentHandler(&handler), kResultTrue);
  f.onParamValueChanged(0, 1.0);
  ASSERT_EQ(f.initialize(nullptr), kResultOk);
  EXPECT_EQ(handler.calls, std::vector<std::string>{});
  f.onParamValueChanged(0, 1.0);
  EXPECT_EQ(handler.calls, std::vector<std::string>{});
  EXPECT_EQ(f.getParamNormalized(0), 1.0) << "the host parameter takes the reported value";
  EXPECT_EQ(handler.calls, std::vector<std::string>{"restart " + std::to_string(kParamValuesChanged)});
  f.setComponentHandler(nullptr);
}

// An editor-side gesture reaches the host as begin, perform, end; a change
// of the programs that switches none (a preset loaded into the current
// one) only to the unit handler.
TEST(CAudioWrapperVST3, ReportsToTheHost) {
  SInstance s;
  ASSERT_EQ(s.start(), kResultOk);
  CRecordingHandler handler;
  OpenVST3& f = *s.face;
  ASSERT_EQ(f.setComponentHandler(&handler), kResultTrue);
  CAudioExtParam* bypass = bypassParam(f);
  const int editor = 0; // the editor's originator
  f.beginParamEdit(bypass->getParam(), 0, 0);
  bypass->getParam()->setValue(0, &editor, nullptr, 1.0);
  f.endParamEdit(bypass->getParam(), 0, 0);
  f.hostProgramChanged(nullptr);
  EXPECT_EQ(f.getParamNormalized(0), 1.0);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 0", "perform 0 1.000000", "end 0", "programs 999 -1"}));
  // Once the gesture has ended, a change of the same parameter is no edit;
  // an end without its begin opens nothing.
  handler.calls.clear();
  f.endParamEdit(bypass->getParam(), 0, 0);
  bypass->getParam()->setValue(0, &editor, nullptr, 0.0);
  EXPECT_EQ(f.getParamNormalized(0), 0.0);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"end 0", "restart " + std::to_string(kParamValuesChanged)}));
  f.setComponentHandler(nullptr);
}

// A program selected by the host through 999, and a state the host
// restores, are not echoed as edits: the host is told once to read the
// values again (and that the program list may have changed), not on the
// stack of the host's call but at the start of its next one.
TEST(CAudioWrapperVST3, HostStartedChangesAreNotEchoed) {
  SInstance s;
  ASSERT_EQ(s.start(), kResultOk);
  CRecordingHandler handler;
  OpenVST3& f = *s.face;
  ASSERT_EQ(f.setComponentHandler(&handler), kResultTrue);
  const std::string restart = "restart " + std::to_string(kParamValuesChanged);

  CStateStream saved;
  ASSERT_EQ(static_cast<IComponent&>(f).getState(&saved), kResultOk);
  ASSERT_EQ(f.setParamNormalized(0, 1.0), kResultOk);
  handler.calls.clear();
  ASSERT_EQ(static_cast<IComponent&>(f).setState(&saved), kResultOk);
  EXPECT_EQ(handler.calls, std::vector<std::string>{});
  EXPECT_EQ(f.getParamNormalized(0), 0.0);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"programs 999 -1", restart}));
  EXPECT_EQ(bypassParam(f)->getNormalizedValue(), 0.0);

  // Another thread holds a parameter guard across the restore: the reports
  // come when it lets go, after the host call. The values show at once all
  // the same, and the late reports are not echoed as edits.
  ASSERT_EQ(f.setParamNormalized(0, 1.0), kResultOk);
  handler.calls.clear();
  f.getCollector()->enterNotifyScope(CAudioParamCollector::kParamLevel);
  saved.position = 0;
  ASSERT_EQ(static_cast<IComponent&>(f).setState(&saved), kResultOk);
  EXPECT_EQ(f.getParamNormalized(0), 0.0);
  f.getCollector()->leaveNotifyScope(CAudioParamCollector::kParamLevel);
  f.getLatencySamples();
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"programs 999 -1", restart}));

  handler.calls.clear();
  ASSERT_EQ(f.setParamNormalized(999, 0.0), kResultOk);
  f.getLatencySamples();
  EXPECT_EQ(handler.calls, std::vector<std::string>{}) << "the wrapper's own switch";
  f.setComponentHandler(nullptr);
}

// A/B loads the other side into the current program while another thread
// (a host's audio thread) holds a parameter guard: the parameters' own
// reports wait for it, yet the host reads the side's values at once and is
// owed the restart with the program list's change.
TEST(CAudioWrapperVST3, ABWhileAGuardIsHeldReachesTheHostAtOnce) {
  SInstance s;
  ASSERT_EQ(s.start(), kResultOk);
  CRecordingHandler handler;
  OpenVST3& f = *s.face;
  ASSERT_EQ(f.setComponentHandler(&handler), kResultTrue);
  CAudioParamRegistry* registry = f.getRegistry();
  registry->updateShadowPreset();
  const int editor = 0;
  bypassParam(f)->getParam()->setValue(0, &editor, nullptr, 1.0);
  EXPECT_EQ(f.getParamNormalized(0), 1.0);
  handler.calls.clear();
  f.getCollector()->enterNotifyScope(CAudioParamCollector::kParamLevel);
  registry->exchangeShadowPreset();
  EXPECT_EQ(f.getParamNormalized(0), 0.0);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"programs 999 -1", "restart " + std::to_string(kParamValuesChanged)}));
  f.getCollector()->leaveNotifyScope(CAudioParamCollector::kParamLevel);
  handler.calls.clear();
  f.getLatencySamples();
  EXPECT_EQ(handler.calls, std::vector<std::string>{}) << "the late reports are no news";
  f.setComponentHandler(nullptr);
}

// A refused state or a refused write answers kResultFalse; the instance is
// left as it was. The controller's own state calls read nothing; parameter
// and program-list queries beyond what there is are refused.
TEST(CAudioWrapperVST3, RefusedStates) {
  SInstance s;
  ASSERT_EQ(s.start(), kResultOk);
  OpenVST3& f = *s.face;
  IComponent& component = f;
  CStateStream saved;
  ASSERT_EQ(component.getState(&saved), kResultOk);
  ASSERT_GT(saved.bytes.size(), 8u);

  CStateStream cut;
  cut.writeLimit = saved.bytes.size() - 1;
  EXPECT_EQ(component.getState(&cut), kResultFalse);

  ASSERT_EQ(f.setParamNormalized(0, 1.0), kResultOk);
  CStateStream before;
  ASSERT_EQ(component.getState(&before), kResultOk);
  // Each refusal's reason reaches the log, its first line the message.
  const struct {
    size_t size;
    const char* reason;
  } truncations[] = {
      {0, "The host's stream ended after 0 of 4 bytes."},
      {4, "The host's stream ended after 0 of 8 bytes."},
      {saved.bytes.size() / 2, "Premature end of file."},
      {saved.bytes.size() - 1, "Premature end of file."},
  };
  for (const auto& [n, reason] : truncations) {
    SCOPED_TRACE(n);
    CStateStream truncated;
    truncated.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + std::ptrdiff_t(n));
    test::ConsoleCapture console;
    EXPECT_EQ(component.setState(&truncated), kResultFalse);
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().front(), reason);
    CStateStream after;
    ASSERT_EQ(component.getState(&after), kResultOk);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(f.getParamNormalized(0), 1.0);
  }
  EXPECT_EQ(component.setState(nullptr), kInvalidArgument);
  CStateStream untouched = saved;
  EXPECT_EQ(f.setComponentState(&untouched), kResultOk);
  EXPECT_EQ(untouched.position, 0u);
  EXPECT_EQ(static_cast<IEditController&>(f).setState(&untouched), kNotImplemented);
  EXPECT_EQ(static_cast<IEditController&>(f).getState(&untouched), kNotImplemented);

  ParameterInfo info{};
  const int32 count = f.getParameterCount();
  EXPECT_EQ(count, int32(f.getExtParamList()->getParams().count) + 1);
  EXPECT_EQ(f.getParameterInfo(count - 1, info), kResultOk);
  EXPECT_EQ(info.id, 999u);
  EXPECT_EQ(f.getParameterInfo(count, info), kResultFalse);
  EXPECT_EQ(f.getParameterInfo(-1, info), kResultFalse);

  ASSERT_EQ(f.getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(f.getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.id, 999);
  EXPECT_EQ(list.programCount, f.getRegistry()->getProgramCount());
  String128 name{};
  EXPECT_EQ(f.getProgramName(999, 0, name), kResultOk);
  EXPECT_EQ(f.getProgramName(5, 0, name), kResultFalse);
}

// A failed first initialisation is shown to the user and answered false;
// the core is never tried again.
TEST(CAudioWrapperVST3, FailedInitializeIsShownOnce) {
  SInstance s;
  s.desc.project = R"(app-name="Test" app-vendor="Maker" app-version="1" plugin-code="Tst1" )"
                   R"(plugin-intchannel-count="8" plugin-group-count="8")";
  test::ConsoleCapture console;
  EXPECT_EQ(s.start(), kResultFalse);
  EXPECT_FALSE(console.lines().empty());
  EXPECT_EQ(s.face->getBusCount(kAudio, kInput), 0);
  const size_t shown = console.lines().size();
  EXPECT_EQ(s.face->initialize(nullptr), kResultFalse);
  EXPECT_EQ(console.lines().size(), shown);
  EXPECT_EQ(s.face->getBusCount(kAudio, kInput), 0);
  // Nothing of the instance is touched while it has no core.
  ProcessData data;
  EXPECT_EQ(s.face->process(data), kResultOk);
  EXPECT_EQ(s.face->getTailSamples(), 0u);
}

} // namespace
} // namespace zel
