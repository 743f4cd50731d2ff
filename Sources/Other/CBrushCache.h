#pragma once
// Builds each brush width once and shares it: brushes of shift 4, keyed by
// the exact width. Entries are never removed, so a brush handed out stays
// valid as long as the cache.

#include <mutex>

#include "Core/CTreeMap.h"
#include "Other/CBrush.h"

namespace zel {

class CBrushCache {
public:
  // Sub-pixel bits of the cached brushes.
  static constexpr uint32_t kShift = 4;

  CBrushCache() = default;
  CBrushCache(const CBrushCache&) = delete;
  CBrushCache& operator=(const CBrushCache&) = delete;

  // [any thread] The brush of that width, built on the first request under
  // the cache's mutex; 2.0 and 2.0000001 are two brushes. A width that is
  // not finite or below 0 gives the brush of width 0.
  const CBrush& get(double width);

private:
  std::mutex mutex;
  CTreeMap<double, CBrush> brushes;
};

} // namespace zel
