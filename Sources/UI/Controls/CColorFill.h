#pragma once
// A view filled with one colour.

#include "UI/CView.h"

namespace zel {

class CColorFill : public CView {
protected:
  ~CColorFill() override = default;
};

} // namespace zel
