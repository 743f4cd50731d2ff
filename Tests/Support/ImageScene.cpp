#include "Support/ImageScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/CWorkerThreadPool.h"

namespace zel::test {

namespace {

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

template <class Work>
class Job : public CWorkerThread {
public:
  Job(Work& work) : work(work) {}
  [[nodiscard]] CError* run() override {
    work();
    return nullptr;
  }

private:
  Work& work;
};

} // namespace

std::unique_ptr<CImageLayer> makeRawLayer(int32_t format, int32_t width, int32_t height, uint32_t seed) {
  auto layer = std::make_unique<CImageLayer>();
  layer->ownPixels.allocate(uint32_t(width) * uint32_t(height) * uint32_t(format));
  uint8_t* p = layer->ownPixels.getData();
  uint32_t state = seed;
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, r = std::min(width, height) * 0.42;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += format) {
      const double d = std::hypot(x - cx, y - cy) - r;
      int32_t a = d <= -1 ? 255 : d >= 1 ? 0 : int32_t(std::lround((1 - d) * 127.5));
      if (format == 4) {
        const int32_t edge = std::min(std::min(x, y), std::min(width - 1 - x, height - 1 - y));
        a = edge >= 2 ? 255 : edge * 110 + 20;
        const uint32_t n = nextRandom(state);
        p[0] = uint8_t(90 + (n & 15));
        p[1] = uint8_t(100 + ((n >> 4) & 15));
        p[2] = uint8_t(120 + ((n >> 8) & 7));
        p[3] = uint8_t(a);
      } else if (format == 2) {
        p[0] = uint8_t(128 + y * 100 / std::max(1, height));
        p[1] = uint8_t(a);
      } else {
        p[0] = uint8_t(a);
      }
    }
  }
  layer->setup(0, width, height, -width / 8, -height / 8, 0, 0, 0, format, -1, layer->ownPixels.getData(), format * 8,
               2.0, 0.0);
  return layer;
}

ImageScene::ImageScene() {
  ramp.build(40, 120, 220, 0.5, 1.0, 0.0);
  background.build(30, 30, 34, 0.5, 1.0, 0.0);
  for (int32_t i = 0; i < 60; ++i) layers.push_back(makeRawLayer(1, 14 + i % 7, 22 + i % 5, uint32_t(i)));
  layers.push_back(makeRawLayer(2, 120, 48, 61));
  layers.push_back(makeRawLayer(4, 128, 128, 62));
  for (int32_t line = 0; line < 12; ++line)
    for (int32_t col = 0; col < 90; ++col)
      draws.push_back({(col * 7 + line * 13) % 60, 8 + col * 11, 12 + line * 26, line % 5 == 2 ? 0.6 : 1.0});
  for (int32_t i = 0; i < 8; ++i) draws.push_back({60, 30 + (i % 4) * 250, 340 + (i / 4) * 60, i % 2 ? 0.5 : 1.0});
  for (int32_t i = 0; i < 6; ++i) draws.push_back({61, 60 + (i % 3) * 320, 470 + (i / 3) * 100, i == 1 ? 0.7 : 1.0});
  panels = {{4, 4, 1010, 320}, {20, 330, 980, 120}, {40, 460, 950, 230}};
}

template <class Work>
void ImageScene::runJobs(int32_t workers, int32_t count, Work work) {
  std::atomic<int32_t> next{0};
  auto drain = [&] {
    for (int32_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  CWorkerThreadPool pool;
  for (int32_t w = 0; w < workers; ++w)
    if (CError* e = pool.submit(new Job<decltype(drain)>(drain))) delete e;
  for (CPersistentThread* worker : pool.workers) worker->startJob();
  drain();
  delete pool.waitAll(true);
}

void ImageScene::prepare(double scale, int32_t workers) {
  std::vector<CImageLayer*>& made = copies[scale];
  if (made.size() == layers.size()) return;
  made.assign(layers.size(), nullptr);
  runJobs(workers, int32_t(layers.size()), [&](int32_t i) { made[size_t(i)] = layers[size_t(i)]->getScaled(scale); });
}

void ImageScene::paintSector(int32_t index, double scale, CLinearBitmap& target) {
  dropError(target.resize(kSectorWidth, kSectorHeight, false));
  const CBitmapRect all{0, 0, kSectorWidth, kSectorHeight};
  const int32_t sx = (index % kColumns) * kSectorWidth, sy = (index / kColumns) * kSectorHeight;
  target.fillRect(all, background, 120, 1.0);
  for (const CBitmapRect& panel : panels) {
    const int32_t x0 = std::max(int32_t(panel.x * scale) - sx, 0), y0 = std::max(int32_t(panel.y * scale) - sy, 0);
    const int32_t x1 = std::min(int32_t((panel.x + panel.w) * scale) - sx, kSectorWidth);
    const int32_t y1 = std::min(int32_t((panel.y + panel.h) * scale) - sy, kSectorHeight);
    if (x0 < x1 && y0 < y1) target.fillRect({x0, y0, x1 - x0, y1 - y0}, background, 200, 0.8);
  }
  for (size_t i = 0; i < draws.size(); ++i) {
    const int32_t x = int32_t(std::floor(draws[i].x * scale)) - sx, y = int32_t(std::floor(draws[i].y * scale)) - sy;
    target.blitImage(blits[i], x, y, all);
  }
}

void ImageScene::paint(double scale, int32_t workers, std::vector<CLinearBitmap>& sectors) {
  if (sectors.size() != size_t(kColumns * kRows)) sectors = std::vector<CLinearBitmap>(size_t(kColumns * kRows));
  prepare(scale, workers);
  const std::vector<CImageLayer*>& made = copies[scale];
  blits.assign(draws.size(), CImageBlit{});
  for (size_t i = 0; i < draws.size(); ++i)
    if (CImageLayer* copy = made[size_t(draws[i].layer)]) prepareImageBlit(blits[i], *copy, ramp, false, draws[i].opacity);
  runJobs(workers, int32_t(sectors.size()), [&](int32_t i) { paintSector(i, scale, sectors[size_t(i)]); });
}

} // namespace zel::test
