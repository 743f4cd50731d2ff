#include "Other/CColorSwatch.h"

namespace zel {

CObject* CColorSwatch::create() { return createObject<CColorSwatch>(); }

void CColorSwatch::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CError* CColorSwatch::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  for (CObject* child : getChildren()) {
    if (!child->getAttrBool("is-color")) continue;
    colors.findOrInsert(child->getAttrInt("index"))->value = child->getAttrString("color");
  }
  return nullptr;
}

const CString* CColorSwatch::getColorName(int32_t index) const {
  auto* node = colors.find(index);
  return node ? &node->value : nullptr;
}

} // namespace zel
