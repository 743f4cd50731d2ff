// Scaled copies asked for from many threads at once: every caller gets the
// one copy appended first, while other threads draw a prepared copy of the
// same layer into their own bitmaps.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Support/ImageScene.h"
#include "UI/CLinearBitmap.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

TEST(CImageLayerThreads, OneCopyPerScale) {
  for (int round = 0; round < 4; ++round) {
    auto layer = test::makeRawLayer(4, 64, 48, uint32_t(round));
    CShadeRamp ramp;
    ramp.buildLinear(200, 100, 50);
    CImageLayer* drawn = layer->getScaled(1.0);
    ASSERT_NE(drawn, nullptr);
    CImageBlit blit;
    prepareImageBlit(blit, *drawn, ramp, false, 0.7);
    CLinearBitmap expected;
    EXPECT_EQ(test::takeMessage(expected.resize(40, 30, true)), "");
    expected.blitImage(blit, 3, 2, {0, 0, 40, 30});

    constexpr int kAskers = 8, kDrawers = 2;
    std::atomic<bool> go{false};
    std::atomic<int> asking{kAskers};
    std::vector<CImageLayer*> got(kAskers, nullptr);
    std::vector<int> mismatches(kDrawers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAskers; ++i)
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        got[size_t(i)] = layer->getScaled(1.25);
        asking.fetch_sub(1);
      });
    for (int i = 0; i < kDrawers; ++i)
      threads.emplace_back([&, i] {
        CLinearBitmap bitmap;
        while (!go.load()) std::this_thread::yield();
        do {
          EXPECT_EQ(test::takeMessage(bitmap.resize(40, 30, false)), "");
          std::memset(bitmap.getPixels(), 0, 40 * 30 * 4);
          bitmap.blitImage(blit, 3, 2, {0, 0, 40, 30});
          mismatches[size_t(i)] += std::memcmp(bitmap.getPixels(), expected.getPixels(), 40 * 30 * 4) != 0;
        } while (asking.load() > 0);
      });
    go.store(true);
    for (std::thread& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (CImageLayer* copy : got) EXPECT_EQ(copy, got[0]);
    EXPECT_EQ(layer->scaledCopyCount(), 2); // 1.0 and 1.25
    for (int m : mismatches) EXPECT_EQ(m, 0);
  }
}

} // namespace
} // namespace zel
