// Loads arbitrary bytes as a parameter state into a float parameter of two
// components and a string parameter, every way a state is loaded (every
// group, the reset values, one group, one element, a new default element).
// Whatever the bytes, a load ends in success or an error, nothing reads
// outside them, and a failed load leaves the parameter as it was.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Support/FuzzParamCollector.h"
#include "Support/SameBytes.h"

using namespace zel;

namespace {

class FuzzInfo : public CAudioParamInfo {
public:
  FuzzInfo(const char* infoName, int32_t size, uint32_t type, const char* defValues) {
    elementSize = size;
    dataType = type;
    name = CString(infoName);
    for (int32_t k = 0; k < size; ++k) {
      minimums.add(type ? 0.0 : -100.0);
      maximums.add(type ? 8388608.0 : 100.0);
    }
    delete defaults.parseDefValues(CString(defValues), CAudioParamFormat{size, type, 0, 0}, nullptr);
  }
};

// The descriptions outlive the tree, which releases the parameters.
struct Instance {
  FuzzInfo floatInfo{"f", 2, 0, "1 2,3 4;5 6"};
  FuzzInfo stringInfo{"s", 1, 1, "a,b;c"};
  test::FuzzParamCollector tree;
  CAudioParam* params[2];
  CAudioParamCollector* collector = tree.collector;

  Instance() {
    params[0] = collector->getParam(CString("f"));
    params[1] = collector->getParam(CString("s"));
    params[0]->setInfo(&floatInfo, nullptr, {});
    params[1]->setInfo(&stringInfo, nullptr, {});
  }
};

using test::sameBytes;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static Instance instance;
  struct Way {
    bool toReset;
    int32_t group, element;
  };
  static const Way ways[] = {{false, -1, -1}, {true, -1, -1}, {false, 1, -1}, {false, 1, 2},
                             {false, 9999, 0}, {false, 9999, 2}};
  const Way& way = ways[data[0] % 6];
  CByteBuffer blob;
  blob.allocate(uint32_t(size - 1));
  if (size > 1) std::memcpy(blob.getData(), data + 1, size - 1);
  for (CAudioParam* param : instance.params) {
    CByteBuffer before = param->saveState(nullptr, -1);
    CError* e = param->loadState(blob, nullptr, way.toReset, {}, way.group, way.element, data[0] >> 7);
    if (e) {
      delete e;
      if (!sameBytes(before, param->saveState(nullptr, -1))) __builtin_trap();
    }
    instance.collector->processAudioChanges();
  }
  return 0;
}
