#pragma once
// A host's memory stream for the VST3 state tests: it can stop taking bytes
// after writeLimit, and can claim more bytes read than it delivered.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pluginterfaces/base/ibstream.h"

namespace zel::test {

class HostStream final : public Steinberg::IBStream {
public:
  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t writeLimit = SIZE_MAX;
  Steinberg::int32 overclaim = 0;

  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override {
    const size_t n = std::min(size_t(numBytes < 0 ? 0 : numBytes), bytes.size() - position);
    if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead) *numBytesRead = Steinberg::int32(n) + overclaim;
    return n == size_t(numBytes) ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override {
    const size_t n = std::min(size_t(numBytes), writeLimit - std::min(writeLimit, bytes.size()));
    bytes.insert(bytes.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
    if (numBytesWritten) *numBytesWritten = Steinberg::int32(n);
    return n == size_t(numBytes) ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override {
    return Steinberg::kNotImplemented;
  }
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64*) override { return Steinberg::kNotImplemented; }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override {
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

} // namespace zel::test
