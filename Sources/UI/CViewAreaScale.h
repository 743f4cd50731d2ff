#pragma once
// The scale record of one root view, shared by every area below it. The
// window's scale code writes all four values and then hands uiScale and
// pixelRatio to the root area's scale slots; code that turns attribute
// numbers into device pixels reads the record.
//
// [main thread]

#include "Core/CCheckedObject.h"

namespace zel {

class CViewAreaScale : public CCheckedObject {
public:
  // Device pixels per point of the screen.
  double pixelRatio = 1.0;
  double invPixelRatio = 1.0;
  // The visual scale times the pixel ratio.
  double uiScale = 1.0;
  double invUIScale = 1.0;
};

} // namespace zel
