#pragma once
// "ui:style": turns the user's visual choices into the derived attributes
// that frames, panels, meters, scroll bars and overlays follow through
// expressions. Inputs: its own "ui-shadows", "ui-spotlight" and "ui-textures"
// (bound to global preferences by the data) and whether the palette colours
// "FlatPanels", "LargerPanelBorder" and "MeterInnerBorder" are switched on,
// so the visual features travel with the colour scheme. It recomputes on
// each of its four handled attributes and on the palette's "dynamic-palette-
// updated", then repaints every open window's root view.
//
// The handlers also run while the style is created, before the palette
// (declared after it) exists: missing colours count as flat panels without
// borders until the palette's first update.
//
// [main thread] Everything; no locks.

#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace zel {

class CDynamicColor;
class CDynamicPalette;
class CWindowSharedData;

class CStyle : public CObject {
public:
  CStyle() = default;

  static CObject* create();
  // CObject's entries, then "ui-flat-panels", "ui-shadows", "ui-spotlight",
  // "ui-textures" and the event "palette-updated".
  static void registerHandlers(CClassTable& table);

  // Binds the palette (following its "dynamic-palette-updated"), the three
  // colours and the window shared data.
  [[nodiscard]] CError* init() override;

  // Each only runs update; the flat panels value itself is never read.
  [[nodiscard]] virtual CError* attrUiFlatPanels(CAttrValue& value);
  [[nodiscard]] virtual CError* attrUiShadows(CAttrValue& value);
  [[nodiscard]] virtual CError* attrUiSpotlight(CAttrValue& value);
  [[nodiscard]] virtual CError* attrUiTextures(CAttrValue& value);
  [[nodiscard]] virtual CError* onPaletteUpdated();

  // Assigns the derived attributes, then repaints; the first failing
  // assignment ends it.
  [[nodiscard]] CError* update();

protected:
  ~CStyle() override = default;

private:
  // The colour's switch, or fallback when it does not resolve.
  static bool switchedOn(CTarget<CDynamicColor*>& color, bool fallback);
  [[nodiscard]] CError* assign(bool larger, bool meter, bool flat, bool shadows, bool spotlight, bool textures);
  void repaintWindows();

  CTarget<CDynamicColor*> flatPanels;
  CTarget<CDynamicColor*> largerPanelBorder;
  CTarget<CDynamicColor*> meterInnerBorder;
  CTarget<CDynamicPalette*> palette;
  CTarget<CWindowSharedData*> windowSharedData;
};

} // namespace zel
