#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

CTALVOFilterStage* CAudioFilterGen::appendStage(CArray<CTALVOFilterStage*>& stages, CTALVOContext* context,
                                                uint32_t kernelSetId) {
  auto* stage = new CTALVOFilterStage();
  if (context) stage->kernels = context->getFilterWorkspace()->getKernelSet(kernelSetId);
  stages.add(stage);
  return stage;
}

} // namespace zel
