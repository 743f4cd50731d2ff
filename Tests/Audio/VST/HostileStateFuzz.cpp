// Well-formed host states of hostile size, which random bytes seldom are:
// the bytes choose an entry of the instance's own state and how many groups
// it gets, how many entries under keys of no parameter are added, and more
// entries with keys, groups and values of their own; the target writes them
// as a valid "aprs" block and loads it through the component's setState.
// Whatever they choose, a refused state leaves the saved state byte for byte
// as it was, and a load adds no parameter but for an entry of its own whose
// key names a parameter's definition.
//
// Bytes: 0 where to look for the float entry to regroup (an entry index),
// 1-3 its group count (low byte first, at most 131,071), 4-5 the count of
// keys of no parameter (at most 63); then entries, each a key length (at
// most 32) and that many key bytes, a group count, a value count (at most
// 8) and that many 8-byte values for the first group.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Support/FuzzPluginInstance.h"
#include "Support/HostileStates.h"

using namespace zel;
using namespace Steinberg;

namespace {

constexpr auto instance = test::fuzzPluginInstance;
constexpr auto saveState = test::fuzzSavedState;
constexpr auto check = test::fuzzCheck;

CByteBuffer bufferOf(const std::vector<uint8_t>& bytes) {
  CByteBuffer out;
  out.setSize(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(out.getData(), bytes.data(), bytes.size());
  return out;
}

// A float storage blob of groups groups, the first holding values.
CByteBuffer floatBlob(uint32_t groups, const double* values, uint32_t count) {
  CWriteSeqBuffer w;
  CError* e = w.writeString(zel::CString("fuzz"));
  for (uint32_t v : {1u, 1u, 0u, groups})
    if (!e) e = writeU32(w, v);
  if (!e && groups > 0) e = writeU32(w, count);
  if (!e && groups > 0 && count > 0) e = w.write(reinterpret_cast<const uint8_t*>(values), int32_t(count * 8));
  for (uint32_t g = 1; g < groups && !e; ++g) e = writeU32(w, 0);
  check(e == nullptr);
  CByteBuffer out;
  w.takeData(out);
  return out;
}

// The saved state's preset with the choices of data applied, as a state;
// own counts the entries of the bytes' own keys.
std::vector<uint8_t> buildState(const std::vector<uint8_t>& saved, const uint8_t* data, size_t size, int32_t& own) {
  test::HostileStateShape shape;
  shape.entry = data[0];
  // Counts bounded to what reaches new code: a group count past 8 is
  // refused, past 65,536 its bytes exceed the raw limit; skipping a key is
  // the same work for each. More would only slow an input down (the tests
  // take states full of both).
  shape.groups = (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16) & 0x1FFFF;
  shape.unknownKeys = (uint32_t(data[4]) | uint32_t(data[5]) << 8) & 0x3F;
  shape.edit = [&](CAudioPreset& preset) {
    size_t at = 6;
    while (at < size) {
      const size_t wanted = data[at++] % 33;
      const size_t length = std::min(wanted, size - at);
      zel::CString name;
      name.fromUTF8(data + at, uint32_t(length));
      at += length;
      const uint32_t groups = at < size ? data[at++] : 1;
      const uint32_t count = at < size ? data[at++] % 9 : 0;
      double values[8] = {};
      const size_t bytes = std::min<size_t>(count * 8, size - at);
      std::memcpy(values, data + at, bytes);
      at += bytes;
      preset.findOrAddEntry(name).assign(floatBlob(groups, values, count));
      ++own;
    }
  };
  const CByteBuffer state = test::hostileState(bufferOf(saved), shape);
  check(state.getSize() > 0);
  return std::vector<uint8_t>(state.getData(), state.getData() + state.getSize());
}

} // namespace

// The instance is built before the runs, so its lasting allocations are
// not taken for the first input's leaks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  instance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  Vst::IComponent* component = instance();
  auto* wrapper = dynamic_cast<CAudioWrapper*>(component);
  check(wrapper != nullptr);
  const int32_t params = wrapper->getCollector()->getParamCount();
  const std::vector<uint8_t> before = saveState(component);
  int32_t own = 0;
  std::vector<uint8_t> state = buildState(before, data, size, own);
  MemoryStream in(state.data(), TSize(state.size()));
  if (component->setState(&in) != kResultOk) check(saveState(component) == before);
  check(wrapper->getCollector()->getParamCount() <= params + own);
  return 0;
}
