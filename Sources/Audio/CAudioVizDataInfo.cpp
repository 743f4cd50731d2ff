#include "Audio/CAudioVizDataInfo.h"

#include "Audio/StreamFields.h"

namespace zel {

CError* CAudioVizDataInfo::write(COutputStream& out) const {
  if (CError* e = CAudioVizData::write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = out.writeString(text)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, value)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioVizDataInfo::read(CInputStream& in) {
  if (CError* e = CAudioVizData::read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = in.readString(text)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readU32(in, value)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CAudioVizData* CAudioVizDataInfo::copyKind() const {
  auto* copy = new CAudioVizDataInfo();
  copy->text = text;
  copy->value = value;
  return copy;
}

} // namespace zel
