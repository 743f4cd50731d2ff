#pragma once
// The colour table of a view: colour names resolved through the root
// palette into shade ramps, once per colour state, cached until a change
// marks the table dirty or the root palette object changes. Names are
// relative to the base colour name (the view's "color", "Panel" by default)
// unless they start with '/'; a colour state appends "_" and its name.
// Two lists live here: colour indices, filled by the view classes ("RAW"
// takes a colour the class supplies), and colour slots, filled from the
// data ("color-slots", "ui:view-color-slot").
//
// The ramps belong to the palette, which keeps every record it handed out
// alive until it goes itself: references kept here stay valid across
// "dynamic-palette-updated" (a rebuilt colour changes in place).
//
// [main thread] Every change, and a refresh before the parallel part of the
// paint pass; the render threads then only read.

#include <cstdint>
#include <memory>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"

namespace zel {

class CDynamicPalette;
class CShadeRamp;
class CViewBase;

class CViewColors : public CCheckedObject, public std::enable_shared_from_this<CViewColors> {
public:
  // Data gives slot and index numbers below this; more would let a text
  // make the table grow without limit.
  static constexpr int32_t kMaxDataIndex = 256;

  // [main thread] One empty index name and one empty slot name, the empty
  // colour state selected, the disabled names, no palette, dirty.
  explicit CViewColors(const CString& ownerName);

  // [main thread] A view's table at the view's initialisation, once its
  // parent and root views are linked: with a parent view and a non-empty
  // "shared-color", the table of the view that path names (shared, an error
  // when it has none); otherwise a new table of its own. A non-empty
  // "disabled-color" replaces both disabled names, in a shared table too. A
  // root view takes the palette "ui.palette" (required; a change marks the
  // table dirty) and follows its "dynamic-palette-updated". An own table
  // then gets the root view's table as root colours, the base name "Panel",
  // the base colour state of the view's state data and the "color-slots".
  // Tables are held by shared pointers, so that a shared one outlives
  // whichever of its views goes first.
  [[nodiscard]] static CError* setUpForView(CViewBase* view, std::shared_ptr<CViewColors>& colors, bool& shared);
  CViewColors(const CViewColors&) = delete;
  CViewColors& operator=(const CViewColors&) = delete;

  // [main thread] Brings the cache up to date.
  void refresh();
  // [main thread] The ramp of a colour index (slot) in the current state,
  // after a refresh; outside the names: logged, the palette's default (null
  // without a palette).
  CShadeRamp* getColor(int32_t index);
  CShadeRamp* getSlotColor(int32_t slot);
  // [any thread] The same in a given colour state (negative: the current
  // one), for drawing that must not switch the shared current state. On
  // the render threads the table has been refreshed before the pass.
  CShadeRamp* getColor(int32_t index, int32_t state);
  CShadeRamp* getSlotColor(int32_t slot, int32_t state);
  // The index of a colour state; -1 when the table lacks it.
  int32_t findState(const CString& stateName) const;

  // [main thread] Names; each change marks the table dirty.
  void setColorName(int32_t index, const CString& name);
  void setRawColor(int32_t index, CShadeRamp* color);
  void setSlotName(int32_t slot, const CString& name);
  // [main thread] The "color-slots" text: parts between '|' (empty ones
  // skipped) name slots 0, 1, ...; "." is the empty name.
  void setSlotNames(const CString& text);
  void setBaseName(const CString& name);
  // [main thread] "disabled-color": both disabled names.
  void setDisabledName(const CString& name);
  void setGradientPosition(double position);
  // [main thread] Appends a colour state seen first and makes it current.
  void selectState(const CString& stateName);
  void setRootColors(CViewColors* root) { rootColors = root; }
  // [main thread] The root view's table is given the palette directly.
  void setPalette(CDynamicPalette* p) { palette = p; }
  void markDirty() { dirty = true; }

  const CString& getBaseName() const { return baseName; }
  CDynamicPalette* getPalette() const { return palette; }
  int32_t getCurrentState() const { return currentState; }
  const CStringArray& getColorStates() const { return colorStates; }
  const CStringArray& getIndexNames() const { return indexNames; }
  const CStringArray& getSlotNames() const { return slotNames; }
  bool isDirty() const { return dirty; }
  double getChangeTime() const { return changeTime; }
  double getGradientPosition() const { return gradientPosition; }
  // Read by the drawing code after a refresh.
  CShadeRamp* getDisabledColor() const { return disabledColor; }
  CShadeRamp* getDisabledTextColor() const { return disabledTextColor; }
  // The palette name a colour name gives in a colour state.
  CString paletteName(const CString& name, const CString& stateName) const;

private:
  CShadeRamp* resolve(const CString& name, const CString& stateName, double position);
  // Sizes the array to n entries, the new ones null.
  static void resize(CArray<CShadeRamp*>& array, int32_t n);

  CString baseName;
  CArray<CShadeRamp*> resolvedIndices;
  CStringArray indexNames;
  CStringArray slotNames;
  CStringArray colorStates;
  int32_t currentState = 0;
  CShadeRamp* disabledColor = nullptr;
  CString disabledName;
  CShadeRamp* disabledTextColor = nullptr;
  CString disabledTextName;
  CDynamicPalette* palette = nullptr;
  double gradientPosition = 0.0;
  double changeTime = 0.0;
  bool dirty = true;
  CArray<CShadeRamp*> rawColors;
  CViewColors* rootColors = nullptr;
  CArray<CShadeRamp*> resolvedSlots;
  CString ownerName;
};

} // namespace zel
