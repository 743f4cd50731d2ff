#pragma once
// A button.

#include "UI/CView.h"

namespace zel {

class CButton : public CView {
protected:
  ~CButton() override = default;
};

} // namespace zel
