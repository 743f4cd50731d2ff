#pragma once
// "ui:color-picker": the palette colour editor. It draws nothing: it
// coordinates the views its attributes name (object paths from the picker)
// and writes edits into the palette colour selected in the colour list
// ("ui.palette.<name>" from an item "<shown text>;<name>"; an item without
// exactly one ';' selects nothing).
//
// The tone is picked on a hue strip ("spectrum", marker "spectrum-selector") and a
// saturation/value square ("grad", marker "grad-selector", the colour fill
// "color-fill" beneath showing the pure hue), both 256 layout units, or
// typed as six hex digits in the readout "color-readout". Brightness,
// contrast and opacity are sliders on UI parameters (their
// "shared-attribute-value", 0..1); "enabled-checkbox" switches a colour
// with 'e' between the ends of its editable brightness range. The mouse
// and the sliders only mark what changed; each "tick" of "update-timer"
// writes it into the colour, so a drag writes at the timer's rate. Loading
// a colour marks nothing, so opening the editor and selecting colours
// writes nothing. Typed hex text is written at once.
//
// A missing colour or reference skips the step that needs it.
//
// [main thread] Everything.

#include "Core/CTarget.h"
#include "UI/CView.h"

namespace zel {

class CButton;
class CColorFill;
class CDynamicColor;
class CPicture;
class CReadOut;
class CTextView;
class CUIParam;
class CValueList;

// Hue, saturation and value (each 0..1) of a colour of components 0..1.
void rgbToHsv(double r, double g, double b, double& hue, double& saturation, double& value);

class CColorPicker : public CView {
public:
  CColorPicker() = default;

  static CObject* create();
  // The view's table, then the eight events.
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  // The references, the markers at the top-left, the listeners, the
  // selected colour, then the palette's "palette-updated-from-param".
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;

  [[nodiscard]] virtual CError* onBrightnessUpdate();
  [[nodiscard]] virtual CError* onColorReadoutChanged();
  [[nodiscard]] virtual CError* onColorIndexUpdate();
  [[nodiscard]] virtual CError* onContrastUpdate();
  [[nodiscard]] virtual CError* onEnabledUpdate();
  [[nodiscard]] virtual CError* onOpacityUpdate();
  [[nodiscard]] virtual CError* onPaletteUpdatedFromParam();
  [[nodiscard]] virtual CError* onUpdateTimer();

  // Points the picker at the colour of the selected list item and shows
  // its values; clears every pending edit.
  [[nodiscard]] CError* loadSelectedColor();
  // The picked colour as hex text into the readout.
  [[nodiscard]] CError* writePickedTone();
  // A point in pixels relative to the square (the strip).
  void setGradPosition(double x, double y);
  void setSpecPosition(double x, double y);
  // Markers and fill from the readout's hex text; nothing for other text.
  void updateFromTone();

  static constexpr double kSide = 256.0;        // square side, strip height (units)
  static constexpr double kMarkerOffset = 15.0; // the square marker's centre (units)

  CTarget<CUIParam*> brightnessParam;
  CTarget<CColorFill*> colorFill;
  CTarget<CValueList*> colorList;
  CTarget<CTextView*> colorListObject;
  CTarget<CReadOut*> colorReadout;
  CTarget<CUIParam*> contrastParam;
  CTarget<CView*> editGroupBrightness;
  CTarget<CView*> editGroupContrast;
  CTarget<CView*> editGroupEnabled;
  CTarget<CView*> editGroupOpacity;
  CTarget<CView*> editGroupTone;
  CTarget<CButton*> enabledCheckbox;
  CTarget<CPicture*> grad;
  CTarget<CPicture*> gradSelector;
  double saturation = 0.0;
  double value = 0.0;
  bool toneWriteGuard = false;
  bool draggingGrad = false;
  bool draggingSpec = false;
  CTarget<CUIParam*> opacityParam;
  bool brightnessPending = false;
  bool contrastPending = false;
  bool enabledPending = false;
  bool opacityPending = false;
  bool colorPicked = false;
  CTarget<CPicture*> spectrum;
  double hueColor[3] = {0.0, 0.0, 0.0};
  CTarget<CPicture*> spectrumSelector;
  CTarget<CDynamicColor*> currentColor;
  CTarget<CObject*> updateTimer;

protected:
  ~CColorPicker() override = default;

private:
  // The layout scale of the root view.
  double scale();
  bool toneEditable();
  // The slider value of a parameter, 0 without one.
  static double paramValue(CUIParam* param);
};

} // namespace zel
