#include "Audio/CAudioVizDataMeter.h"

#include "Audio/StreamFields.h"

namespace zel {

CError* CAudioVizDataMeter::write(COutputStream& out) const {
  if (CError* e = CAudioVizData::write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  const double values[2] = {value1, value2};
  if (CError* e = writeF64s(out, values, 2)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioVizDataMeter::read(CInputStream& in) {
  if (CError* e = CAudioVizData::read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readF64s(in, &value1, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readF64s(in, &value2, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CAudioVizData* CAudioVizDataMeter::copyKind() const {
  auto* copy = new CAudioVizDataMeter();
  copy->value1 = value1;
  copy->value2 = value2;
  return copy;
}

} // namespace zel
