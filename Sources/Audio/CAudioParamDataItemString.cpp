#include "Audio/CAudioParamDataItemString.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CAudioParamDataItem* CAudioParamDataItemString::clone() const { return new CAudioParamDataItemString(text); }

CError* CAudioParamDataItemString::save(COutputStream& out) const {
  if (CError* e = out.writeString(text)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioParamDataItemString::load(CInputStream& in) {
  if (CError* e = in.readString(text)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (text.equals(" ")) text.assign("");
  return nullptr;
}

} // namespace zel
