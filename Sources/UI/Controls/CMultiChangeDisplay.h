#pragma once
// Shows the values that one edit changes.

#include "UI/CView.h"

namespace zel {

class CMultiChangeDisplay : public CView {
protected:
  ~CMultiChangeDisplay() override = default;
};

} // namespace zel
