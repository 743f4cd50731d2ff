#include "HostInstance.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "HostModule.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string SInstance::create(IPtr<CRunLoop> runLoop) {
  if (runLoop) context = make<CHostApplication>(runLoop);
  IPtr<IPluginFactory> factory(module().getPluginFactory(), false);
  if (!factory) return "no factory";
  PClassInfo info;
  if (factory->getClassInfo(0, &info) != kResultOk) return "no class";
  IComponent* made = nullptr;
  if (factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&made)) != kResultOk || !made)
    return "createInstance failed";
  component = IPtr<IComponent>(made, false);
  processor = FUnknownPtr<IAudioProcessor>(component);
  controller = FUnknownPtr<IEditController>(component);
  units = FUnknownPtr<IUnitInfo>(component);
  if (!processor || !controller || !units) return "a face is missing";
  if (component->initialize(context) != kResultOk) return "initialize failed";
  if (controller->setComponentHandler(handler) != kResultOk) return "setComponentHandler failed";
  return {};
}

void SInstance::destroy() {
  if (!component) return;
  if (controller) controller->setComponentHandler(nullptr);
  component->terminate();
  units = nullptr;
  controller = nullptr;
  processor = nullptr;
  component = nullptr;
}

std::string startAudio(SInstance& instance, double sampleRate, int32_t sampleSize, int32_t maxBlock,
                       SpeakerArrangement in, SpeakerArrangement out) {
  if (instance.processor->setBusArrangements(&in, 1, &out, 1) != kResultTrue) return "arrangement refused";
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  if (instance.processor->setupProcessing(setup) != kResultOk) return "setupProcessing failed";
  if (instance.component->setActive(true) != kResultOk) return "setActive failed";
  if (instance.processor->setProcessing(true) != kResultOk) return "setProcessing failed";
  return {};
}

void stopAudio(SInstance& instance) {
  instance.processor->setProcessing(false);
  instance.component->setActive(false);
}

std::vector<uint8_t> savedState(SInstance& instance) {
  auto stream = make<CMemoryStream>();
  EXPECT_EQ(instance.component->getState(stream), kResultOk);
  return stream->bytes();
}

tresult restore(SInstance& instance, const std::vector<uint8_t>& bytes) {
  auto stream = make<CMemoryStream>(bytes);
  return instance.component->setState(stream);
}

IPtr<CParameterChanges> pointChanges(const std::vector<SPoint>& points) {
  auto changes = make<CParameterChanges>();
  for (const SPoint& p : points) {
    int32 index = 0;
    changes->addParameterData(p.id, index)->addPoint(p.offset, p.value, index);
  }
  return changes;
}

IPtr<CParameterChanges> automation(int32_t ids, int32_t points, int32_t spacing, double (*value)(int32_t id, int32_t k)) {
  std::vector<SPoint> all;
  for (int32_t id = 0; id < ids; ++id)
    for (int32_t k = 0; k < points; ++k) all.push_back({ParamID(id), k * spacing, value(id, k)});
  return pointChanges(all);
}

CAudioRun::CAudioRun(int32_t inChannels, int32_t outChannels, int32_t length, bool sample64)
    : m_length(length), m_sample64(sample64) {
  if (sample64) {
    m_in64.assign(size_t(inChannels), std::vector<double>(size_t(length)));
    m_out64.assign(size_t(outChannels), std::vector<double>(size_t(length)));
  } else {
    m_in32.assign(size_t(inChannels), std::vector<float>(size_t(length)));
    m_out32.assign(size_t(outChannels), std::vector<float>(size_t(length)));
  }
  m_inPointers.resize(size_t(inChannels));
  m_outPointers.resize(size_t(outChannels));
  m_inBus.numChannels = inChannels;
  m_outBus.numChannels = outChannels;
}

void CAudioRun::fillNoise(uint32_t seed, double amplitude) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  for (size_t c = 0; c < m_inPointers.size(); ++c)
    for (int32_t i = 0; i < m_length; ++i) {
      const double v = uniform(random);
      if (m_sample64) m_in64[c][size_t(i)] = v;
      else m_in32[c][size_t(i)] = float(v);
    }
}

void CAudioRun::fillInput(double amplitude) {
  const size_t channels = m_inPointers.size();
  for (size_t c = 0; c < channels; ++c) {
    for (int32_t i = 0; i < m_length; ++i) {
      // Low and high partials, so that a crossover splits every channel.
      const double t = double(i) / 48000.0;
      const double v = amplitude * (0.6 * std::sin(2 * M_PI * (40.0 + 10.0 * double(c)) * t) +
                                    0.4 * std::sin(2 * M_PI * (1500.0 + 300.0 * double(c)) * t));
      if (m_sample64) m_in64[c][size_t(i)] = v;
      else m_in32[c][size_t(i)] = float(v);
    }
  }
}

tresult CAudioRun::process(IAudioProcessor* processor, int32_t offset, int32_t n, IParameterChanges* changes,
                           ProcessContext* context, IParameterChanges* outputs) {
  for (size_t c = 0; c < m_inPointers.size(); ++c)
    m_inPointers[c] = m_sample64 ? static_cast<void*>(m_in64[c].data() + offset)
                                 : static_cast<void*>(m_in32[c].data() + offset);
  for (size_t c = 0; c < m_outPointers.size(); ++c)
    m_outPointers[c] = m_sample64 ? static_cast<void*>(m_out64[c].data() + offset)
                                  : static_cast<void*>(m_out32[c].data() + offset);
  m_inBus.channelBuffers32 = reinterpret_cast<Sample32**>(m_inPointers.data());
  m_outBus.channelBuffers32 = reinterpret_cast<Sample32**>(m_outPointers.data());
  m_inBus.silenceFlags = 0;
  m_outBus.silenceFlags = ~uint64(0);
  ProcessData data;
  data.processMode = processMode;
  data.symbolicSampleSize = m_sample64 ? kSample64 : kSample32;
  data.numSamples = n;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &m_inBus;
  data.outputs = &m_outBus;
  data.inputParameterChanges = changes;
  data.outputParameterChanges = outputs;
  data.processContext = context;
  return processor->process(data);
}

void CAudioRun::processSplit(IAudioProcessor* processor, const std::vector<int32_t>& sizes) {
  int32_t offset = 0;
  for (size_t k = 0; offset < m_length; k = (k + 1) % sizes.size()) {
    const int32_t n = std::min(sizes[k], m_length - offset);
    process(processor, offset, n);
    offset += n;
  }
}

double CAudioRun::input(int32_t channel, int32_t i) const {
  return m_sample64 ? m_in64[size_t(channel)][size_t(i)] : double(m_in32[size_t(channel)][size_t(i)]);
}

double CAudioRun::output(int32_t channel, int32_t i) const {
  return m_sample64 ? m_out64[size_t(channel)][size_t(i)] : double(m_out32[size_t(channel)][size_t(i)]);
}

} // namespace host
