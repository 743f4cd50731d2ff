#pragma once
// "ui:color-fill": a flat fill of the view's whole rectangle. The colour is
// the view's own ramp, which another object builds (the colour picker keeps
// its pure hue in it) and then invalidates the view; a view given colour
// slots ("color-slots" or a "ui:view-color-slot") fills with slot 0 of its
// colour table instead, so that its colour states pick the shade. A ramp
// never built fills white. No attributes or events beyond the view's.
//
// [main thread] Everything but draw, which runs on [any thread] of the
// paint pass and only reads.

#include "Other/CShadeRamp.h"
#include "UI/CView.h"

namespace zel {

class CColorFill : public CView {
public:
  CColorFill() = default;

  // The creator of "ui:color-fill"; its class table is CView's.
  static CObject* create();

  // Notes whether the colour table has slots of its own; always drawable.
  bool isDrawable() override;
  // [any thread] Fills paint layer 0 with shade 255 at the view's draw opacity.
  void draw(CSectorMap::CSector& sector) override;

  // The view's own colour: build it, then invalidate the view.
  CShadeRamp ramp;

protected:
  ~CColorFill() override = default;

private:
  // Fill with slot 0 of the colour table; set by isDrawable.
  bool useSlotColor = false;
};

} // namespace zel
