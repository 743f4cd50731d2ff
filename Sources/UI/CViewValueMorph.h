#pragma once
// One timed numeric change of a view attribute ("opacity", "width" or
// "height") on the view's clock. A percentage form writes "N.NNNN%" texts.
//
// [main thread]

#include "Core/CString.h"

namespace zel {

struct CViewValueMorph {
  CString name;
  double current = 0.0;
  bool ended = true;
  bool percent = false;
  double start = 0.0;
  double target = 0.0;
  double startTime = 0.0;
  double endTime = 0.0;
};

} // namespace zel
