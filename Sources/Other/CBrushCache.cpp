#include "Other/CBrushCache.h"

#include <cmath>

namespace zel {

const CBrush& CBrushCache::get(double width) {
  // NaN would break the map's order; the brush builds such widths as 0.
  if (!std::isfinite(width) || width < 0) width = 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto* node = brushes.find(width)) return node->value;
  auto* node = brushes.findOrInsert(width);
  try {
    node->value.build(kShift, width);
  } catch (...) {
    // No half-built brush stays behind for the next caller.
    brushes.erase(node);
    throw;
  }
  return node->value;
}

} // namespace zel
