#include "Audio/Filters/CTALVOFilterParams.h"

namespace zel {

bool CTALVOFilterParams::getValue(const char* name, double* value) const {
  if (!map) return false;
  const auto* node = map->find(name);
  if (!node || node->value < 0 || uint32_t(node->value) >= count) return false;
  *value = values[node->value];
  return true;
}

} // namespace zel
