#pragma once
// One tinted plane of an image: a colour slot (which colour of the drawing
// view's table tints it) over the layer data, and the coded copies made of
// it for the scales it is drawn at.
//
// Stored layers are raw and never drawn as they are: getScaled hands out a
// coded copy (resampled to the target scale, then run-length coded), made on
// the first request and kept until the layer goes. The copies of every layer
// and the free list of resampler workspaces are guarded by one process-wide
// lock, held only to search or extend a list; resampling and coding run
// outside it, each on its own workspace.
//
// Reading, setup and coding belong to the set's owner; afterwards a layer is
// read-only except for its list of copies, so getScaled and
// getScaledGeometry are [any thread].

#include <cstdint>

#include "Core/CArray.h"
#include "Other/CImageLayerData.h"

namespace zel {

class CImageLayer : public CImageLayerData {
public:
  // Where a copy at another scale lies and how it samples its master.
  struct Geometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    // Master position sampled by copy pixel (0, 0), in master pixels from
    // the master's pixel rectangle, pixels centred on their index.
    double x0 = 0.0;
    double y0 = 0.0;
    // Master pixels per copy pixel.
    double step = 1.0;
  };

  // Most rows a coded copy may have (the block stores its row count in 16 bits).
  static constexpr int32_t kMaxCodedRows = 65535;

  CImageLayer() = default;
  // Deletes the copies, the last first.
  ~CImageLayer();

  // The colour slot (i16, widened with its sign), then the layer data.
  [[nodiscard]] CError* read(CInputStream& in);
  [[nodiscard]] CError* write(COutputStream& out) const;

  // Fills the header for raw pixels of the given bits per pixel and leaves
  // the block alone; a negative fill shade is derived from those pixels.
  void setup(int32_t colorSlot, int32_t width, int32_t height, int32_t xOffset, int32_t yOffset, int32_t extraWidth,
             int32_t extraHeight, int32_t anchorFlags, int32_t format, int32_t fillShade, const uint8_t* raw,
             int32_t bitsPerPixel, double scale, double advance);

  // Replaces the block by the coded form of a raw grid of this layer's width,
  // height and format (bitsPerPixel = format x 8 says where alpha sits; any
  // other depth codes every pixel as opaque). The block becomes the own
  // buffer and coded is set. False, and the layer unchanged, when the size
  // is negative, the height above kMaxCodedRows or the block would reach 2 GiB.
  bool encodePixels(const uint8_t* raw, int32_t bitsPerPixel);

  // The fill shade a negative stored one stands for: format 4, the rounded
  // mean of byte 0 over up to 6 x 6 pixels from (1, 1) (255 when a side is
  // below 2); other formats byte 0 of the first pixel (255 for no pixels).
  static int32_t deriveFillShade(int32_t format, int32_t width, int32_t height, const uint8_t* raw,
                                 int32_t bitsPerPixel);

  // [any thread] The layer to draw at scale s: this layer when it is coded,
  // else its copy at exactly s, made on first use (concurrent first requests
  // all get the copy appended first). Null, and nothing to draw, for a scale
  // not finite and above 0, a copy of more than kMaxCodedRows rows or of
  // 2 GiB or more, or a raw block that does not match the header.
  CImageLayer* getScaled(double s);
  // [any thread] getScaled's result when it needs no copy made: this layer
  // when it is coded, else its copy at exactly s when one exists; null
  // otherwise.
  CImageLayer* findScaled(double s);
  // [any thread] Size, offsets and sampling of the copy at scale s.
  Geometry getScaledGeometry(double s) const;

  // [any thread] The copies made so far (under the copies lock).
  int32_t scaledCopyCount() const;

  CArray<CImageLayer*> scaledCopies;
  int32_t colorSlot = 0;

private:
  CImageLayer* findCopy(double s) const;
  CImageLayer* makeCopy(double s);
};

} // namespace zel
