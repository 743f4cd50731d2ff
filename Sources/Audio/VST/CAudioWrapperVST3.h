#pragma once
// The VST3 face of one plug-in instance: one object that is the host's
// component, audio processor and edit controller at once, answers the unit
// queries and the host's channel context, and holds the format-neutral
// instance core it hands every audio decision to.
//
// The core is initialised once, by the first successful initialize; the
// busses are built by every initialize (terminate removes them). After
// initialize the bus count never changes: a host's arrangement proposal
// changes the arrangements in place and keeps each bus's activation.
//
// The host is never called back from inside a call it makes: what the
// instance reports (edits, program changes, a request to read the values
// again) is queued and sent on the main thread, from a one-shot timer on
// the host's run loop (the open editor's frame's, else the component
// handler's, else the host context's), else at the start of the next
// main-thread call into the instance, before that call's own work. Values
// the host reads (getParamNormalized) are current at once, and the first
// process call after the report of a change writes the host-exposed values
// that changed without the host into its output parameter changes: hosts
// that wait for no run loop read them there (without a run loop, the next
// process call writes them). A host that keeps its own copy of the values,
// updates it from output changes and compares it on a restart would miss
// a change whose output value came first.
//
// [main thread] Everything but process, which the host calls on its audio
// thread, and the instance's reports to the host (onParamValueChanged,
// hostProgramChanged, hostBeginEdit, hostEndEdit), which come on whichever
// thread changed a parameter.

#include "Audio/CAudioWrapper.h"
#include <atomic>

#include "Audio/VST/CAudioWrapperVST3HostCalls.h"
#include "Audio/VST/SingleComponentEffect.h"
#include "Platform/CUnfairLock.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace zel {

class CAudioWrapperVST3Parameter;
class CAudioWrapperVST3ProgramParameter;
class CAudioWrapperVST3Timer;
class CAudioWrapperVST3Editor;

class CAudioWrapperVST3 : public SingleComponentEffect,
                          public Steinberg::Vst::IUnitInfo,
                          public Steinberg::Vst::ChannelContext::IInfoListener,
                          public CAudioWrapper {
public:
  // The program list's id, also the id of the "Program" parameter.
  static constexpr int32_t kProgramListId = 999;

  // [main thread] The factory's create function: a new instance's
  // IAudioProcessor face with one reference.
  static Steinberg::FUnknown* createInstance(void* context);

  // Instances live in the framework's pools.
  static void* operator new(size_t n) { return poolAlloc(n); }
  static void operator delete(void* p) noexcept {
    if (p) poolFree(p);
  }

  // IPluginBase: the first successful initialize builds and starts the core
  // (an error is shown to the user, kResultFalse, and the core is never
  // tried again); every one builds the busses and takes the context's run
  // loop, if it offers one.
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  // Also forgets the parameters, which the SDK's terminate releases, the
  // run loop and the reports not yet sent.
  Steinberg::tresult PLUGIN_API terminate() override;

  // IEditController. The parameters are the host-exposed ones (id = host
  // index) and "Program" (id 999); held notifications go out first.
  // getParameterInfo answers kResultFalse for an index beyond them.
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
  // A program selected through 999 is not echoed as edits: the host gets
  // one restartComponent(kParamValuesChanged) instead, later. A value of 999 that
  // is not finite is refused (kResultFalse) and the program stays.
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                   Steinberg::Vst::ParamValue value) override;
  // The single object already holds the component's state: kResultOk,
  // nothing read.
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  // The handler's run loop, if it offers one, sends what is owed from now
  // on (unless the open editor's frame offers one).
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;

  // IEditController: the editor view (CAudioWrapperVST3Editor) for the name
  // "editor" exactly, at the editor size the instance computes anew; null
  // for any other name and before the first successful initialize.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IAudioProcessor.
  // kResultTrue when the proposal was taken as it was; kResultFalse when the
  // busses hold the plug-in's own choice, or when no input or no output is
  // offered (nothing changes then).
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  // Tells the core that the host has read the latency.
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  // kResultFalse, nothing changed, for a sample rate not finite and above 0.
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  // [audio thread] One host block; kResultOk in every case.
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IUnitInfo: one unit, "Root", always selected, and one program list,
  // "Programs" (id 999).
  Steinberg::int32 PLUGIN_API getUnitCount() override;
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::int32 PLUGIN_API getProgramListCount() override;
  Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                   Steinberg::Vst::ProgramListInfo& info) override;
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::CString attributeId,
                                               Steinberg::Vst::String128 attributeValue) override;
  Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                     Steinberg::int32 programIndex) override;
  Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                                    Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                    Steinberg::Vst::String128 name) override;
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
  Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 busIndex, Steinberg::int32 channel,
                                             Steinberg::Vst::UnitID& unitId) override;
  Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                   Steinberg::IBStream* data) override;

  // ChannelContext::IInfoListener: the host's "channel name" becomes the
  // instance's track name; kResultOk in every case.
  Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // The instance's reports to the host. [any thread] A value reported
  // inside an edit gesture of its parameter (hostBeginEdit..hostEndEdit) is
  // a performEdit; after start-up, any other becomes one
  // restartComponent(kParamValuesChanged), merged with the rest still owed.
  void onParamValueChanged(uint32_t index, double normalized) override;
  // A program switch is an edit of 999; every change of the programs, a
  // preset loaded into the current one too, a program list change.
  void hostProgramChanged(const CUpdate* update) override;
  void hostBeginEdit(int32_t hostIndex) override;
  void hostEndEdit(int32_t hostIndex) override;
  // [audio thread] The host-exposed parameter's host parameter takes the
  // value without the SDK's update machinery; false when it was busy.
  bool applyHostParamEvent(const CAudioHostParamEvent& event, CAudioParamWriteBatch* batch = nullptr) override;

  // [any thread] While an editor view is open, its host frame's
  // resizeView, sent later from the host's run loop; false otherwise. Not
  // from the audio thread: the post to the main loop allocates.
  bool requestHostResize() override;
  // [main thread] The open editor view that resizes; the view calls these
  // when it opens and before it closes.
  void editorOpened(CAudioWrapperVST3Editor* editor);
  void editorClosed(CAudioWrapperVST3Editor* editor);
  // [main thread] The host's run loop: the open editor's frame's, else the
  // component handler's, else the host context's given to initialize, else
  // the factory's host context's; null when none offers one.
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> hostRunLoop();

  // FUnknown, from every face.
  OBJ_METHODS(CAudioWrapperVST3, SingleComponentEffect)
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  REFCOUNT_METHODS(SingleComponentEffect)

protected:
  CAudioWrapperVST3();
  ~CAudioWrapperVST3() override;

  // The component's state: the current program as one "aprs" block. A short
  // read, a refused write or a refused state answers kResultFalse; a
  // refused state leaves the instance as it was, and a restored one is not
  // echoed as edits (one restartComponent(kParamValuesChanged) instead).
  Steinberg::tresult componentSetState(Steinberg::IBStream* state) override;
  Steinberg::tresult componentGetState(Steinberg::IBStream* state) override;

private:
  friend class CAudioWrapperVST3Editor;

  // One host call into the instance on the main thread, for its length:
  // the outermost one on a thread first sends what is owed, unless the run
  // loop's timer is pending (then it only takes the held reports), and at
  // its end schedules the timer for what is left owed. A call into the
  // editor view (fromEditor) sends nothing at its start: an open editor's
  // run loop sends what is owed at the end of each tick.
  class CHostCall {
  public:
    explicit CHostCall(CAudioWrapperVST3* face, bool fromEditor = false);
    ~CHostCall();
    CHostCall(const CHostCall&) = delete;
    CHostCall& operator=(const CHostCall&) = delete;

  private:
    CAudioWrapperVST3* m_face;
    bool m_outermost;
  };

  // [main thread] Sends the held reports and the queued handler calls.
  void sendOwedCalls();
  // [main thread] The end of an open editor's run-loop tick: sendOwedCalls,
  // unless a host call is open on this thread (its end schedules them).
  void sendOwedCallsAfterTick();
  // [main thread] The timer follows the host's run loop (hostRunLoop); what
  // is owed is scheduled on the new one.
  void followRunLoop();
  // [main thread] Whether values wait for their reports (a run loop sends
  // them) follows the timer.
  void followTimer();
  // [any thread] The host parameter of hostIndex takes a value the instance
  // reported; false when it held that value already. A changed value is
  // held back from the output changes until the report that announces it
  // has gone out (sendOwedCalls): a host that reads the values again on a
  // restart finds the change only while its copy still has the old one.
  bool takeChangedValue(CAudioWrapperVST3Parameter* param, uint32_t hostIndex, double normalized);
  // [audio thread] The owed values into the host's output changes.
  void writeOwedOutputs(Steinberg::Vst::IParameterChanges* outputs);
  // [any thread] Each host parameter takes its host-exposed parameter's
  // value (takeChangedValue). Whether any changed.
  bool takeHostValues();

  // [main thread] Runs change with the instance's value reports taken
  // quietly; when any came, the host is asked once to read the values again.
  template <class F>
  void withQuietValueReports(F&& change);

  // [any thread] The host parameter of a host index; null outside them.
  CAudioWrapperVST3Parameter* hostParam(int64_t id);

  // The channel labels of the input and side-chain arrangements, under the
  // configuration mutex, then a forced channel configuration.
  void applySpeakerArrangements(Steinberg::Vst::SpeakerArrangement input,
                                Steinberg::Vst::SpeakerArrangement sideChain);
  void addBusses();
  // [main thread] What the process calls held back from the host reaches
  // the host parameters, and its edits are queued.
  void deliverHeldNotifications();
  // [audio thread] The host's channel counts and sample formats of a block.
  void takeHostChannels(Steinberg::Vst::ProcessData& data, bool sample64);

  // The parameters, owned by the SDK's container; null outside
  // initialize..terminate.
  CAudioWrapperVST3ProgramParameter* m_programParam = nullptr;
  // The host-exposed parameters in host order (also owned by the container).
  CArray<CAudioWrapperVST3Parameter*> m_hostParams;
  // The host-exposed parameters' values after start-up, in host order: the
  // defaults the host is shown.
  CArray<double> m_hostDefaults;
  // The handler calls owed to the host, and the run loop's timer that
  // sends them.
  CAudioWrapperVST3HostCalls m_owedCalls;
  Steinberg::IPtr<CAudioWrapperVST3Timer> m_timer;
  // Host indexes (bit = index) whose values the next process call writes
  // into the host's output changes, and those changed since the last send
  // of the owed calls, which wait for it while a run loop sends them
  // (m_holdOutputs); indexes from 64 up reach the host by the reports alone.
  std::atomic<uint64_t> m_owedOutputs{0};
  std::atomic<uint64_t> m_heldOutputs{0};
  std::atomic<bool> m_holdOutputs{false};
  // The open editor view; guarded by m_editorLock.
  CUnfairLock m_editorLock;
  CAudioWrapperVST3Editor* m_openEditor = nullptr;
  // Set while a state restore or a program selection of the host runs:
  // value reports are taken without performEdit.
  std::atomic<bool> m_quietReports{false};
  std::atomic<bool> m_quietReported{false};
  int32_t m_programListId = 0;
  bool m_initialised = false;
  // The core's init failed once; it is never run again.
  bool m_initFailed = false;
  Steinberg::Vst::UnitInfo m_rootUnit{};
  int32_t m_selectedUnit = 0;
};

} // namespace zel
