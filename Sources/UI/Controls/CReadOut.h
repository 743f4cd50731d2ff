#pragma once
// A value readout.

#include "UI/CView.h"

namespace zel {

class CReadOut : public CView {
protected:
  ~CReadOut() override = default;
};

} // namespace zel
