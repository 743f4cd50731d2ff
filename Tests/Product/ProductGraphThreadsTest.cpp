// The product's graph rendering on one thread while another automates its
// parameters: changes arrive through the change queue at piece starts.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Support/AudioDataSet.h"
#include "Support/RenderHarness.h"

namespace zel {
namespace {

TEST(ProductGraphThreads, WriterAutomatesWhileTheRenderThreadRuns) {
  test::ProductSharedData data;
  test::RenderHarness h;
  ASSERT_EQ(h.build(8, 48000.0), "");
  constexpr int kWrites = 400;
  std::atomic<bool> writing{true};
  std::atomic<int> pieces{0};
  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      // Wait for the render thread now and then, so that the writes spread
      // over many pieces.
      while (pieces.load() < i / 4 && writing) std::this_thread::yield();
      h.set("modQXRMod.xo-freq", 40.0 + (i * 37) % 250);
      if (i % 10 == 0) h.setElement("modQXRMod.chn-mode", (i / 10) % 8, (i / 10) % 2 ? 1.0 : 0.0);
    }
    h.set("modQXRMod.xo-freq", 150.0);
    writing = false;
  });

  constexpr uint32_t kPiece = 64;
  std::vector<std::vector<double>> buffers(8, std::vector<double>(kPiece));
  std::vector<double*> io;
  for (auto& b : buffers) io.push_back(b.data());
  bool finite = true;
  auto renderOne = [&](uint32_t k) {
    for (uint32_t c = 0; c < 8; ++c)
      for (uint32_t i = 0; i < kPiece; ++i) buffers[c][i] = std::sin(0.01 * (k * kPiece + i) + c);
    h.render(io.data(), io.data(), kPiece);
    for (const auto& b : buffers)
      for (double v : b) finite = finite && std::isfinite(v) && std::abs(v) < 16.0;
  };
  uint32_t k = 0;
  std::thread render([&] {
    while (writing) {
      renderOne(k++);
      pieces.store(int(k));
    }
    renderOne(k++);
  });
  writer.join();
  render.join();
  EXPECT_TRUE(finite);
  // Every write reached the audio side, the last one last.
  EXPECT_EQ(h.param("modQXRMod.xo-freq")->getAudioValues().getValue(0, 0, 0), 150.0);
  EXPECT_EQ(h.param("modQXRMod.chn-mode")->getAudioValues().getValue(0, 7, 0),
            h.param("modQXRMod.chn-mode")->getValue(0, 7));
}

} // namespace
} // namespace zel
