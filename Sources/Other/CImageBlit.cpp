#include "Other/CImageBlit.h"

#include "Core/RoundSaturated.h"
#include "Other/CImageLayerData.h"
#include "Other/CShadeRamp.h"

namespace zel {

namespace {

// What a ramp without shades draws with.
struct WhiteShades {
  uint8_t bytes[CShadeRamp::kShadeCount * 4];
  WhiteShades() {
    for (uint8_t& b : bytes) b = 255;
  }
};

const uint8_t* whiteShades() {
  static const WhiteShades white;
  return white.bytes;
}

} // namespace

void prepareImageBlit(CImageBlit& blit, const CImageLayerData& layer, const CShadeRamp& ramp, bool ignoreRampOpacity,
                      double opacity) {
  const double e = ignoreRampOpacity ? opacity : opacity * ramp.opacity;
  if (!(e >= 0.005)) {
    blit.opacity = 0;
    return;
  }
  blit.width = layer.width;
  blit.height = layer.height;
  blit.xOffset = layer.xOffset;
  blit.yOffset = layer.yOffset;
  if (layer.width == 0 || layer.height == 0) {
    blit.opacity = 0;
    return;
  }
  blit.format = layer.format;
  blit.shadeTable = ramp.shades ? ramp.shades : whiteShades();
  blit.layer = &layer;
  blit.opacity = roundSaturated<int32_t>(e * 32768.0);
  blit.partial = blit.opacity < CImageBlit::kOpaqueFrom;
}

} // namespace zel
