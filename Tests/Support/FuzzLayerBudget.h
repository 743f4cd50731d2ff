#pragma once
// What the fuzz targets that read images from arbitrary bytes share: the
// input as a byte buffer, and a bound on scaling a layer read from it
// (copies beyond a pixel budget cost a run its time, not its coverage).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "Core/CByteBuffer.h"
#include "Other/CImageLayer.h"

namespace zel::test {

// The input as a buffer to read from; none beyond 1 MiB.
inline std::optional<CByteBuffer> fuzzInputBytes(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return std::nullopt;
  CByteBuffer bytes{int32_t(size)};
  if (size) std::memcpy(bytes.getData(), data, size);
  return bytes;
}

// Whether the layer and its copy at the scale stay within maxPixels each.
inline bool layerWithinBudget(const CImageLayer& layer, double scale, int64_t maxPixels) {
  if (int64_t(layer.width) * layer.height > maxPixels) return false;
  const CImageLayer::Geometry g = layer.getScaledGeometry(scale);
  return g.width >= 0 && g.height >= 0 && int64_t(g.width) * g.height <= maxPixels;
}

// The layer's copy at the scale; null when it has none, or when the layer
// is raw and it or its copy would exceed maxPixels.
inline CImageLayer* scaledWithinBudget(CImageLayer& layer, double scale, int64_t maxPixels) {
  if (!layer.coded && !layerWithinBudget(layer, scale, maxPixels)) return nullptr;
  return layer.getScaled(scale);
}

} // namespace zel::test
