#include "Support/ImageScene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Core/CWorkerThreadPool.h"
#include "Other/CImageBlit.h"

namespace zel::test {

namespace {

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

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
  for (int32_t i = 0; i < 60; ++i) {
    layers.push_back(makeRawLayer(1, 14 + i % 7, 22 + i % 5, uint32_t(i)));
    places.push_back({8 + (i % 20) * 27, 10 + (i / 20) * 30});
  }
  layers.push_back(makeRawLayer(2, 120, 48, 61));
  places.push_back({40, 120});
  layers.push_back(makeRawLayer(4, 128, 128, 62));
  places.push_back({200, 100});
}

void ImageScene::paintSector(int32_t index, double scale, CLinearBitmap& target) {
  target.resize(kSectorWidth, kSectorHeight, false);
  const CBitmapRect all{0, 0, kSectorWidth, kSectorHeight};
  target.fillRect(all, background, 200, 1.0);
  const int32_t sx = (index % kColumns) * kSectorWidth, sy = (index / kColumns) * kSectorHeight;
  for (size_t i = 0; i < layers.size(); ++i) {
    CImageLayer* copy = layers[i]->getScaled(scale);
    if (!copy) continue;
    CImageBlit blit;
    prepareImageBlit(blit, *copy, ramp, false, i % 3 == 0 ? 0.6 : 1.0);
    const int32_t x = int32_t(std::floor(places[i].first * scale)) - sx;
    const int32_t y = int32_t(std::floor(places[i].second * scale)) - sy;
    target.blitImage(blit, x, y, all);
  }
}

namespace {

class SectorJob : public CWorkerThread {
public:
  SectorJob(ImageScene& scene, double scale, std::vector<CLinearBitmap>& sectors, std::atomic<int32_t>& next)
      : scene(scene), scale(scale), sectors(sectors), next(next) {}
  CError* run() override {
    drain(scene, scale, sectors, next);
    return nullptr;
  }
  static void drain(ImageScene& scene, double scale, std::vector<CLinearBitmap>& sectors, std::atomic<int32_t>& next) {
    for (int32_t i; (i = next.fetch_add(1)) < int32_t(sectors.size());) scene.paintSector(i, scale, sectors[size_t(i)]);
  }

private:
  ImageScene& scene;
  double scale;
  std::vector<CLinearBitmap>& sectors;
  std::atomic<int32_t>& next;
};

} // namespace

void ImageScene::paint(double scale, int32_t workers, std::vector<CLinearBitmap>& sectors) {
  if (sectors.size() != size_t(kColumns * kRows)) sectors = std::vector<CLinearBitmap>(size_t(kColumns * kRows));
  std::atomic<int32_t> next{0};
  CWorkerThreadPool pool;
  for (int32_t w = 0; w < workers; ++w)
    if (CError* e = pool.submit(new SectorJob(*this, scale, sectors, next))) delete e;
  for (CPersistentThread* worker : pool.workers) worker->startJob();
  SectorJob::drain(*this, scale, sectors, next);
  delete pool.waitAll(true);
}

} // namespace zel::test
