// Edits the preset stream inside one plug-in instance's own state and
// restores the recompressed result, as a host restores a project whose
// saved state was damaged or written by another version. The block's checks
// pass, so the edits reach the preset, parameter and storage parsers.
// Whatever the edits, a refused state leaves the saved state as it was, and
// after a taken one the parameters the host sees and a block of audio are
// finite and the state saved then loads.
//
// Input: edits of four bytes each, applied to the decompressed stream in
// turn: an operation, a 16-bit position (low byte first) and a value.
// Operation 0 XORs the value in at the position, 1 writes a special double
// there (NaN, infinities, extremes; the value picks which), 2 inserts the
// value, 3 erases 1 to 16 bytes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/FuzzPluginInstance.h"

using namespace zel;
using namespace Steinberg;

namespace {

constexpr auto check = test::fuzzCheck;

const double kSpecial[] = {
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::signaling_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::denorm_min(), -0.0, 0.5, 1e6, -1e6,
};
constexpr size_t kSpecialCount = sizeof(kSpecial) / sizeof(kSpecial[0]);

void edit(std::vector<uint8_t>& stream, const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 < size; i += 4) {
    const uint8_t op = data[i] & 3, value = data[i + 3];
    const size_t position = size_t(data[i + 1]) | size_t(data[i + 2]) << 8;
    if (op == 2) {
      stream.insert(stream.begin() + std::ptrdiff_t(position % (stream.size() + 1)), value);
      continue;
    }
    if (stream.empty()) continue;
    const size_t at = position % stream.size();
    if (op == 0) {
      stream[at] ^= value;
    } else if (op == 1) {
      uint8_t bytes[8];
      std::memcpy(bytes, &kSpecial[value % kSpecialCount], 8);
      for (size_t k = 0; k < 8 && at + k < stream.size(); ++k) stream[at + k] = bytes[k];
    } else {
      const size_t n = std::min<size_t>(value % 16 + 1, stream.size() - at);
      stream.erase(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(at + n));
    }
  }
}

std::vector<uint8_t> presetStream(const std::vector<uint8_t>& state) {
  CMemoryReader in(state.data(), int32_t(state.size()));
  CByteBuffer content;
  check(in.readCompressedData(content, CAudioPreset::kFileTag, 1u << 24) == nullptr);
  return std::vector<uint8_t>(content.getData(), content.getData() + content.getSize());
}

std::vector<uint8_t> stateOf(const std::vector<uint8_t>& stream) {
  CByteBuffer content;
  content.allocate(uint32_t(stream.size()));
  if (!stream.empty()) std::memcpy(content.getData(), stream.data(), stream.size());
  CWriteSeqBuffer out;
  check(out.writeCompressedData(content, CAudioPreset::kFileTag) == nullptr);
  CByteBuffer bytes;
  out.takeData(bytes);
  return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
}

// Processing 8 channels at 48 kHz, started once.
Vst::IAudioProcessor* processor() {
  static Vst::IAudioProcessor* audio = [] {
    Vst::IComponent* component = test::fuzzPluginInstance();
    Vst::IAudioProcessor* p = nullptr;
    check(component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&p)) == kResultOk);
    Vst::SpeakerArrangement in = Vst::SpeakerArr::k71Cine, out = Vst::SpeakerArr::k71Cine;
    check(p->setBusArrangements(&in, 1, &out, 1) == kResultTrue);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 64, 48000.0};
    check(p->setupProcessing(setup) == kResultOk);
    check(component->setActive(true) == kResultOk);
    check(p->setProcessing(true) == kResultOk);
    p->release(); // the component holds the interface
    return p;
  }();
  return audio;
}

// One block of a steady input, three times so that the values loaded reach
// the filters; every output sample must be finite.
bool blockIsFinite() {
  constexpr int32 kChannels = 8, kLength = 64;
  static float input[kChannels][kLength], output[kChannels][kLength];
  float* inPointers[kChannels];
  float* outPointers[kChannels];
  for (int32 c = 0; c < kChannels; ++c) {
    for (int32 i = 0; i < kLength; ++i) input[c][i] = (i % 7) * 0.1f - 0.3f;
    inPointers[c] = input[c];
    outPointers[c] = output[c];
  }
  Vst::AudioBusBuffers in{}, out{};
  in.numChannels = out.numChannels = kChannels;
  in.channelBuffers32 = inPointers;
  out.channelBuffers32 = outPointers;
  Vst::ProcessData data{};
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = Vst::kSample32;
  data.numSamples = kLength;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &in;
  data.outputs = &out;
  for (int round = 0; round < 3; ++round) {
    check(processor()->process(data) == kResultOk);
    for (int32 c = 0; c < kChannels; ++c)
      for (int32 i = 0; i < kLength; ++i)
        if (!std::isfinite(output[c][i])) return false;
  }
  return true;
}

bool restore(Vst::IComponent* component, std::vector<uint8_t> state) {
  // Read in place, sized exactly, so that an over-read shows.
  MemoryStream in(state.empty() ? nullptr : state.data(), TSize(state.size()));
  return component->setState(&in) == kResultOk;
}

} // namespace

// The instance is built before the runs, so its lasting allocations are
// not taken for the first input's leaks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  processor();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vst::IComponent* component = test::fuzzPluginInstance();
  const std::vector<uint8_t> before = test::fuzzSavedState(component);
  std::vector<uint8_t> stream = presetStream(before);
  edit(stream, data, size);
  if (!restore(component, stateOf(stream))) {
    check(test::fuzzSavedState(component) == before);
    return 0;
  }
  Vst::IEditController* controller = nullptr;
  check(component->queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&controller)) == kResultOk);
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    Vst::ParameterInfo info{};
    check(controller->getParameterInfo(i, info) == kResultOk);
    check(std::isfinite(controller->getParamNormalized(info.id)));
  }
  controller->release();
  check(blockIsFinite());
  check(restore(component, test::fuzzSavedState(component)));
  return 0;
}
