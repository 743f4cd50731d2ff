// Reads arbitrary bytes as an image set, then scales every layer to 1.0 and
// 1.5 and blits each copy clipped into a 64 x 64 bitmap at a few places.
// Whatever the bytes, reading ends in success or an error, and nothing
// drawn reads or writes outside its memory.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CShadeRamp.h"
#include "Support/FuzzLayerBudget.h"
#include "UI/CLinearBitmap.h"

using namespace zel;

namespace {

// Copies beyond this many pixels cost the run its time, not its coverage.
constexpr int64_t kMaxPixels = 1 << 18;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<CByteBuffer> bytes = test::fuzzInputBytes(data, size);
  if (!bytes) return 0;
  CImageSet set;
  delete set.loadFromMemory(*bytes);

  static CShadeRamp* ramp = [] {
    auto* r = new CShadeRamp;
    r->build(200, 120, 40, 0.5, 0.9, 0.0);
    return r;
  }();
  CLinearBitmap bitmap;
  zel::dropError(bitmap.resize(64, 64, true));
  for (int32_t n = 0; n < set.images.count; ++n) {
    const CImage* image = set.getImage(n);
    if (!image) continue;
    for (CImageLayer* layer : image->layers) {
      for (double scale : {1.0, 1.5}) {
        CImageLayer* copy = test::scaledWithinBudget(*layer, scale, kMaxPixels);
        if (!copy) continue;
        for (double opacity : {1.0, 0.5}) {
          CImageBlit blit;
          prepareImageBlit(blit, *copy, *ramp, false, opacity);
          bitmap.blitImage(blit, -7, 3, {0, 0, 64, 64});
          bitmap.blitImage(blit, 40, -5, {5, 6, 50, 40});
        }
      }
    }
  }
  return 0;
}
