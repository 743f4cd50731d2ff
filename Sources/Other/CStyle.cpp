#include "Other/CStyle.h"

#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace zel {

CObject* CStyle::create() { return createObject<CStyle>(); }

void CStyle::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "ui-flat-panels", CStyle, attrUiFlatPanels);
  ZEL_ATTR_HANDLER(table, "ui-shadows", CStyle, attrUiShadows);
  ZEL_ATTR_HANDLER(table, "ui-spotlight", CStyle, attrUiSpotlight);
  ZEL_ATTR_HANDLER(table, "ui-textures", CStyle, attrUiTextures);
  ZEL_EVENT_HANDLER(table, "palette-updated", CStyle, onPaletteUpdated);
}

CError* CStyle::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  palette.init(this, CString("ui.palette"));
  palette.required = true;
  palette.listen(CString("dynamic-palette-updated"), CString("palette-updated"));
  flatPanels.init(this, CString("ui.palette.FlatPanels"));
  largerPanelBorder.init(this, CString("ui.palette.LargerPanelBorder"));
  meterInnerBorder.init(this, CString("ui.palette.MeterInnerBorder"));
  windowSharedData.init(this, CString("ui.window-shared-data"));
  windowSharedData.required = true;
  return nullptr;
}

CError* CStyle::attrUiFlatPanels(CAttrValue&) { return update(); }
CError* CStyle::attrUiShadows(CAttrValue&) { return update(); }
CError* CStyle::attrUiSpotlight(CAttrValue&) { return update(); }
CError* CStyle::attrUiTextures(CAttrValue&) { return update(); }
CError* CStyle::onPaletteUpdated() { return update(); }

bool CStyle::switchedOn(CTarget<CDynamicColor*>& color, bool fallback) {
  CDynamicColor* c = color.resolve();
  return c ? c->isSwitchedOn() : fallback;
}

CError* CStyle::update() {
  const bool flat = switchedOn(flatPanels, true);
  const bool larger = switchedOn(largerPanelBorder, false);
  const bool meter = switchedOn(meterInnerBorder, false);
  if (CError* e = assign(larger, meter, flat, getAttrBool("ui-shadows"), getAttrBool("ui-spotlight"),
                         getAttrBool("ui-textures")))
    return ZEL_PASS_ERROR(e, getFullName());
  repaintWindows();
  return nullptr;
}

CError* CStyle::assign(bool larger, bool meter, bool flat, bool shadows, bool spotlight, bool textures) {
  auto text = [this](const char* name, const char* value) { return setAttribute(CString(name), CString(value), 1); };
  auto number = [this](const char* name, double value) { return setAttrDouble(CString(name), value, 1); };
  auto integer = [this](const char* name, int32_t value) { return setAttrInt(CString(name), value, 1); };
  CError* e = text("frame-spread", larger ? "0.25" : "1");
  if (!e) e = text("title-frame-caption-border", larger ? "B4 R0.5" : "B5.5");
  if (!e) e = text("title-frame-overlay-spread", larger ? "-1.75" : "-1");
  if (!e) e = text("meter-inner-border", meter ? "1" : "0");
  if (!e) e = text("meter-inner-border-spread", meter ? "3" : "2");
  if (!e) e = text("meter-inner-border-spread2", meter ? "5" : "4");
  if (!e) e = integer("is-global-light-hidden", spotlight ? 0 : 1);
  if (!e) e = integer("is-shadow-hidden", shadows ? 0 : 1);
  if (!e) e = number("overlay-gradient-opacity", flat ? 0.0 : spotlight ? 0.66 : 1.0);
  if (!e) e = number("scroller-shadow-opacity", shadows ? 0.33 : 0.0);
  if (textures) {
    if (!e) e = number("overlay-texture-opacity", flat ? 0.75 : 1.0);
    if (!e) e = number("overlay-texture-opacity-bg", 1.0);
    if (!e) e = text("panel-color", "Panel");
    if (!e) e = text("panel-gradient-color", "PanelGradient");
  } else {
    if (!e) e = number("overlay-texture-opacity", flat ? 0.0 : 0.33);
    if (!e) e = number("overlay-texture-opacity-bg", 0.0);
    if (!e) e = text("panel-color", flat ? "Panel" : "RealisticPanel");
    if (!e) e = text("panel-gradient-color", "RealisticPanelGradient");
  }
  return e;
}

void CStyle::repaintWindows() {
  CWindowSharedData* shared = windowSharedData.resolve();
  if (!shared) return;
  // A copy: a window found gone may be dropped from the list meanwhile.
  const std::vector<CString> names = shared->getWindowList();
  for (const CString& name : names) {
    CObject* window = findObject(name);
    if (auto* root = window ? dynamic_cast<CView*>(window->getParent()) : nullptr) root->invalidate();
  }
}

} // namespace zel
