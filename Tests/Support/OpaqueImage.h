#pragma once
// An image of one opaque alpha layer, width x height pixels at scale 1, for
// the tests of views that size, align or draw images.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"

namespace zel::test {

inline CImage* makeOpaqueImage(int32_t width, int32_t height) {
  std::vector<uint8_t> raw(size_t(width) * size_t(height), 255);
  auto* layer = new CImageLayer();
  layer->setup(0, width, height, 0, 0, 0, 0, 0, 1, 0, raw.data(), width, 1.0, 0.0);
  EXPECT_TRUE(layer->encodePixels(raw.data(), width));
  auto* image = new CImage();
  image->layers.add(layer);
  return image;
}

} // namespace zel::test
