#pragma once
// A product instance as a host makes it, for the benchmarks and the
// audio-path probe: created by the factory's create function, initialised,
// its main busses `channels` wide (2, 6 or 8: stereo, 5.1, 7.1), 64-bit at
// 48 kHz, active and processing, driven through its VST3 process call.
// Released with the object.
//
// The shared root must hold the product's shared data while it lives.
//
// Threads: start and the destructor on the owning thread; process is the
// instance's [audio thread].

#include <cstdint>
#include <string>

namespace Steinberg::Vst {
class IComponent;
class IAudioProcessor;
} // namespace Steinberg::Vst

namespace zel {

class CAudioWrapper;

namespace test {

class PluginInstance {
public:
  PluginInstance() = default;
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;
  ~PluginInstance();

  // Blocks of at most maxBlock samples, crossover steepness index type;
  // the first failure, empty on success.
  std::string start(uint32_t channels, uint32_t maxBlock, int32_t type);
  // [any thread] Writes group 0 of the parameter "plugin.modMain." + name;
  // false when there is none. It reaches the audio side with the next block.
  bool set(const char* name, double value) const;
  // [audio thread] One block of n samples, one pointer a channel, no events.
  void process(const double* const* in, double* const* out, uint32_t n);

private:
  Steinberg::Vst::IComponent* m_component = nullptr;
  Steinberg::Vst::IAudioProcessor* m_processor = nullptr;
  CAudioWrapper* m_wrapper = nullptr;
  uint32_t m_channels = 0;
};

} // namespace test
} // namespace zel
