#include "Audio/VST/CAudioWrapperVST3.h"

#include <cmath>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioHostParamEvent.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CAudioWrapperVST3Timer.h"
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Audio/VST/VST3BusPlan.h"
#include "Audio/VST/VST3FactoryEntry.h"
#include "Audio/VST/VST3ParamQueues.h"
#include "Core/CConsole.h"
#include "Core/CSystem.h"
#include "Platform/CUnfairLock.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32_t kMaxChannels = 64;

// Stands in for a bus whose channel array the host left null: every
// channel reads as silence and is skipped on output.
void* const kNoChannels[kMaxChannels] = {};

// The channels of a bus that the plug-in may touch: what the host says,
// no more than the bus's arrangement holds.
int32_t usableChannels(const AudioBusBuffers& bus, BusList& list, int32_t index) {
  if (index >= int32_t(list.size()) || bus.numChannels <= 0) return 0;
  const int32_t arranged = countSpeakers(static_cast<AudioBus*>(list.at(size_t(index)).get())->getArrangement());
  return bus.numChannels < arranged ? bus.numChannels : arranged;
}

// One short name per speaker of the arrangement, from bit 0 up.
void setSpeakerLabels(CStringArray& labels, SpeakerArrangement arr) {
  labels.clear();
  for (int32_t bit = 0; bit < 64; ++bit)
    if (arr & (SpeakerArrangement(1) << bit)) labels.add(speakerShortName(bit));
}

void* const* channelPointers(const AudioBusBuffers& bus, bool sample64) {
  void* const* channels = sample64 ? reinterpret_cast<void* const*>(bus.channelBuffers64)
                                   : reinterpret_cast<void* const*>(bus.channelBuffers32);
  return channels ? channels : kNoChannels;
}

// Host calls open on this thread (CHostCall).
thread_local int32_t t_hostCalls = 0;

// The host's audio thread inside a process call: its console lines wait
// for a writer on another thread.
struct CRealTimeMark {
  const bool previous = consoleSetRealTimeThread(true);
  ~CRealTimeMark() { consoleSetRealTimeThread(previous); }
};

// Prints and deletes an error that becomes a host result.
tresult resultOf(CError* error) {
  if (!error) return kResultOk;
  printError(error);
  delete error;
  return kResultFalse;
}

} // namespace

CAudioWrapperVST3::CAudioWrapperVST3()
    : m_timer(owned(new CAudioWrapperVST3Timer([this] { sendOwedCalls(); }))) {}

CAudioWrapperVST3::~CAudioWrapperVST3() { m_timer->detach(); }

CAudioWrapperVST3::CHostCall::CHostCall(CAudioWrapperVST3* face, bool fromEditor)
    : m_face(face), m_outermost(t_hostCalls++ == 0) {
  if (!m_outermost) return;
  // What the audio thread logged goes out from here rather than wait for
  // the next line.
  consoleWriteWaiting();
  if (fromEditor) return;
  // The run loop's timer sends what is owed; without one (no run loop, or
  // the host refused the timer) it goes out here, before the call's own
  // work.
  if (face->m_timer->canSchedule()) face->deliverHeldNotifications();
  else face->sendOwedCalls();
}

CAudioWrapperVST3::CHostCall::~CHostCall() {
  --t_hostCalls;
  if (m_outermost && !m_face->m_owedCalls.isEmpty()) {
    m_face->m_timer->schedule();
    m_face->followTimer();
  }
}

void CAudioWrapperVST3::sendOwedCalls() {
  deliverHeldNotifications();
  // The values changed so far stay held until this send has announced
  // them; the next block may report them then. One first changed while it
  // goes out (on another thread) waits for the next send.
  uint64_t announced = m_heldOutputs.load(std::memory_order_acquire);
  m_owedCalls.send(getComponentHandler());
  // With nothing left to send, no report is to come for what is still held
  // (a report that went out with this send, a change nobody reported).
  if (m_owedCalls.isEmpty()) announced = m_heldOutputs.exchange(0, std::memory_order_acq_rel);
  else m_heldOutputs.fetch_and(~announced, std::memory_order_acq_rel);
  m_owedOutputs.fetch_or(announced, std::memory_order_release);
}

void CAudioWrapperVST3::followTimer() {
  m_holdOutputs.store(m_timer->canSchedule(), std::memory_order_release);
}

void CAudioWrapperVST3::sendOwedCallsAfterTick() {
  if (t_hostCalls == 0) sendOwedCalls();
}

void CAudioWrapperVST3::followRunLoop() {
  // Outside initialize..terminate nothing is owed and no loop is kept.
  m_timer->setRunLoop(m_programParam ? hostRunLoop().get() : nullptr);
  // A timer pending on the old loop was cancelled.
  if (!m_owedCalls.isEmpty()) m_timer->schedule();
  followTimer();
}

bool CAudioWrapperVST3::takeChangedValue(CAudioWrapperVST3Parameter* param, uint32_t hostIndex, double normalized) {
  if (!param->wouldChange(normalized)) return false;
  // Held before the value is taken: a block running meanwhile must not
  // hand the host the new value ahead of the report that announces it.
  if (hostIndex < 64) m_heldOutputs.fetch_or(uint64_t(1) << hostIndex, std::memory_order_acq_rel);
  return param->takeValue(normalized);
}

void CAudioWrapperVST3::writeOwedOutputs(IParameterChanges* outputs) {
  // Without the host's queues the values wait for a call that has them.
  if (!outputs) return;
  // Without a run loop the reports wait for the host's next main-thread
  // call, maybe long after this block: no order to keep then.
  const bool hold = m_holdOutputs.load(std::memory_order_acquire);
  if (m_owedOutputs.load(std::memory_order_relaxed) == 0 &&
      (hold || m_heldOutputs.load(std::memory_order_relaxed) == 0))
    return;
  uint64_t owed = m_owedOutputs.exchange(0, std::memory_order_acq_rel);
  // A value changed again since its last report waits for its next one.
  if (hold) owed &= ~m_heldOutputs.load(std::memory_order_acquire);
  else owed |= m_heldOutputs.exchange(0, std::memory_order_acq_rel);
  while (owed) {
    const uint32_t id = uint32_t(__builtin_ctzll(owed));
    owed &= owed - 1;
    CAudioWrapperVST3Parameter* param = hostParam(int64_t(id));
    if (!param) continue;
    int32 index = 0;
    if (IParamValueQueue* queue = outputs->addParameterData(id, index))
      queue->addPoint(0, param->normalizedValue(), index);
  }
}

FUnknown* CAudioWrapperVST3::createInstance(void*) {
  auto* instance = new CAudioWrapperVST3();
  return static_cast<IAudioProcessor*>(instance);
}

tresult PLUGIN_API CAudioWrapperVST3::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IUnitInfo::iid)) {
    addRef();
    *obj = static_cast<IUnitInfo*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, ChannelContext::IInfoListener::iid)) {
    addRef();
    *obj = static_cast<ChannelContext::IInfoListener*>(this);
    return kResultOk;
  }
  return SingleComponentEffect::queryInterface(iid, obj);
}

tresult PLUGIN_API CAudioWrapperVST3::initialize(FUnknown* context) {
  const tresult result = SingleComponentEffect::initialize(context);
  if (result != kResultOk) return result;
  if (!m_initialised) {
    // The core is built once: a failed build is not tried again.
    CError* error = m_initFailed ? nullptr : init();
    if (error) {
      m_initFailed = true;
      showAppErrorMessage(&error);
    }
    if (m_initFailed) {
      SingleComponentEffect::terminate();
      return kResultFalse;
    }
    completeStartup();
    m_programListId = kProgramListId;
    m_rootUnit.id = kRootUnitId;
    m_rootUnit.parentUnitId = kNoParentUnitId;
    const char16_t root[] = u"Root";
    for (size_t i = 0; i < sizeof(root) / sizeof(root[0]); ++i) m_rootUnit.name[i] = TChar(root[i]);
    m_rootUnit.programListId = m_programListId;
    // What the host shows as defaults is what a fresh instance holds: the
    // values after the start-up program.
    const CArray<CAudioExtParam*>& started = getExtParamList()->getParams();
    for (int32_t i = 0; i < started.count; ++i) m_hostDefaults.add(started[i]->getNormalizedValue());
    m_initialised = true;
  }
  addBusses();
  // The host's parameters: the host-exposed ones in list order, their host
  // index as id, then the program parameter.
  const CArray<CAudioExtParam*>& params = getExtParamList()->getParams();
  for (int32_t i = 0; i < params.count; ++i) {
    params[i]->setHostIndex(i);
    auto* param = new CAudioWrapperVST3Parameter(
        params[i], i < m_hostDefaults.count ? std::optional<double>(m_hostDefaults[i]) : std::nullopt);
    parameters.addParameter(param);
    m_hostParams.add(param);
  }
  m_programParam = new CAudioWrapperVST3ProgramParameter(getRegistry(), static_cast<CAudioWrapper*>(this));
  parameters.addParameter(m_programParam);
  followRunLoop();
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::terminate() {
  m_timer->setRunLoop(nullptr);
  m_owedCalls.clear();
  m_owedOutputs.store(0, std::memory_order_relaxed);
  m_heldOutputs.store(0, std::memory_order_relaxed);
  followTimer();
  m_programParam = nullptr;
  m_hostParams.count = 0;
  return SingleComponentEffect::terminate();
}

tresult PLUGIN_API CAudioWrapperVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  CHostCall call(this);
  // The SDK's container throws for an index beyond it.
  if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kResultFalse;
  return SingleComponentEffect::getParameterInfo(paramIndex, info);
}

ParamValue PLUGIN_API CAudioWrapperVST3::getParamNormalized(ParamID tag) {
  CHostCall call(this);
  // The audio thread writes these values: read them atomically.
  if (CAudioWrapperVST3Parameter* param = hostParam(int64_t(tag))) return param->normalizedValue();
  return SingleComponentEffect::getParamNormalized(tag);
}

tresult PLUGIN_API CAudioWrapperVST3::setParamNormalized(ParamID tag, ParamValue value) {
  CHostCall call(this);
  if (tag != CAudioWrapperVST3ProgramParameter::kId) return SingleComponentEffect::setParamNormalized(tag, value);
  // A value that names no program is refused; the program stays.
  if (!std::isfinite(value)) return kResultFalse;
  tresult result = kResultFalse;
  withQuietValueReports([&] { result = SingleComponentEffect::setParamNormalized(tag, value); });
  return result;
}

tresult PLUGIN_API CAudioWrapperVST3::setComponentState(IBStream*) { return kResultOk; }

tresult PLUGIN_API CAudioWrapperVST3::setComponentHandler(IComponentHandler* handler) {
  const tresult result = SingleComponentEffect::setComponentHandler(handler);
  followRunLoop();
  return result;
}

tresult CAudioWrapperVST3::componentSetState(IBStream* state) {
  if (!state) return kInvalidArgument;
  if (!m_initialised) return kResultFalse;
  CHostCall call(this);
  tresult result = kResultFalse;
  withQuietValueReports([&] {
    CInputStreamVST in(state);
    result = resultOf(loadState(in));
  });
  return result;
}

tresult CAudioWrapperVST3::componentGetState(IBStream* state) {
  if (!state) return kInvalidArgument;
  if (!m_initialised) return kResultFalse;
  CHostCall call(this);
  COutputStreamVST out(state);
  return resultOf(saveState(out));
}

template <class F>
void CAudioWrapperVST3::withQuietValueReports(F&& change) {
  m_quietReported.store(false, std::memory_order_relaxed);
  m_quietReports.store(true, std::memory_order_release);
  change();
  // Reports the change held back still count as its own.
  deliverHeldNotifications();
  // Another thread that held a parameter guard meanwhile delivers the
  // change's reports when it lets go, maybe later: the values are taken
  // from the host-exposed parameters themselves, at once.
  if (takeHostValues()) m_quietReported.store(true, std::memory_order_relaxed);
  m_quietReports.store(false, std::memory_order_release);
  if (m_quietReported.exchange(false, std::memory_order_acq_rel)) m_owedCalls.addRestart(kParamValuesChanged);
}

void CAudioWrapperVST3::addBusses() {
  // Many hosts take the channel count from the bus info and never propose
  // another: the main busses start at the internal channel count's layout.
  const SpeakerArrangement main = defaultArrangement(int32_t(getIntChannelCount()));
  addAudioInput(STR16("Audio In"), main, kMain, BusInfo::kDefaultActive);
  addAudioOutput(STR16("Audio Out"), main, kMain, BusInfo::kDefaultActive);
  const SpeakerArrangement sideChain = usesSideChain() ? SpeakerArr::kStereo : 0;
  if (sideChain) addAudioInput(STR16("Sidechain"), sideChain, kAux, 0);
  addEventInput(STR16("MIDI In"), 1, kMain, BusInfo::kDefaultActive);
  applySpeakerArrangements(main, sideChain);
}

IPlugView* PLUGIN_API CAudioWrapperVST3::createView(FIDString name) {
  if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !m_initialised) return nullptr;
  CHostCall call(this);
  updateEditorSize();
  return static_cast<EditorView*>(new CAudioWrapperVST3Editor(this));
}

bool CAudioWrapperVST3::requestHostResize() {
  CUnfairLockGuard guard(m_editorLock);
  if (!m_openEditor) return false;
  m_openEditor->queueHostResize();
  return true;
}

void CAudioWrapperVST3::editorOpened(CAudioWrapperVST3Editor* editor) {
  {
    CUnfairLockGuard guard(m_editorLock);
    m_openEditor = editor;
  }
  followRunLoop();
}

void CAudioWrapperVST3::editorClosed(CAudioWrapperVST3Editor* editor) {
  {
    CUnfairLockGuard guard(m_editorLock);
    if (m_openEditor != editor) return;
    m_openEditor = nullptr;
  }
  followRunLoop();
}

IPtr<Linux::IRunLoop> CAudioWrapperVST3::hostRunLoop() {
  IPtr<IPlugFrame> frame;
  {
    CUnfairLockGuard guard(m_editorLock);
    if (m_openEditor) frame = m_openEditor->frame();
  }
  if (FUnknownPtr<Linux::IRunLoop> frameLoop{frame}) return frameLoop;
  if (FUnknownPtr<Linux::IRunLoop> handlerLoop{componentHandler}) return handlerLoop;
  if (FUnknownPtr<Linux::IRunLoop> own{hostContext}) return own;
  IPtr<FUnknown> factoryContext = pluginFactoryHostContext();
  return FUnknownPtr<Linux::IRunLoop>(factoryContext);
}

tresult PLUGIN_API CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                        SpeakerArrangement* outputs, int32 numOuts) {
  if (!m_initialised || audioInputs.empty() || audioOutputs.empty()) return kResultFalse;
  CHostCall call(this);
  SVST3BusPlan plan;
  if (!planBusArrangements(inputs, numIns, outputs, numOuts, int32_t(getIntChannelCount()), usesSideChain(),
                           isSymmetricIO(), plan))
    return kResultFalse;
  // The busses stay: only their arrangements change, their activation kept.
  static_cast<AudioBus*>(audioInputs.at(0).get())->setArrangement(plan.input);
  static_cast<AudioBus*>(audioOutputs.at(0).get())->setArrangement(plan.output);
  if (audioInputs.size() > 1) static_cast<AudioBus*>(audioInputs.at(1).get())->setArrangement(plan.sidechain);
  applySpeakerArrangements(plan.input, plan.sidechain);
  return plan.accepted ? kResultTrue : kResultFalse;
}

void CAudioWrapperVST3::applySpeakerArrangements(SpeakerArrangement input, SpeakerArrangement sideChain) {
  std::lock_guard<std::recursive_mutex> lock(getConfigMutex());
  setSpeakerLabels(getInputLabels(), input);
  setSpeakerLabels(getSideChainLabels(), sideChain);
  setHostLayoutKnown(true);
  updateChannelConfig(true, nullptr, nullptr);
  if (!audioOutputs.empty())
    setLayoutChannelCounts(countSpeakers(input),
                           countSpeakers(static_cast<AudioBus*>(audioOutputs.at(0).get())->getArrangement()));
}

tresult PLUGIN_API CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

void CAudioWrapperVST3::deliverHeldNotifications() {
  if (CAudioParamCollector* collector = getCollector()) collector->deliverPendingNotifications();
}

uint32 PLUGIN_API CAudioWrapperVST3::getLatencySamples() {
  if (!m_initialised) return 0;
  CHostCall call(this);
  acknowledgeLatency();
  return getAudioEnv()->getLatency();
}

tresult PLUGIN_API CAudioWrapperVST3::setupProcessing(ProcessSetup& setup) {
  if (!std::isfinite(setup.sampleRate) || !(setup.sampleRate > 0)) return kResultFalse;
  if (!m_initialised) {
    processSetup = setup;
    return kResultOk;
  }
  CHostCall call(this);
  stopProcessing();
  setSampleRate(setup.sampleRate);
  setOfflineMode(setup.processMode == kOffline);
  processSetup = setup;
  startProcessing();
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::setProcessing(TBool state) {
  if (!m_initialised) return kResultOk;
  // Hosts may call this on their processing thread: no console writes there.
  const CRealTimeMark realTime;
  CHostCall call(this);
  if (state) startProcessing();
  else stopProcessing();
  return kResultOk;
}

uint32 PLUGIN_API CAudioWrapperVST3::getTailSamples() {
  if (!m_initialised) return kNoTail;
  return tailSamples(getTailSeconds(), getSampleRate());
}

void CAudioWrapperVST3::takeHostChannels(ProcessData& data, bool sample64) {
  SampleFormat format;
  format.in64 = sample64;
  format.out64 = sample64;
  const AudioBusBuffers& main = data.inputs[0];
  const int32_t mainCount = usableChannels(main, audioInputs, 0);
  int32_t sideChainCount = 0;
  if (data.numInputs >= 2) {
    const AudioBusBuffers& sideChain = data.inputs[1];
    const int32_t count = usableChannels(sideChain, audioInputs, 1);
    void* const* buffers = sample64 ? reinterpret_cast<void* const*>(sideChain.channelBuffers64)
                                    : reinterpret_cast<void* const*>(sideChain.channelBuffers32);
    if (count > 0) {
      const uint64_t live = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
      if ((sideChain.silenceFlags & live) != live && buffers) {
        setSideChainBuffers(const_cast<const void* const*>(buffers));
        format.sc64 = sample64;
        sideChainCount = count;
      }
    }
  }
  const int32_t outCount = usableChannels(data.outputs[0], audioOutputs, 0);
  setChannelCounts(mainCount, outCount, sideChainCount);
  setSampleFormat(format);
}

tresult PLUGIN_API CAudioWrapperVST3::process(ProcessData& data) {
  if (!m_initialised) return kResultOk;
  const CRealTimeMark realTime;
  // Nothing done here calls the host back: what the block changes reaches
  // it from the next main-thread call.
  CAudioParamCollector::CNotifyHold hold;
  trySetOfflineMode(data.processMode == kOffline);
  if (data.processContext) trySetHostTempo(data.processContext->tempo);
  CArray<CAudioHostParamEvent>& events = getPendingEvents();
  appendQueueEvents(data.inputParameterChanges, getExtParamList()->getParams().count, events);

  // A call without busses only flushes parameters: their last values wait
  // for the next block.
  if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) {
    keepLastValues(events);
    // The host values written above reach their listeners all the same.
    getCollector()->deliverDeferredUpdates();
    writeOwedOutputs(data.outputParameterChanges);
    return kResultOk;
  }
  const bool sample64 = data.symbolicSampleSize == kSample64;
  takeHostChannels(data, sample64);
  data.outputs[0].silenceFlags = 0;

  bool changed;
  {
    CUnfairLockGuard guard(getAudioEnv()->getLock());
    changed = m_channelChange;
  }
  if (changed) {
    applyChannelCounts();
    // A busy routing parameter leaves it pending; the block retries it.
    updateChannelConfig(true, nullptr, nullptr, true);
  }
  if (data.numSamples > 0) {
    processBlock(const_cast<const void* const*>(channelPointers(data.inputs[0], sample64)),
                 channelPointers(data.outputs[0], sample64), data.numSamples);
  } else {
    keepLastValues(events);
    getCollector()->deliverDeferredUpdates();
  }
  writeOwedOutputs(data.outputParameterChanges);
  return kResultOk;
}

int32 PLUGIN_API CAudioWrapperVST3::getUnitCount() { return 1; }

tresult PLUGIN_API CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex != 0) return kResultFalse;
  info = m_rootUnit;
  return kResultOk;
}

int32 PLUGIN_API CAudioWrapperVST3::getProgramListCount() { return m_programParam ? 1 : 0; }

tresult PLUGIN_API CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
  return CAudioWrapperVST3ProgramParameter::getProgramListInfo(m_programParam, listIndex, info);
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
  return CAudioWrapperVST3ProgramParameter::getProgramName(m_programParam, listId, programIndex, name);
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramInfo(ProgramListID, int32, Vst::CString, String128) {
  return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }

tresult PLUGIN_API CAudioWrapperVST3::getProgramPitchName(ProgramListID, int32, int16, String128) {
  return kResultFalse;
}

UnitID PLUGIN_API CAudioWrapperVST3::getSelectedUnit() { return m_selectedUnit; }

tresult PLUGIN_API CAudioWrapperVST3::selectUnit(UnitID unitId) { return unitId == 0 ? kResultOk : kResultFalse; }

tresult PLUGIN_API CAudioWrapperVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) {
  return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3::setUnitProgramData(int32, int32, IBStream*) { return kResultFalse; }

tresult PLUGIN_API CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list) {
  if (!list || !m_initialised) return kResultOk;
  String128 name{};
  if (list->getString(ChannelContext::kChannelNameKey, name, sizeof(name)) != kResultOk) return kResultOk;
  CString text;
  for (int32_t i = 0; i < 128 && name[i]; ++i) text.appendCodePoint(uint16_t(name[i]));
  setHostTrackName(text);
  return kResultOk;
}

void CAudioWrapperVST3::onParamValueChanged(uint32_t index, double normalized) {
  // A value the host parameter shows already is no news to the host (a
  // report delivered after its change was taken).
  CAudioWrapperVST3Parameter* param = hostParam(int64_t(index));
  if (param && !takeChangedValue(param, index, normalized)) return;
  if (m_quietReports.load(std::memory_order_acquire)) {
    m_quietReported.store(true, std::memory_order_relaxed);
    return;
  }
  if (!isStarted()) {
    // No report goes out: the value waits for no send.
    if (param && index < 64) {
      m_heldOutputs.fetch_and(~(uint64_t(1) << index), std::memory_order_acq_rel);
      m_owedOutputs.fetch_or(uint64_t(1) << index, std::memory_order_release);
    }
    return;
  }
  // Only a gesture's own values are edits to the host. Any other change
  // (undo, A/B, a preset, a linked value) asks the host to read the values
  // again; the flags merge into one restart per send.
  if (param && param->isInGesture())
    m_owedCalls.addEdit(CAudioWrapperVST3HostCalls::kPerformEdit, index, normalized);
  else
    m_owedCalls.addRestart(kParamValuesChanged);
}

bool CAudioWrapperVST3::takeHostValues() {
  bool taken = false;
  for (int32_t i = 0; i < m_hostParams.count; ++i) {
    CAudioWrapperVST3Parameter* param = m_hostParams[i];
    if (takeChangedValue(param, uint32_t(i), param->getExtParam()->getNormalizedValue())) taken = true;
  }
  return taken;
}

void CAudioWrapperVST3::hostProgramChanged(const CUpdate*) {
  // The values a preset loaded into the program changed (A/B, a factory
  // preset) reach the host with this report: the parameters' own reports
  // wait while the audio thread holds a parameter, maybe until a later call.
  if (takeHostValues()) {
    if (m_quietReports.load(std::memory_order_acquire)) m_quietReported.store(true, std::memory_order_relaxed);
    else m_owedCalls.addRestart(kParamValuesChanged);
  }
  if (m_programParam) {
    bool switched = false;
    const double value = m_programParam->followCurrentProgram(&switched);
    // A restored state switches the program too: no edit is echoed then.
    // A preset loaded into the current program (A/B, a factory preset)
    // switches nothing: the program list change below tells the host.
    if (m_quietReports.load(std::memory_order_acquire)) {
      m_quietReported.store(true, std::memory_order_relaxed);
    } else if (switched) {
      const uint32_t id = CAudioWrapperVST3ProgramParameter::kId;
      m_owedCalls.addEdit(CAudioWrapperVST3HostCalls::kBeginEdit, id);
      m_owedCalls.addEdit(CAudioWrapperVST3HostCalls::kPerformEdit, id, value);
      m_owedCalls.addEdit(CAudioWrapperVST3HostCalls::kEndEdit, id);
    }
  }
  m_owedCalls.addProgramListChange(kProgramListId);
}

void CAudioWrapperVST3::hostBeginEdit(int32_t hostIndex) {
  if (CAudioWrapperVST3Parameter* param = hostParam(hostIndex)) param->beginGesture();
  m_owedCalls.addEdit(CAudioWrapperVST3HostCalls::kBeginEdit, uint32_t(hostIndex));
}

void CAudioWrapperVST3::hostEndEdit(int32_t hostIndex) {
  m_owedCalls.addEdit(CAudioWrapperVST3HostCalls::kEndEdit, uint32_t(hostIndex));
  if (CAudioWrapperVST3Parameter* param = hostParam(hostIndex)) param->endGesture();
}

bool CAudioWrapperVST3::applyHostParamEvent(const CAudioHostParamEvent& event, CAudioParamWriteBatch* batch) {
  if (CAudioWrapperVST3Parameter* param = hostParam(event.hostIndex))
    return param->setFromAudioThread(event.value, batch);
  return CAudioWrapper::applyHostParamEvent(event, batch);
}

// Ids are host indexes. The SDK's container is not read here: its lookups
// touch reference counts from whichever thread asks.
CAudioWrapperVST3Parameter* CAudioWrapperVST3::hostParam(int64_t id) {
  return id >= 0 && id < m_hostParams.count ? m_hostParams[int32_t(id)] : nullptr;
}

} // namespace zel
