#include "Audio/CAudioParamRemapDef.h"

namespace zel {

CError* CAudioParamRemapDef::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  oldNames.clear();
  newNames.clear();
  const CString& orig = getAttrString("orig");
  const CString& renamed = getAttrString("new");
  if (!orig.isEmpty() && !renamed.isEmpty()) {
    oldNames.add(orig);
    newNames.add(renamed);
  }
  for (CObject* child : getChildren()) {
    if (!child->getTag().equals("content")) continue;
    const CString& text = child->getAttrString("value");
    if (text.isEmpty()) continue;
    if (CError* e = addPairs(text)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (oldNames.count == 0)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
  return nullptr;
}

CError* CAudioParamRemapDef::addPairs(const CString& text) {
  CStringArray parts, pieces;
  CString semicolon(";");
  text.split(parts, text.find(semicolon) >= 0 ? ';' : ' ', true, true);
  for (const CString* part : parts) {
    part->split(pieces, '=', true, true);
    if (pieces.count != 2)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.",
                       text);
    oldNames.add(pieces[0]->trim());
    newNames.add(pieces[1]->trim());
  }
  return nullptr;
}

} // namespace zel
