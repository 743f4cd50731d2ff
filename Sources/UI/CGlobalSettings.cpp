#include "UI/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// a x b^v; a value that is no number counts as v = 0, and a stored one
// outside 0..1 as its end (no dead or wild drags).
double factor(CAttrValue& value, double a, double b) {
  double v = value.getDouble();
  if (!std::isfinite(v)) v = 0.0;
  v = std::clamp(v, 0.0, 1.0);
  return std::exp(v * std::log(b) + std::log(a));
}

} // namespace

CObject* CGlobalSettings::create() { return createObject<CGlobalSettings>(); }

void CGlobalSettings::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "drag-precision", CGlobalSettings, attrDragPrecision);
  ZEL_ATTR_HANDLER(table, "frames-per-second", CGlobalSettings, attrFramesPerSecond);
  ZEL_ATTR_HANDLER(table, "is-curve-drag-adds-points", CGlobalSettings, attrIsCurveDragAddsPoints);
  ZEL_ATTR_HANDLER(table, "is-eq-auto-click", CGlobalSettings, attrIsEqAutoClick);
  ZEL_ATTR_HANDLER(table, "is-mouse-wheel-on-lists", CGlobalSettings, attrIsMouseWheelOnLists);
  ZEL_ATTR_HANDLER(table, "mouse-wheel-precision", CGlobalSettings, attrMouseWheelPrecision);
  ZEL_ATTR_HANDLER(table, "radial-knob-mode", CGlobalSettings, attrRadialKnobMode);
  ZEL_ATTR_HANDLER(table, "shift-key-precision", CGlobalSettings, attrShiftKeyPrecision);
  ZEL_ATTR_HANDLER(table, "show-knob-labels", CGlobalSettings, attrShowKnobLabels);
  ZEL_ATTR_HANDLER(table, "show-preset-selector", CGlobalSettings, attrShowPresetSelector);
  ZEL_ATTR_HANDLER(table, "show-virtual-keyboard", CGlobalSettings, attrShowVirtualKeyboard);
  ZEL_ATTR_HANDLER(table, "tablet-mode", CGlobalSettings, attrTabletMode);
}

CError* CGlobalSettings::attrDragPrecision(CAttrValue& value) {
  dragPrecision = factor(value, 0.05, 0.02);
  return nullptr;
}

CError* CGlobalSettings::attrFramesPerSecond(CAttrValue& value) {
  framesPerSecond = value.getInt();
  return nullptr;
}

CError* CGlobalSettings::attrIsCurveDragAddsPoints(CAttrValue& value) {
  isCurveDragAddsPoints = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrIsEqAutoClick(CAttrValue& value) {
  isEqAutoClick = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrIsMouseWheelOnLists(CAttrValue& value) {
  isMouseWheelOnLists = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrMouseWheelPrecision(CAttrValue& value) {
  mouseWheelPrecision = factor(value, 0.2, 0.025);
  return nullptr;
}

CError* CGlobalSettings::attrRadialKnobMode(CAttrValue& value) {
  radialKnobMode = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value) {
  shiftKeyPrecision = 1.0 / factor(value, 1.5, 10.0 / 1.5);
  return nullptr;
}

CError* CGlobalSettings::attrShowKnobLabels(CAttrValue& value) {
  showKnobLabels = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrShowPresetSelector(CAttrValue& value) {
  showPresetSelector = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue& value) {
  showVirtualKeyboard = value.getBool();
  return nullptr;
}

CError* CGlobalSettings::attrTabletMode(CAttrValue& value) {
  tabletMode = value.getBool();
  return nullptr;
}

} // namespace zel
