#pragma once
// A view of wrapped, marked-up text.

#include "UI/CView.h"

namespace zel {

class CTextView : public CView {
protected:
  ~CTextView() override = default;
};

} // namespace zel
