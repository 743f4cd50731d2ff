#pragma once
// "ui:global-settings", the object "ui.global-settings": the editor's
// preferences that controls read while dragging, turning the wheel or
// working with a tablet, and the display preferences of knobs, lists and
// text entry. The data binds every attribute to the shared attribute of the
// same name of "ui.global-data", so a change in one editor reaches all.
//
// The three precisions arrive as a position v (normally 0 to 1) on an
// exponential scale and are kept as the factor a control multiplies mouse
// movement or wheel steps with:
//   drag precision        0.05 x 0.02^v          (0.05 .. 0.001)
//   mouse-wheel precision 0.2 x 0.025^v          (0.2 .. 0.005)
//   shift-key precision   1 / (1.5 x (10/1.5)^v) (2/3 .. 0.1)
// A value that is no number counts as v = 0, one outside 0..1 as the
// nearer end. Before a binding applies its value the precisions read 0.
//
// Everything runs on the [main thread].

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CGlobalSettings : public CObject {
public:
  CGlobalSettings() = default;

  static CObject* create();
  // CObject's entries, then the twelve attributes in alphabetical order.
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] virtual CError* attrDragPrecision(CAttrValue& value);
  [[nodiscard]] virtual CError* attrFramesPerSecond(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsCurveDragAddsPoints(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsEqAutoClick(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsMouseWheelOnLists(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMouseWheelPrecision(CAttrValue& value);
  [[nodiscard]] virtual CError* attrRadialKnobMode(CAttrValue& value);
  [[nodiscard]] virtual CError* attrShiftKeyPrecision(CAttrValue& value);
  [[nodiscard]] virtual CError* attrShowKnobLabels(CAttrValue& value);
  [[nodiscard]] virtual CError* attrShowPresetSelector(CAttrValue& value);
  [[nodiscard]] virtual CError* attrShowVirtualKeyboard(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTabletMode(CAttrValue& value);

  // Read by the controls.
  double dragPrecision = 0.0;
  int32_t framesPerSecond = 0;
  bool isCurveDragAddsPoints = true;
  bool isEqAutoClick = false;
  bool isMouseWheelOnLists = false;
  bool radialKnobMode = false;
  bool showKnobLabels = true;
  bool showPresetSelector = false;
  bool showVirtualKeyboard = true;
  bool tabletMode = false;
  double mouseWheelPrecision = 0.0;
  double shiftKeyPrecision = 0.0;

protected:
  ~CGlobalSettings() override = default;
};

} // namespace zel
