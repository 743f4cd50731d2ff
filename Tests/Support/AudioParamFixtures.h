#pragma once
// Descriptions made in code for parameter tests, and a listener that records
// the updates the collector sends for one parameter.

#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CUpdateListener.h"

namespace zel::test {

// A description without definition: format, flags, a range per component
// and the "def-values" parsed as plain numbers.
class TestParamInfo : public CAudioParamInfo {
public:
  struct Options {
    const char* name = "test.param";
    int32_t elementSize = 1;
    uint32_t dataType = 0;
    const char* defValues = "0";
    bool storable = false;
    bool singleGroup = false;
    bool singleElement = false;
    double minimum = -1e9;
    double maximum = 1e9;
  };
  explicit TestParamInfo(const Options& o);
};

// A buffer holding a copy of n bytes.
inline CByteBuffer byteBuffer(const void* bytes, uint32_t n) {
  CByteBuffer b;
  b.allocate(n);
  if (n) std::memcpy(b.getData(), bytes, n);
  return b;
}

// What a listener saw of one update.
struct SeenUpdate {
  const void* originator;
  int32_t group, first, count;
  uint8_t mode;
  std::vector<double> values;
  const CAudioParam* param;
};

// Records into its own list, or into a list shared by several recorders
// when one is given (the order of updates across parameters).
class UpdateRecorder : public CUpdateListener {
public:
  UpdateRecorder(CAudioParamCollector* collector, CAudioParam* param, std::vector<SeenUpdate>* shared = nullptr)
      : m_log(shared ? shared : &seen) {
    attach(collector, int64_t(reinterpret_cast<intptr_t>(param)));
  }
  ~UpdateRecorder() override { attach(nullptr, 0); }
  void onUpdate(const CUpdate* update) override;
  std::vector<SeenUpdate> seen;

private:
  std::vector<SeenUpdate>* m_log;
};

} // namespace zel::test
