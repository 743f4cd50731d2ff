#pragma once
// A prepared drawing of one coded image layer: everything CLinearBitmap::
// blitImage needs, filled by prepareImageBlit. The window layer queues
// records whose scaled layer is still being built (next and the pending
// fields) and prepares them once it is ready.
//
// Prepared before the paint jobs start, read-only while they run: any number
// of jobs may draw one record into their own bitmaps at once.

#include <cstdint>

namespace zel {

class CImageLayerData;
class CShadeRamp;

struct CImageBlit {
  // Opacity from which the full-opacity span writers draw.
  static constexpr int32_t kOpaqueFrom = 32640;

  int32_t width = 0;
  int32_t height = 0;
  // The layer's top-left corner relative to the drawing position.
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  // Link of the window layer's queue; drawing ignores it.
  CImageBlit* next = nullptr;
  // 256 shades of 4 bytes (R, G, B, 255).
  const uint8_t* shadeTable = nullptr;
  const CImageLayerData* layer = nullptr;
  int32_t format = 1;
  // In 1/32768; 0 draws nothing.
  int32_t opacity = 0;
  // Kept by the window layer while the scaled layer is built.
  double pendingOpacity = 0.0;
  const CShadeRamp* pendingRamp = nullptr;
  uint8_t pendingIgnore = 0;
  // Opacity below kOpaqueFrom.
  uint8_t partial = 0;
};

// [any thread] Fills the record for drawing the layer with the ramp's shades
// at opacity (times the ramp's opacity unless ignoreRampOpacity). Below
// 0.005, or not a number, only the opacity is set (to 0); a layer of width
// or height 0 also gets opacity 0. A ramp without shades draws white.
void prepareImageBlit(CImageBlit& blit, const CImageLayerData& layer, const CShadeRamp& ramp, bool ignoreRampOpacity,
                      double opacity);

} // namespace zel
