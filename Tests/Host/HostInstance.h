#pragma once
// One plug-in instance as a host holds it: made through the module's
// factory, its component, processor, controller and unit faces, the host's
// context and component handler; and the audio a host feeds it, block by
// block, from whole-length channel buffers.

#include <cstdint>
#include <string>
#include <vector>

#include "HostObjects.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace host {

struct SInstance {
  IPtr<Steinberg::Vst::IComponent> component;
  IPtr<Steinberg::Vst::IAudioProcessor> processor;
  IPtr<Steinberg::Vst::IEditController> controller;
  IPtr<Steinberg::Vst::IUnitInfo> units;
  IPtr<CHostApplication> context = make<CHostApplication>();
  IPtr<CComponentHandler> handler = make<CComponentHandler>();
  // The host's lock, for tests that hold it around their calls.
  CHostLock hostLock;

  // Made and initialised, the handler set; an error text, empty on success.
  // With a run loop, the host's context offers it (the handler's is given
  // by replacing handler before).
  std::string create(IPtr<CRunLoop> runLoop = nullptr);
  // Terminated and released (the faces in reverse).
  void destroy();
  ~SInstance() { destroy(); }
};

// Set-up, activation and the processing switch, as a host starts audio.
std::string startAudio(SInstance& instance, double sampleRate, int32_t sampleSize, int32_t maxBlock,
                       Steinberg::Vst::SpeakerArrangement in = Steinberg::Vst::SpeakerArr::kStereo,
                       Steinberg::Vst::SpeakerArrangement out = Steinberg::Vst::SpeakerArr::kStereo);
void stopAudio(SInstance& instance);

// The component state as getState writes it (a failure is a test failure),
// and setState of bytes.
std::vector<uint8_t> savedState(SInstance& instance);
Steinberg::tresult restore(SInstance& instance, const std::vector<uint8_t>& bytes);

// One block's parameter changes: each point joins its parameter's queue,
// in the order given.
struct SPoint {
  Steinberg::Vst::ParamID id;
  int32_t offset;
  double value;
};
IPtr<CParameterChanges> pointChanges(const std::vector<SPoint>& points);
// Parameters 0 to ids - 1, each with `points` points `spacing` samples
// apart, point k of parameter id at value(id, k).
IPtr<CParameterChanges> automation(int32_t ids, int32_t points, int32_t spacing, double (*value)(int32_t id, int32_t k));

// Whole-length audio in and out of an instance in 32-bit or 64-bit
// samples; each block points the host's bus buffers into them.
class CAudioRun {
public:
  CAudioRun(int32_t inChannels, int32_t outChannels, int32_t length, bool sample64);

  // A fixed mix of sines per input channel, scaled to amplitude.
  void fillInput(double amplitude = 0.5);
  // White noise of the seed's sequence, the same for every run of it.
  void fillNoise(uint32_t seed, double amplitude = 0.5);
  // The block of n samples from offset through processor; kResultOk expected.
  // outputs receives the plug-in's output parameter changes.
  Steinberg::tresult process(Steinberg::Vst::IAudioProcessor* processor, int32_t offset, int32_t n,
                             Steinberg::Vst::IParameterChanges* changes = nullptr,
                             Steinberg::Vst::ProcessContext* context = nullptr,
                             Steinberg::Vst::IParameterChanges* outputs = nullptr);
  // Blocks of the sizes given in turn (a size of 0 is a call of 0 samples)
  // until the length is covered.
  void processSplit(Steinberg::Vst::IAudioProcessor* processor, const std::vector<int32_t>& sizes);

  double input(int32_t channel, int32_t i) const;
  double output(int32_t channel, int32_t i) const;
  int32_t length() const { return m_length; }
  uint64_t lastOutputSilenceFlags() const { return m_outBus.silenceFlags; }
  // The mode each block's call gives (kRealtime unless set).
  int32_t processMode = Steinberg::Vst::kRealtime;

private:
  int32_t m_length;
  bool m_sample64;
  std::vector<std::vector<float>> m_in32, m_out32;
  std::vector<std::vector<double>> m_in64, m_out64;
  std::vector<void*> m_inPointers, m_outPointers;
  Steinberg::Vst::AudioBusBuffers m_inBus{}, m_outBus{};
};

} // namespace host
