#pragma once
// Raw image layers shaped like the editor's (glyphs, a button face, a
// texture) and a scene of them painted at one scale the way the paint pass
// draws: first the scaled copies that are missing are made, distinct layers
// spread over the jobs; then the blit records are prepared once, and the
// sectors are painted by the jobs, each sector a bitmap of its own.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"

namespace zel::test {

// A raw layer of the format, scale 2: an anti-aliased disc (format 1 and 2,
// shades varying across for format 2) or a noisy opaque texture with soft
// edges (format 4), from the seed. Its pixels are its own buffer.
std::unique_ptr<CImageLayer> makeRawLayer(int32_t format, int32_t width, int32_t height, uint32_t seed);

class ImageScene {
public:
  static constexpr int32_t kColumns = 6;
  static constexpr int32_t kRows = 4;
  static constexpr int32_t kSectorWidth = 256;
  static constexpr int32_t kSectorHeight = 176;

  // 60 glyph-like format 1 layers set as twelve lines of text, a format 2
  // button drawn eight times and a format 4 texture six times, over panels:
  // a window of 1024 x 704 units, 1536 x 1056 pixels at scale 1.5.
  ImageScene();

  // Paints every sector at the scale with `workers` extra jobs beside the
  // caller; sectors[i] receives sector i (resized to 24 as needed).
  void paint(double scale, int32_t workers, std::vector<CLinearBitmap>& sectors);

  std::vector<std::unique_ptr<CImageLayer>> layers;

private:
  struct Draw {
    int32_t layer;
    int32_t x, y; // scene units
    double opacity;
  };
  // Makes the copies the scene lacks at the scale.
  void prepare(double scale, int32_t workers);
  void paintSector(int32_t index, double scale, CLinearBitmap& target);
  template <class Work>
  void runJobs(int32_t workers, int32_t count, Work work);

  std::vector<Draw> draws;
  std::vector<CBitmapRect> panels; // scene units
  std::map<double, std::vector<CImageLayer*>> copies;
  std::vector<CImageBlit> blits; // one per draw, for the scale painted
  CShadeRamp ramp;
  CShadeRamp background;
};

} // namespace zel::test
