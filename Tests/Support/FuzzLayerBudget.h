#pragma once
// The fuzz targets' bound on scaling a layer read from arbitrary bytes:
// copies beyond a pixel budget cost a run its time, not its coverage.

#include <cstdint>

#include "Other/CImageLayer.h"

namespace zel::test {

// Whether the layer and its copy at the scale stay within maxPixels each.
inline bool layerWithinBudget(const CImageLayer& layer, double scale, int64_t maxPixels) {
  if (int64_t(layer.width) * layer.height > maxPixels) return false;
  const CImageLayer::Geometry g = layer.getScaledGeometry(scale);
  return g.width >= 0 && g.height >= 0 && int64_t(g.width) * g.height <= maxPixels;
}

} // namespace zel::test
