#include "UI/Controls/CColorPicker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "Other/CColor.h"
#include "Other/CDynamicColor.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"

namespace zel {

namespace {

constexpr double kEpsilon = 2.2204461e-16;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double roundHalfAway(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }
bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kEpsilon; }
bool nearlyZero(double d) { return std::fabs(d) * kEpsilon >= std::fabs(d); }

bool isSixHexDigits(const CString& text) {
  if (text.getLength() != 6) return false;
  for (int32_t i = 0; i < 6; ++i)
    if (text.charAt(i) > 0x7f || !std::isxdigit(int(text.charAt(i)))) return false;
  return true;
}

const CString kSharedValue("shared-attribute-value");

} // namespace

void rgbToHsv(double r, double g, double b, double& hue, double& saturation, double& value) {
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  value = max;
  if (nearlyZero(delta)) {
    hue = saturation = 0.0;
    return;
  }
  saturation = delta / max;
  const double dR = ((max - r) / 6 + delta / 2) / delta;
  const double dG = ((max - g) / 6 + delta / 2) / delta;
  const double dB = ((max - b) / 6 + delta / 2) / delta;
  if (nearlyEqual(r, max))
    hue = dB - dG;
  else if (nearlyEqual(g, max))
    hue = 1.0 / 3 + dR - dB;
  else
    hue = 2.0 / 3 + dG - dR;
  if (hue < 0) hue += 1;
  if (hue > 1) hue -= 1;
}

CObject* CColorPicker::create() { return createObject<CColorPicker>(); }

void CColorPicker::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "brightness-update", CColorPicker, onBrightnessUpdate);
  ZEL_EVENT_HANDLER(table, "color-index-update", CColorPicker, onColorIndexUpdate);
  ZEL_EVENT_HANDLER(table, "color-readout-changed", CColorPicker, onColorReadoutChanged);
  ZEL_EVENT_HANDLER(table, "contrast-update", CColorPicker, onContrastUpdate);
  ZEL_EVENT_HANDLER(table, "enabled-update", CColorPicker, onEnabledUpdate);
  ZEL_EVENT_HANDLER(table, "opacity-update", CColorPicker, onOpacityUpdate);
  ZEL_EVENT_HANDLER(table, "palette-updated-from-param", CColorPicker, onPaletteUpdatedFromParam);
  ZEL_EVENT_HANDLER(table, "update-timer", CColorPicker, onUpdateTimer);
}

CError* CColorPicker::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  toneWriteGuard = draggingGrad = draggingSpec = false;
  // Nothing is pending until the user edits: a tick must not rewrite a
  // colour nobody touched.
  brightnessPending = contrastPending = enabledPending = opacityPending = colorPicked = false;
  return nullptr;
}

CError* CColorPicker::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  const struct {
    CTargetBase* ref;
    const char* attr;
  } refs[] = {{&colorFill, "color-fill"},
              {&colorList, "color-list"},
              {&colorListObject, "color-list-object"},
              {&colorReadout, "color-readout"},
              {&grad, "grad"},
              {&gradSelector, "grad-selector"},
              {&spectrum, "spectrum"},
              {&spectrumSelector, "spectrum-selector"},
              {&updateTimer, "update-timer"},
              {&brightnessParam, "brightness-param"},
              {&contrastParam, "contrast-param"},
              {&enabledCheckbox, "enabled-checkbox"},
              {&opacityParam, "opacity-param"},
              {&editGroupBrightness, "edit-group-brightness"},
              {&editGroupContrast, "edit-group-contrast"},
              {&editGroupEnabled, "edit-group-enabled"},
              {&editGroupOpacity, "edit-group-opacity"},
              {&editGroupTone, "edit-group-tone"}};
  for (const auto& r : refs) {
    r.ref->init(this, CString(), g_emptyString, nullptr, CString(r.attr));
    r.ref->required = true;
  }
  setGradPosition(0, 0);
  setSpecPosition(0, 0);
  colorListObject.listen(CString("selected-paragraph-changed"), CString("color-index-update"));
  brightnessParam.listen(CString("value-changed"), CString("brightness-update"));
  colorReadout.listen(CString("text-changed"), CString("color-readout-changed"));
  contrastParam.listen(CString("value-changed"), CString("contrast-update"));
  enabledCheckbox.listen(CString("state-changed"), CString("enabled-update"));
  opacityParam.listen(CString("value-changed"), CString("opacity-update"));
  updateTimer.listen(CString("tick"), CString("update-timer"));
  if (CError* e = onColorIndexUpdate()) return ZEL_PASS_ERROR(e, getFullName());
  listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("palette-updated-from-param"));
  return nullptr;
}

double CColorPicker::scale() {
  const CViewAreaScale* s = rootCView && rootCView->viewArea ? rootCView->viewArea->scale : nullptr;
  return s && s->uiScale > 0 ? s->uiScale : 1.0;
}

bool CColorPicker::toneEditable() {
  CDynamicColor* color = currentColor.resolve();
  return color && color->isToneEditable();
}

double CColorPicker::paramValue(CUIParam* param) { return param ? param->getAttrDouble("shared-attribute-value") : 0.0; }

void CColorPicker::setGradPosition(double x, double y) {
  const double side = kSide * scale();
  saturation = clamp01(x / side);
  value = 1.0 - clamp01(y / side);
  if (CPicture* marker = gradSelector.resolve(); marker && marker->viewArea) {
    // Borders are given in pixels; the marker's place is in layout units.
    marker->viewArea->setOuterBorderLeft((saturation * kSide - kMarkerOffset) * scale());
    marker->viewArea->setOuterBorderTop(((1.0 - value) * kSide - kMarkerOffset) * scale());
  }
}

void CColorPicker::setSpecPosition(double, double y) {
  const double h = 1.0 - clamp01(y / (kSide * scale()));
  CColor::hueToRGB(h, hueColor[0], hueColor[1], hueColor[2]);
  if (CColorFill* fill = colorFill.resolve()) {
    fill->ramp.build(int32_t(roundHalfAway(255 * hueColor[0])), int32_t(roundHalfAway(255 * hueColor[1])),
                     int32_t(roundHalfAway(255 * hueColor[2])), 0.5, 1.0, 0.0);
    fill->invalidate();
  }
  if (CPicture* marker = spectrumSelector.resolve(); marker && marker->viewArea)
    marker->viewArea->setOuterBorderTop(-kSide * h * scale());
}

CError* CColorPicker::writePickedTone() {
  if (!toneEditable()) return nullptr;
  CReadOut* readout = colorReadout.resolve();
  if (!readout) return nullptr;
  const double white = 1.0 - saturation;
  int c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = int(roundHalfAway(clamp01(hueColor[i] + (1.0 - hueColor[i]) * white) * value * 255));
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c[0], c[1], c[2]);
  if (CError* e = readout->setAttrString(CString("title"), CString(text), 1)) return ZEL_PASS_ERROR(e, getFullName());
  colorPicked = false;
  return nullptr;
}

void CColorPicker::updateFromTone() {
  if (toneWriteGuard) return;
  CReadOut* readout = colorReadout.resolve();
  if (!readout) return;
  const int32_t rgb = hexTextToInt(readout->getAttrString("title"));
  if (rgb == -1) return;
  double hue, sat, val;
  rgbToHsv(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, hue, sat, val);
  const double side = kSide * scale();
  setSpecPosition(0, (1.0 - hue) * side);
  setGradPosition(sat * side, (1.0 - val) * side);
}

CError* CColorPicker::loadSelectedColor() {
  CTextView* listView = colorListObject.resolve();
  CValueList* list = colorList.resolve();
  if (!listView || !list) return nullptr;
  const int32_t index = listView->textModel ? listView->textModel->selectedParagraph : -1;
  const CStringArray& items = list->getTitles();
  CStringArray parts;
  if (index >= 0 && index < items.count && items[index]) items[index]->split(parts, ';', false, true);
  if (parts.count != 2) return nullptr;
  currentColor.init(this, CString("ui.palette.") + *parts[1]);
  currentColor.required = true;
  CDynamicColor* color = currentColor.resolve();
  if (!color) return nullptr;

  if (CReadOut* readout = colorReadout.resolve())
    if (CError* e = readout->setAttrString(CString("title"), color->getAttrString("tone"), 1))
      return ZEL_PASS_ERROR(e, getFullName());
  const double brightness = color->getAttrDouble("brightness");
  const double min = color->getEditableBrightnessMin();
  const double max = color->getEditableBrightnessMax();
  const bool switchable = color->isBrightnessSwitch();
  const bool enabled = brightness > 0;
  // An empty range has no position: the slider shows its start.
  const double position = max != min ? clamp01((brightness - min) / (max - min)) : 0.0;
  if (CUIParam* param = brightnessParam.resolve())
    if (CError* e = param->setAttrDouble(kSharedValue, position, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CButton* button = enabledCheckbox.resolve()) {
    if (CError* e = button->setAttrInt(CString("is-active"), enabled ? 1 : 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
    if (CObject* parent = button->getParent())
      if (CError* e = parent->setAttrInt(CString("checked"), enabled ? 1 : 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CUIParam* param = contrastParam.resolve())
    if (CError* e = param->setAttrDouble(kSharedValue, 1.0 - color->getAttrDouble("contrast"), 1))
      return ZEL_PASS_ERROR(e, getFullName());
  if (CUIParam* param = opacityParam.resolve())
    if (CError* e = param->setAttrDouble(kSharedValue, color->getAttrDouble("opacity"), 1))
      return ZEL_PASS_ERROR(e, getFullName());

  const bool tone = color->isToneEditable();
  const struct {
    CView* view;
    const char* attr;
    int32_t v;
  } sets[] = {
      {grad.resolve(), "opacity", tone},
      {spectrum.resolve(), "opacity", tone},
      {gradSelector.resolve(), "is-hidden", !tone},
      {spectrumSelector.resolve(), "is-hidden", !tone},
      {editGroupBrightness.resolve(), "opacity", color->isBrightnessEditable()},
      {editGroupContrast.resolve(), "opacity", color->isContrastEditable()},
      // The enabled state is the brightness, so its row follows 'b'.
      {editGroupEnabled.resolve(), "opacity", color->isBrightnessEditable()},
      {editGroupOpacity.resolve(), "opacity", color->isOpacityEditable()},
      {editGroupTone.resolve(), "opacity", tone},
      {editGroupBrightness.resolve(), "is-hidden", switchable},
      {editGroupEnabled.resolve(), "is-hidden", !switchable},
  };
  for (const auto& s : sets)
    if (s.view)
      if (CError* e = s.view->setAttrInt(CString(s.attr), s.v, 1)) return ZEL_PASS_ERROR(e, getFullName());
  updateFromTone();
  // Showing a colour is no edit: what the load put into the sliders and the
  // checkbox must not be written back.
  brightnessPending = contrastPending = enabledPending = opacityPending = colorPicked = false;
  return nullptr;
}

CError* CColorPicker::onBrightnessUpdate() {
  brightnessPending = true;
  return nullptr;
}

CError* CColorPicker::onContrastUpdate() {
  contrastPending = true;
  return nullptr;
}

CError* CColorPicker::onEnabledUpdate() {
  enabledPending = true;
  return nullptr;
}

CError* CColorPicker::onOpacityUpdate() {
  opacityPending = true;
  return nullptr;
}

CError* CColorPicker::onColorIndexUpdate() {
  if (CError* e = loadSelectedColor()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CColorPicker::onPaletteUpdatedFromParam() {
  if (CError* e = loadSelectedColor()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CColorPicker::onColorReadoutChanged() {
  CDynamicColor* color = currentColor.resolve();
  CReadOut* readout = colorReadout.resolve();
  if (!color || !readout || !color->isToneEditable()) return nullptr;
  const CString text = readout->getAttrString("title");
  // Anything but a tone puts the colour's tone back on show.
  if (!isSixHexDigits(text)) {
    if (CError* e = readout->setAttrString(CString("title"), color->getAttrString("tone"), 1))
      return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  if (CError* e = color->setAttrString(CString("tone"), text, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CColorPicker::onUpdateTimer() {
  auto lookUp = [this]() -> CDynamicColor* {
    CDynamicColor* color = currentColor.resolve();
    if (!color) consoleWriteFormat(getFullName(), "target null");
    return color;
  };
  if (colorPicked) {
    if (CError* e = writePickedTone()) return ZEL_PASS_ERROR(e, getFullName());
    CDynamicColor* color = lookUp();
    if (!color) return nullptr;
    CReadOut* readout = colorReadout.resolve();
    if (readout && color->isToneEditable()) {
      toneWriteGuard = true;
      CError* e = color->setAttrString(CString("tone"), readout->getAttrString("title"), 1);
      toneWriteGuard = false;
      if (e) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  if (brightnessPending) {
    brightnessPending = false;
    CDynamicColor* color = lookUp();
    if (!color) return nullptr;
    CUIParam* param = brightnessParam.resolve();
    if (param && color->isBrightnessEditable() && !color->isBrightnessSwitch()) {
      const double min = color->getEditableBrightnessMin();
      const double max = color->getEditableBrightnessMax();
      const double b = roundHalfAway(paramValue(param) * (max - min) + min);
      if (CError* e = color->setAttrInt(CString("brightness"), int32_t(b), 1)) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  if (contrastPending) {
    contrastPending = false;
    CDynamicColor* color = lookUp();
    if (!color) return nullptr;
    CUIParam* param = contrastParam.resolve();
    if (param && color->isContrastEditable())
      if (CError* e = color->setAttrDouble(CString("contrast"), 1.0 - paramValue(param), 1))
        return ZEL_PASS_ERROR(e, getFullName());
  }
  if (enabledPending) {
    enabledPending = false;
    CDynamicColor* color = lookUp();
    if (!color) return nullptr;
    CButton* button = enabledCheckbox.resolve();
    if (button && color->isBrightnessEditable() && color->isBrightnessSwitch()) {
      const double b = button->active ? color->getEditableBrightnessMax() : color->getEditableBrightnessMin();
      if (CError* e = color->setAttrDouble(CString("brightness"), b, 1)) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  if (opacityPending) {
    opacityPending = false;
    CDynamicColor* color = lookUp();
    if (!color) return nullptr;
    CUIParam* param = opacityParam.resolve();
    if (param && color->isOpacityEditable())
      if (CError* e = color->setAttrDouble(CString("opacity"), paramValue(param), 1))
        return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CColorPicker::onMousePress(CAttrMap& args) {
  CScreenPoint p;
  if (CPicture* square = grad.resolve(); square && square->getMousePos(p, false, true)) {
    if (toneEditable()) {
      draggingGrad = true;
      setGradPosition(p.x, p.y);
      colorPicked = true;
    }
    return nullptr;
  }
  if (CPicture* strip = spectrum.resolve(); strip && strip->getMousePos(p, false, true)) {
    if (toneEditable()) {
      draggingSpec = true;
      setSpecPosition(p.x, p.y);
      colorPicked = true;
    }
    return nullptr;
  }
  if (CError* e = CView::onMousePress(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CColorPicker::onMouseMove(CAttrMap& args) {
  CScreenPoint p;
  if (draggingGrad) {
    if (CPicture* square = grad.resolve()) {
      square->getMousePos(p, false, true);
      setGradPosition(p.x, p.y);
      colorPicked = true;
    }
    return nullptr;
  }
  if (draggingSpec && toneEditable()) {
    if (CPicture* strip = spectrum.resolve()) {
      strip->getMousePos(p, false, true);
      setSpecPosition(p.x, p.y);
      colorPicked = true;
    }
    return nullptr;
  }
  if (CError* e = CView::onMouseMove(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CColorPicker::onMouseRelease(CAttrMap& args) {
  draggingGrad = draggingSpec = false;
  if (CError* e = CView::onMouseRelease(args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
