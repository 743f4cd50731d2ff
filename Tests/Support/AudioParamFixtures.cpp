#include "Support/AudioParamFixtures.h"

#include <gtest/gtest.h>

#include "Support/ObjectTree.h"

namespace zel::test {

TestParamInfo::TestParamInfo(const Options& o) {
  elementSize = o.elementSize;
  dataType = o.dataType;
  singleGroup = o.singleGroup;
  singleElement = o.singleElement;
  storable = o.storable;
  global = o.storable;
  name = CString(o.name);
  visualName = CString(o.name);
  for (int32_t k = 0; k < o.elementSize; ++k) {
    minimums.add(o.dataType ? 0.0 : o.minimum);
    maximums.add(o.dataType ? 8388608.0 : o.maximum);
  }
  CAudioParamFormat format{o.elementSize, o.dataType, uint8_t(o.singleGroup), uint8_t(o.singleElement)};
  EXPECT_EQ(takeMessage(defaults.parseDefValues(CString(o.defValues), format, nullptr)), "");
}

void UpdateRecorder::onUpdate(const CUpdate* update) {
  auto* u = static_cast<const CAudioParamUpdate*>(update);
  const CAudioParamValueBlock& b = *u->block;
  SeenUpdate s{u->sender, b.group, b.first, b.count, b.mode, {}, u->param};
  if (b.values) s.values.assign(b.values, b.values + b.getValueCount());
  m_log->push_back(s);
}

} // namespace zel::test
