#include "Other/CDynamicColor.h"

#include "Other/CDynamicColorData.h"
#include "Other/CDynamicPalette.h"

namespace zel {

namespace {

uint32_t toneOf(const CString& text) { return uint32_t(hexTextToInt(text)); }

} // namespace

CObject* CDynamicColor::create() { return createObject<CDynamicColor>(); }

void CDynamicColor::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "brightness", CDynamicColor, attrColorValue);
  ZEL_ATTR_HANDLER(table, "contrast", CDynamicColor, attrColorValue);
  ZEL_ATTR_HANDLER(table, "hover-brightness", CDynamicColor, attrHoverBrightness);
  ZEL_ATTR_HANDLER(table, "opacity", CDynamicColor, attrColorValue);
  ZEL_ATTR_HANDLER(table, "tone", CDynamicColor, attrColorValue);
  ZEL_ATTR_HANDLER(table, "tone2", CDynamicColor, attrColorValue);
  ZEL_ATTR_HANDLER(table, "tone3", CDynamicColor, attrColorValue);
}

CError* CDynamicColor::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr(&palette, CString("palette"), true)) return ZEL_PASS_ERROR(e, getFullName());
  copyDefaultFrom = getAttrString("copy-default-from");
  ready = false;

  copyParent = getAttrBool("is-copy-parent-color");
  CDynamicColor* parentColor = dynamic_cast<CDynamicColor*>(getParent());
  if (copyParent && !parentColor)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");

  defaultBrightness = getAttrDouble("brightness");
  defaultContrast = getAttrDouble("contrast");
  defaultOpacity = getAttrDouble("opacity");
  defaultTone = toneOf(getAttrString("tone"));
  defaultTone2 = toneOf(getAttrString("tone2"));
  defaultTone3 = toneOf(getAttrString("tone3"));

  if (CError* e = readEditableFeatures()) return e;

  editableBrightnessMin = getAttributes().find("editable-brightness-min") ? getAttrDouble("editable-brightness-min") : -25.0;
  editableBrightnessMax = getAttributes().find("editable-brightness-max") ? getAttrDouble("editable-brightness-max") : 25.0;

  // The key views ask for: the colour's own object name.
  name = getShortName();
  hoverName = name;
  hoverName.append(name.find(CString("_")) < 0 ? "_Hover" : "Hover");

  if (!copyParent) {
    const int32_t gradientSize = getAttrInt("gradient-size");
    if (gradientSize <= 0)
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
    data = palette->getColorData(name, gradientSize, getAttrBool("is-hoverable"));
  }
  palette->registerColor(copyParent ? parentColor : this, name, hoverName);
  return nullptr;
}

CError* CDynamicColor::readEditableFeatures() {
  brightnessEditable = contrastEditable = brightnessSwitch = opacityEditable = toneEditable = false;
  const CString& features = getAttrString("editable-features");
  bool value = true;
  for (int32_t i = 0; i < features.getLength(); ++i) {
    switch (features.charAt(i)) {
      case 'b': brightnessEditable = value; break;
      case 'c': contrastEditable = value; break;
      case 'e': brightnessSwitch = value; break;
      case 'o': opacityEditable = value; break;
      case 't': toneEditable = value; break;
      case '+': value = true; break;
      case '-': value = false; break;
      default:
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CDynamicColor_init_BadEditableFeatures Invalid characters in editable-features attribute.");
    }
  }
  return nullptr;
}

CError* CDynamicColor::attrColorValue(CAttrValue&) {
  if (!ready) return nullptr;
  return update();
}

CError* CDynamicColor::attrHoverBrightness(CAttrValue&) {
  if (!ready || !getAttrBool("is-hoverable")) return nullptr;
  return update();
}

CError* CDynamicColor::update() {
  const double brightness = getAttrDouble("brightness");
  switchedOn = brightness > 0;
  if (copyParent || !data) return nullptr;
  const bool rebuilt = data->update(toneOf(getAttrString("tone")), toneOf(getAttrString("tone2")),
                                    toneOf(getAttrString("tone3")), brightness, getAttrDouble("contrast"),
                                    getAttrDouble("opacity"), getAttrDouble("hover-brightness"));
  if (rebuilt)
    if (CError* e = palette->colorChanged()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
