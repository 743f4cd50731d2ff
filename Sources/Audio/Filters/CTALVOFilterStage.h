#pragma once
// One generated filter stage: its kernel set (null when it was generated
// without a kernel context) and its coefficients, divided by a0. Stages
// come from the small-block pools; their user frees them.

#include "Audio/Filters/CTALVOFilterWorkspace.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

struct CTALVOFilterStage : CCheckedObject {
  const CTALVOFilterKernelSet* kernels = nullptr;
  CArray<double> numerator;   // b0, b1[, b2]
  CArray<double> denominator; // a1[, a2]
};

// [audio thread] Deletes every stage of the list and empties it.
void freeFilterStages(CArray<CTALVOFilterStage*>& stages);

} // namespace zel
