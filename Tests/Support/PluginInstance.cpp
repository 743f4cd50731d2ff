#include "Support/PluginInstance.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3.h"

namespace zel::test {

using namespace Steinberg;

PluginInstance::~PluginInstance() {
  if (m_processor) m_processor->setProcessing(false);
  if (m_component) {
    m_component->setActive(false);
    m_component->terminate();
    m_component->release();
  }
  if (m_processor) m_processor->release();
}

std::string PluginInstance::start(uint32_t channels, uint32_t maxBlock, int32_t type) {
  FUnknown* made = CAudioWrapperVST3::createInstance(nullptr);
  if (!made) return "no instance";
  made->queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&m_component));
  made->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&m_processor));
  m_wrapper = dynamic_cast<CAudioWrapper*>(made);
  made->release();
  if (!m_component || !m_processor || !m_wrapper) return "no VST3 faces";
  if (m_component->initialize(nullptr) != kResultOk) return "initialize failed";
  Vst::SpeakerArrangement arrangement = channels == 2 ? 0x3 : channels == 6 ? 0x3F : 0x63F;
  Vst::SpeakerArrangement ins[2] = {arrangement, 0x3};
  const int32 inBusses = std::min<int32>(2, m_component->getBusCount(Vst::kAudio, Vst::kInput));
  if (m_processor->setBusArrangements(ins, inBusses, &arrangement, 1) != kResultTrue) return "busses refused";
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, int32(maxBlock), 48000.0};
  if (m_processor->setupProcessing(setup) != kResultOk) return "setup refused";
  if (m_component->setActive(true) != kResultOk) return "activation failed";
  if (m_processor->setProcessing(true) != kResultOk) return "processing refused";
  if (!set("modQXRMod.xo-type", type)) return "no crossover type";
  m_channels = channels;
  return "";
}

bool PluginInstance::set(const char* name, double value) const {
  CAudioParam* param = m_wrapper ? m_wrapper->getCollector()->getParam(zel::CString("plugin.modMain.") + name) : nullptr;
  if (param) param->setValue(0, nullptr, nullptr, value);
  return param != nullptr;
}

void PluginInstance::process(const double* const* in, double* const* out, uint32_t n) {
  Vst::AudioBusBuffers inBus, outBus;
  inBus.numChannels = int32(m_channels);
  inBus.channelBuffers64 = const_cast<double**>(in);
  outBus.numChannels = int32(m_channels);
  outBus.channelBuffers64 = const_cast<double**>(out);
  Vst::ProcessData data;
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = Vst::kSample64;
  data.numSamples = int32(n);
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  m_processor->process(data);
}

} // namespace zel::test
