// Reads arbitrary bytes as a font, then draws a line of its glyphs (missing
// ones as image 164) at scales 1 and 1.5 into a small bitmap. Whatever the
// bytes, reading ends in success or an error, a font read whole has finite,
// non-negative metrics, and nothing drawn reads or writes outside its memory.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CShadeRamp.h"
#include "Support/FuzzLayerBudget.h"
#include "UI/CLinearBitmap.h"

using namespace zel;

namespace {

// Copies beyond this many pixels cost the run its time, not its coverage.
constexpr int64_t kMaxPixels = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<CByteBuffer> bytes = test::fuzzInputBytes(data, size);
  if (!bytes) return 0;
  CFont font;
  CError* error = font.loadFromMemory(*bytes);
  if (!error) {
    const double metrics[] = {font.ascent, font.descent, font.thirdMetric, font.height};
    for (double m : metrics)
      if (!std::isfinite(m) || m < 0.0) std::abort();
  }
  delete error;

  static CShadeRamp* ramp = [] {
    auto* r = new CShadeRamp;
    r->buildLinear(230, 230, 230);
    return r;
  }();
  CLinearBitmap bitmap;
  zel::dropError(bitmap.resize(96, 32, true));
  for (double scale : {1.0, 1.5}) {
    double pen = 0.0;
    for (int32_t c : {0x41, 0x67, 0xE9, 0x2026, 0x10FFFF}) {
      const CImage* glyph = font.getImage(c);
      if (!glyph) glyph = font.getImage(164);
      if (!glyph) continue;
      CImageLayer* layer = glyph->layers[0];
      if (CImageLayer* copy = test::scaledWithinBudget(*layer, scale, kMaxPixels)) {
        CImageBlit blit;
        prepareImageBlit(blit, *copy, *ramp, false, 1.0);
        const double x = std::fmin(std::fmax(pen * scale, -1000.0), 1000.0);
        bitmap.blitImage(blit, int32_t(x), 24, {0, 0, 96, 32});
      }
      if (std::isfinite(layer->advance)) pen += layer->advance * layer->inverseScale;
    }
  }
  return 0;
}
