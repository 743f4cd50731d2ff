#include "Audio/Filters/CAudioFilterSerialGenItem.h"

#include "Core/CStringArray.h"

namespace zel {

namespace {

void parseList(const CString& text, CArray<double>& out) {
  CStringArray pieces;
  text.split(pieces, ',', true, true);
  for (const CString* piece : pieces) {
    bool ok = false;
    const double value = piece->toDouble(&ok);
    out.add(ok ? value : 1.0);
  }
}

} // namespace

CError* CAudioFilterSerialGenItem::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CAudioFilterGen>(&m_gen, CString("fltgen"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  parseList(getAttrString("adjust"), m_factors);
  parseList(getAttrString("adjust-pow"), m_exponents);
  return nullptr;
}

} // namespace zel
