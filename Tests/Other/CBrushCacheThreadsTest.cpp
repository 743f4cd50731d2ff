// The brush cache under concurrent first requests: every thread gets the one
// brush of each width, fully built.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Other/CBrushCache.h"

namespace zel {
namespace {

TEST(CBrushCacheThreads, OneBrushAWidth) {
  constexpr int kThreads = 8;
  const double widths[] = {1.0, 2.5, 4.0, 8.0, 15.0, 2.0000001};
  constexpr int kWidths = sizeof(widths) / sizeof(widths[0]);
  CBrushCache cache;
  std::atomic<int> ready{0};
  std::vector<std::vector<const CBrush*>> got(kThreads, std::vector<const CBrush*>(kWidths));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kWidths; ++i) {
        // Each thread walks the widths from another start.
        const int w = (i + t) % kWidths;
        const CBrush& brush = cache.get(widths[w]);
        got[t][w] = &brush;
        // Read the table as a stroke would.
        uint32_t sum = 0;
        for (uint32_t b = 0; b < brush.getTableSize(); b += 97) sum += brush.getTable()[b];
        EXPECT_GT(sum, 0u);
      }
    });
  for (std::thread& t : threads) t.join();
  for (int w = 0; w < kWidths; ++w) {
    EXPECT_EQ(got[0][w]->getWidth(), widths[w]);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t][w], got[0][w]);
  }
}

} // namespace
} // namespace zel
