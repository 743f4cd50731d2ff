#pragma once
// "ui:dynamic-color": one named colour of the themable palette, declared in
// the user-interface data under the palette (or under another colour). It
// registers its name and its hover name ("<name>_Hover", or "<name>Hover"
// when the name holds a '_') with the palette named by "palette" and keeps
// the palette's record for its name in step with its attributes: once ready,
// every assignment of "brightness", "contrast", "opacity", "tone", "tone2",
// "tone3" (and of "hover-brightness" on a hoverable colour) feeds the current
// values into the record, and a rebuild tells the palette. A colour with
// "is-copy-parent-color" has no record: its names answer with its parent.
//
// Attributes read at init: "palette", "copy-default-from",
// "is-copy-parent-color", "editable-features" (letters b, c, e, o, t, with
// '+' and '-' switching what the following letters set), "editable-
// brightness-min" and "-max" (-25 and 25 when absent), "gradient-size" (at
// least 1 unless copying the parent), "is-hoverable". Tones are six
// hexadecimal digits; empty or unreadable text is none.
//
// Everything runs on the palette's [main thread]; no locks. A colour lives
// as long as its palette, which keeps pointers to it.

#include <cstdint>

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zel {

class CDynamicColorData;
class CDynamicPalette;

class CDynamicColor : public CObject {
public:
  CDynamicColor() = default;

  static CObject* create();
  // CObject's entries, then "brightness", "contrast", "hover-brightness",
  // "opacity", "tone", "tone2", "tone3".
  static void registerHandlers(CClassTable& table);

  // Finds the palette, reads the defaults and the editable features, takes
  // the record and registers the names. Errors: the palette lookup's,
  // NoParentColor, BadEditableFeatures, BadGradientSize.
  [[nodiscard]] CError* init() override;
  // When ready: update.
  [[nodiscard]] virtual CError* attrColorValue(CAttrValue& value);
  // When ready and hoverable: update.
  [[nodiscard]] virtual CError* attrHoverBrightness(CAttrValue& value);
  // Recomputes from the current attribute values; a rebuild of the record
  // is passed to the palette's colorChanged, whose error is returned.
  [[nodiscard]] CError* update();

  CDynamicColorData* getData() const { return data; }
  CDynamicPalette* getPalette() const { return palette; }
  const CString& getName() const { return name; }
  const CString& getHoverName() const { return hoverName; }
  const CString& getCopyDefaultFrom() const { return copyDefaultFrom; }
  double getEditableBrightnessMin() const { return editableBrightnessMin; }
  double getEditableBrightnessMax() const { return editableBrightnessMax; }
  // Set by the palette once it has applied its parameter.
  bool isReady() const { return ready; }
  void setReady(bool value) { ready = value; }
  bool copiesParent() const { return copyParent; }
  bool isBrightnessEditable() const { return brightnessEditable; }
  bool isContrastEditable() const { return contrastEditable; }
  bool isBrightnessSwitch() const { return brightnessSwitch; }
  bool isOpacityEditable() const { return opacityEditable; }
  bool isToneEditable() const { return toneEditable; }
  // At least one of b, c, o, t; 'e' alone is not.
  bool isEditable() const { return brightnessEditable || contrastEditable || opacityEditable || toneEditable; }
  // Brightness was above 0 at the last recompute.
  bool isSwitchedOn() const { return switchedOn; }
  // Set and cleared by the palette while it applies its parameter.
  bool isLoadedFromParam() const { return loadedFromParam; }
  void setLoadedFromParam(bool value) { loadedFromParam = value; }
  double getDefaultBrightness() const { return defaultBrightness; }
  double getDefaultContrast() const { return defaultContrast; }
  double getDefaultOpacity() const { return defaultOpacity; }
  uint32_t getDefaultTone() const { return defaultTone; }
  uint32_t getDefaultTone2() const { return defaultTone2; }
  uint32_t getDefaultTone3() const { return defaultTone3; }

protected:
  ~CDynamicColor() override = default;

private:
  [[nodiscard]] CError* readEditableFeatures();

  CDynamicColorData* data = nullptr; // the palette's
  CString name;
  CString hoverName;
  CString copyDefaultFrom;
  double editableBrightnessMin = -25.0;
  double editableBrightnessMax = 25.0;
  CDynamicPalette* palette = nullptr;
  bool ready = false;
  bool copyParent = false;
  bool brightnessEditable = false;
  bool contrastEditable = false;
  bool brightnessSwitch = false;
  bool opacityEditable = false;
  bool toneEditable = false;
  bool switchedOn = false;
  bool loadedFromParam = false;
  double defaultBrightness = 0.0;
  double defaultContrast = 0.0;
  double defaultOpacity = 0.0;
  uint32_t defaultTone = 0xFFFFFFFF;
  uint32_t defaultTone2 = 0xFFFFFFFF;
  uint32_t defaultTone3 = 0xFFFFFFFF;
};

} // namespace zel
