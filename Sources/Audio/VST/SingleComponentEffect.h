#pragma once
// One object that is the host's component, audio processor and edit
// controller at once: the edit controller of the SDK with the component's
// busses and the processor's set-up added. A concrete effect derives from it
// and overrides what it does differently.
//
// The component's setState/getState have the same signature as the
// controller's; they reach componentSetState/componentGetState here, so that
// the two kinds of state stay apart (the controller's stay the SDK's).
//
// [main thread] Everything but process, which the host calls on its audio
// thread.

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace zel {

// The component face's state calls under names of their own.
class ComponentStateFace : public Steinberg::Vst::IComponent {
public:
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return componentSetState(state); }
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return componentGetState(state); }

protected:
  virtual Steinberg::tresult componentSetState(Steinberg::IBStream* state) = 0;
  virtual Steinberg::tresult componentGetState(Steinberg::IBStream* state) = 0;
};

class SingleComponentEffect : public Steinberg::Vst::EditController,
                              public ComponentStateFace,
                              public Steinberg::Vst::IAudioProcessor {
public:
  SingleComponentEffect();

  // IPluginBase: initialize stores the host context (kResultFalse when one
  // is stored already); terminate empties the parameters and the busses.
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent. Bus queries with a bad type, direction or index answer
  // kInvalidArgument.
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

  // IAudioProcessor defaults: no arrangement taken, 32-bit samples only, no
  // latency, no tail; the set-up record is kept.
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  // [audio thread]
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  OBJ_METHODS(SingleComponentEffect, Steinberg::Vst::EditController)
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  REFCOUNT_METHODS(Steinberg::Vst::EditController)

protected:
  ~SingleComponentEffect() override;

  Steinberg::tresult componentSetState(Steinberg::IBStream* state) override;
  Steinberg::tresult componentGetState(Steinberg::IBStream* state) override;

  // Bus lists; the added bus, owned by its list.
  Steinberg::Vst::AudioBus* addAudioInput(const Steinberg::tchar* name, Steinberg::Vst::SpeakerArrangement arr,
                                          Steinberg::Vst::BusType busType, Steinberg::int32 flags);
  Steinberg::Vst::AudioBus* addAudioOutput(const Steinberg::tchar* name, Steinberg::Vst::SpeakerArrangement arr,
                                           Steinberg::Vst::BusType busType, Steinberg::int32 flags);
  Steinberg::Vst::EventBus* addEventInput(const Steinberg::tchar* name, Steinberg::int32 channels,
                                          Steinberg::Vst::BusType busType, Steinberg::int32 flags);
  void removeAudioBusses();
  void removeAllBusses();
  // The list of that type and direction, null for any other pair.
  Steinberg::Vst::BusList* getBusList(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir);

  Steinberg::Vst::ProcessSetup processSetup;
  Steinberg::Vst::BusList audioInputs;
  Steinberg::Vst::BusList audioOutputs;
  Steinberg::Vst::BusList eventInputs;
  Steinberg::Vst::BusList eventOutputs;
};

} // namespace zel
