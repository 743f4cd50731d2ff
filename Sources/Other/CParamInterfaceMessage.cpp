#include "Other/CParamInterfaceMessage.h"

namespace zel {

CError* CParamInterfaceMessage::readName(CInputStream& in, CString& name) {
  if (CError* e = in.readString(name)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
