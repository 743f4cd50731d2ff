#include "Audio/CAudioParamDef.h"

namespace zel {

const CString& CAudioParamDef::attrText(const CString& attrName) {
  auto* entry = getAttributes().find(attrName);
  return entry ? entry->value.getString() : g_emptyString;
}

CError* CAudioParamDef::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  info.elementSize = getAttrInt("element-size");
  if (info.elementSize < 1)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                     getAttrString("element-size"));
  const CString& dataType = getAttrString("data-type");
  info.dataType = dataType.equals("string") ? CAudioParamDataItem::kTypeString
                  : dataType.equals("raw")  ? CAudioParamDataItem::kTypeRaw
                                            : CAudioParamDataItem::kTypeFloat;
  if (info.dataType != CAudioParamDataItem::kTypeFloat && info.elementSize >= 2)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
                     CString::fromInt(info.elementSize));

  info.singleGroup = getAttrBool("is-single-group") ? 1 : 0;
  info.singleElement = getAttrBool("is-single-element") ? 1 : 0;
  info.persistent = getAttrBool("is-persistent") ? 1 : 0;
  info.storable = !info.persistent && getAttrBool("is-storable") ? 1 : 0;
  info.global = info.persistent || info.storable || getAttrBool("is-global") ? 1 : 0;

  info.visualName = getAttrString("visual-name");
  info.name = getFullName();
  info.registryPath = getAttrString("param-registry");

  // "converter", "converter2", ...; the first absent one ends the list, as
  // resolving stops at its empty path anyway.
  info.converterPaths.clear();
  for (int32_t k = 0; k < info.elementSize; ++k) {
    const CString& path = attrText(k == 0 ? CString("converter") : "converter" + CString::fromInt(k + 1));
    info.converterPaths.add(path);
    if (path.isEmpty()) break;
  }
  if (CError* e = info.parseConverterNames()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = info.parseMinMaxValues(getAttrString("min-values"), getAttrString("max-values")))
    return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = info.parseStateNames(getAttrString("state-names"))) return ZEL_PASS_ERROR(e, getFullName());
  readSwitches();
  if (CError* e = info.defaults.parseDefValues(getAttrString("def-values"), info.getFormat(), &info))
    return ZEL_PASS_ERROR(e, getFullName());
  if (info.defaults.getGroupCount() == 0)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamDef_init_NoDefValues No default values specified.");
  return nullptr;
}

void CAudioParamDef::readSwitches() {
  info.switchValues.count = 0;
  info.switchNames.clear();
  CStringArray parts;
  getAttrString("switch-values").split(parts, ',', true, true);
  for (const CString* part : parts) {
    bool ok = false;
    const double value = part->toDouble(&ok);
    if (!ok) {
      info.switchValues.count = 0;
      return;
    }
    info.switchValues.add(value);
  }
  if (info.switchValues.count == 0) return;
  getAttrString("switch-names").split(info.switchNames, ',', true, true);
  while (info.switchNames.count < info.switchValues.count) info.switchNames.addEmpty();
}

} // namespace zel
