#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

CError* CAudioFilterGen::readFilterType(int32_t* type, int32_t last, const char* message) {
  const int32_t value = getAttrInt("type");
  if (uint32_t(value) > uint32_t(last)) return ZEL_ERROR(nullptr, getFullName(), CString(message), getAttrString("type"));
  *type = value;
  return nullptr;
}

CTALVOFilterStage* CAudioFilterGen::appendStage(CArray<CTALVOFilterStage*>& stages, CTALVOContext* context,
                                                uint32_t kernelSetId) {
  auto* stage = new CTALVOFilterStage();
  if (context) stage->kernels = context->getFilterWorkspace()->getKernelSet(kernelSetId);
  stages.add(stage);
  return stage;
}

} // namespace zel
