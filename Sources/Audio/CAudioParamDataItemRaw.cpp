#include "Audio/CAudioParamDataItemRaw.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const {
  auto* copy = new CAudioParamDataItemRaw();
  copy->bytes.assign(bytes);
  return copy;
}

CError* CAudioParamDataItemRaw::save(COutputStream& out) const {
  if (CError* e = out.writeBlock(bytes)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioParamDataItemRaw::load(CInputStream& in) {
  if (CError* e = in.readBlock(bytes)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
