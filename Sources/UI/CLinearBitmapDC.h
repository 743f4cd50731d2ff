#pragma once
// A screen bitmap: a software bitmap whose pixels live in a screen image, so
// that what the paint jobs drew into it is shown without a copy. The sector
// map gives each sector of a window one of these: it sets the scale (bitmap
// pixels a view point), the pixel grid (a number of pixels that spans a
// whole number of points at that scale) and the bitmap's rectangle in the
// window's pixel space (origin top left), then sizes it with resize. After
// painting, drawToView shows the part that meets the dirty area.
//
// resize, drawToView and releaseImage run on the [main thread] after the
// paint jobs finished; the paint jobs draw into the pixels in between, one
// job a bitmap, through the ordinary bitmap operations ([any thread] for the
// bitmap's owner).

#include <cstdint>
#include <memory>

#include "UI/CLinearBitmap.h"

namespace zel {

class CDrawSurface;
class CScreenImage;

class CLinearBitmapDC : public CLinearBitmap {
public:
  CLinearBitmapDC();
  // Releases the image first: the pixels are the image's, not the pools'.
  ~CLinearBitmapDC() override;

  // [main thread] Nothing when the size is the current one. Otherwise the
  // old image goes; a width or height of 0 or less, or a store of 2^31 bytes
  // or more, leaves the bitmap empty; else a new image whose pixels are not
  // cleared (clear is ignored). Always null.
  [[nodiscard]] CError* resize(int32_t width, int32_t height, bool clear) override;
  // [main thread] Shows the part of the bitmap that meets the dirty
  // rectangle (window pixel space), widened to the pixel grid, on the view
  // (nothing to show on when null). At scale 1 one bitmap pixel is one
  // point; otherwise the destination is the snapped area divided by the
  // scale, each value rounded half away from zero, so that sectors whose
  // edges lie on the grid meet without gap or overlap.
  void drawToView(CDrawSurface* view, const CBitmapRect& dirty);
  // [main thread] Drops the image; the bitmap is empty.
  void releaseImage();

  // [main thread] Bitmap pixels a view point; one that is not above 0 and
  // finite is taken as 1.
  void setScale(double scale);
  double getScale() const { return scale; }
  // [main thread] A grid below 1 is taken as 1.
  void setPixelGrid(int32_t grid) { pixelGrid = grid < 1 ? 1 : grid; }
  int32_t getPixelGrid() const { return pixelGrid; }
  // [main thread] The bitmap's place in the window's pixel space.
  void setRect(const CBitmapRect& rect) { place = rect; }
  const CBitmapRect& getRect() const { return place; }
  // [main thread] Null while empty.
  const CScreenImage* getImage() const { return image.get(); }

private:
  double scale = 1.0;
  int32_t pixelGrid = 1;
  CBitmapRect place;
  std::unique_ptr<CScreenImage> image;
};

} // namespace zel
