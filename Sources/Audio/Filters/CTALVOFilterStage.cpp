#include "Audio/Filters/CTALVOFilterStage.h"

namespace zel {

void freeFilterStages(CArray<CTALVOFilterStage*>& stages) {
  for (CTALVOFilterStage* stage : stages) delete stage;
  stages.count = 0;
}

} // namespace zel
