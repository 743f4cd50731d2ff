#pragma once
// A knob.

#include "UI/CView.h"

namespace zel {

class CKnob : public CView {
protected:
  ~CKnob() override = default;
};

} // namespace zel
