#include "Audio/CAudioParamLink.h"

#include "Audio/CAudioParamValueBlock.h"

namespace zel {

bool CAudioParamLink::isReachedBy(const CAudioParamValueBlock& block) const {
  if (block.group == CAudioParamValueBlock::kAllGroups) return true;
  const bool groupReached = group == block.group || group == -1 || (block.format.singleGroup && block.group == 0);
  if (!groupReached) return false;
  return element == -1 || (block.format.singleElement && block.first == 0) ||
         (element >= block.first && (block.mode == 1 || int64_t(element) < int64_t(block.first) + block.count));
}

void CAudioParamLink::markChanged(const CAudioParamValueBlock& block) const {
  *changed = 1;
  *dirtyMask |= block.group == CAudioParamValueBlock::kAllGroups ? ~uint32_t(0) : uint32_t(1) << (block.group % 32);
}

} // namespace zel
