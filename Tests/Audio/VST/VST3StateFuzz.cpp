// Feeds arbitrary bytes to one plug-in instance's component setState, as a
// host restores a saved project. Whatever the bytes, the call answers and
// reads nothing outside them, and after every refused load the state the
// instance saves is byte for byte what it was.
//
// First byte: even, the remaining bytes are the state; odd, the instance's
// own current state with the remaining bytes applied as edits, three bytes
// each (a 16-bit position, low byte first, and a byte to XOR in there; the
// last one cuts the state at its position instead), so that runs reach past
// the block's checks into the preset stream.

#include <cstdint>
#include <vector>

#include "Support/FuzzPluginInstance.h"

using namespace zel;
using namespace Steinberg;

namespace {

constexpr auto instance = test::fuzzPluginInstance;
constexpr auto saveState = test::fuzzSavedState;
constexpr auto check = test::fuzzCheck;

} // namespace

// The instance is built before the runs, so its lasting allocations are
// not taken for the first input's leaks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  instance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vst::IComponent* component = instance();
  const std::vector<uint8_t> before = saveState(component);

  std::vector<uint8_t> state;
  if (size > 0 && (data[0] & 1)) {
    state = before;
    for (size_t i = 1; i + 2 < size && !state.empty(); i += 3) {
      const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % state.size();
      if (i + 5 >= size)
        state.resize(at);
      else
        state[at] ^= data[i + 2];
    }
  } else if (size > 0) {
    state.assign(data + 1, data + size);
  }

  // The stream reads a copy in place, sized exactly, so that an over-read
  // shows under the sanitizer.
  MemoryStream in(state.empty() ? nullptr : state.data(), TSize(state.size()));
  if (component->setState(&in) != kResultOk) check(saveState(component) == before);
  return 0;
}
