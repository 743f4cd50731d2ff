#pragma once
// Raw image layers shaped like the editor's (glyphs, a button face, a
// texture) and a scene of them painted sector by sector at one scale on the
// worker pool, the way the paint pass draws: each sector a bitmap of its
// own, the scaled copies made by whichever job first needs them.

#include <cstdint>
#include <memory>
#include <vector>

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
  static constexpr int32_t kSectorWidth = 96;
  static constexpr int32_t kSectorHeight = 80;

  // 60 glyph-like format 1 layers, a format 2 button and a format 4 texture.
  ImageScene();

  // Paints every sector at the scale with `workers` extra jobs (the caller
  // paints too); sectors[i] receives sector i.
  void paint(double scale, int32_t workers, std::vector<CLinearBitmap>& sectors);
  // One sector: a background fill, then every layer at its place, clipped.
  void paintSector(int32_t index, double scale, CLinearBitmap& target);

  std::vector<std::unique_ptr<CImageLayer>> layers;
  // Where each layer is drawn in the scene's pixels at scale 1.
  std::vector<std::pair<int32_t, int32_t>> places;
  CShadeRamp ramp;
  CShadeRamp background;
};

} // namespace zel::test
