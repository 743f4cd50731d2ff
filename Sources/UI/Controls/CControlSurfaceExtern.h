#pragma once
// The partner a parameter controller may name in "control-surface": an
// external surface that takes over the controller's update rate (its own
// integer "update-fps") and decides, element by element, whether a scale
// gesture may change a value. No surface is built into this product; the
// class only fixes what a controller asks of one.
//
// [main thread] Everything.

#include <cstdint>

#include "UI/CView.h"

namespace zel {

class CUIParam;

class CControlSurfaceExtern : public CView {
public:
  // Whether a scale gesture may change element (an absolute offset within
  // the UI parameter).
  virtual bool isElementScaled(CUIParam* param, uint32_t element) = 0;

protected:
  ~CControlSurfaceExtern() override = default;
};

} // namespace zel
