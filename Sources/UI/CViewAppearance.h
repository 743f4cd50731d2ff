#pragma once
// What a view shows for one set of states: the active state names joined by
// single blanks in ascending order, the colour state and the image-set range.
// Two appearances count as equal for the cross-fade when their names are.
//
// [main thread] Written by the state layer; the paint pass reads it while
// the main thread waits for the pass.

#include "Core/CString.h"

namespace zel {

struct CViewAppearance {
  CString names;
  CString colorState;
  CString imageSetRange;
};

} // namespace zel
