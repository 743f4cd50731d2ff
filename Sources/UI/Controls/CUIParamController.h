#pragma once
// Drives a control from its UI parameters.

#include "UI/CView.h"

namespace zel {

class CUIParamController : public CView {
protected:
  ~CUIParamController() override = default;
};

} // namespace zel
