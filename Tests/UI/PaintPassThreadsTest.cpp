// One scene of fills and image blits at scale 1.5 painted sector by sector on
// the worker pool: with 1 and with 4 workers, cold (the scaled copies made
// by the jobs) and warm, the sectors hold the same bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Support/ImageScene.h"
#include "Support/PngSnapshot.h"

namespace zel {
namespace {

bool sameSectors(const std::vector<CLinearBitmap>& a, const std::vector<CLinearBitmap>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].getWidth() != b[i].getWidth() || a[i].getHeight() != b[i].getHeight() ||
        std::memcmp(a[i].getPixels(), b[i].getPixels(), size_t(a[i].getWidth()) * a[i].getHeight() * 4) != 0)
      return false;
  return true;
}

TEST(PaintPassThreads, SameBytesOnAnyWorkerCount) {
  std::vector<CLinearBitmap> one, four, warm;
  {
    test::ImageScene scene;
    scene.paint(1.5, 0, one);
  }
  test::ImageScene scene;
  scene.paint(1.5, 4, four);
  scene.paint(1.5, 4, warm);
  ASSERT_EQ(one.size(), 24u);
  EXPECT_TRUE(sameSectors(one, four));
  EXPECT_TRUE(sameSectors(one, warm));
  for (const auto& layer : scene.layers) EXPECT_EQ(layer->scaledCopyCount(), 1);
  // Something was drawn over the background in every sector that holds images.
  int32_t drawn = 0;
  for (const CLinearBitmap& sector : one) {
    const uint8_t* p = sector.getPixels();
    for (int32_t i = 1; i < sector.getWidth() * sector.getHeight(); ++i)
      if (std::memcmp(p, p + 4 * i, 4) != 0) {
        ++drawn;
        break;
      }
  }
  EXPECT_GE(drawn, 12);
}

// The sectors put together, for review.
TEST(PaintPassThreads, SceneSnapshot) {
  test::ImageScene scene;
  std::vector<CLinearBitmap> sectors;
  scene.paint(1.5, 2, sectors);
  constexpr int32_t kW = test::ImageScene::kColumns * test::ImageScene::kSectorWidth;
  constexpr int32_t kH = test::ImageScene::kRows * test::ImageScene::kSectorHeight;
  std::vector<uint8_t> picture(size_t(kW) * kH * 4);
  for (size_t i = 0; i < sectors.size(); ++i) {
    const int32_t x = int32_t(i) % test::ImageScene::kColumns * test::ImageScene::kSectorWidth;
    const int32_t y = int32_t(i) / test::ImageScene::kColumns * test::ImageScene::kSectorHeight;
    for (int32_t r = 0; r < test::ImageScene::kSectorHeight; ++r)
      std::memcpy(&picture[(size_t(y + r) * kW + x) * 4], sectors[i].pixelAt(0, r), size_t(test::ImageScene::kSectorWidth) * 4);
  }
  EXPECT_FALSE(test::writePngSnapshot("PaintPassScene", picture.data(), kW, kH, kW * 4).empty());
}

} // namespace
} // namespace zel
