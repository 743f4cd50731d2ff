#include "UI/CLinearBitmapDC.h"

#include <algorithm>
#include <cmath>

#include "Platform/CDrawSurface.h"
#include "Platform/CScreenImage.h"

namespace zel {

namespace {

// Half away from zero, as the destination rectangle's values are rounded.
double roundAway(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }

} // namespace

CLinearBitmapDC::CLinearBitmapDC() = default;

CLinearBitmapDC::~CLinearBitmapDC() { releaseImage(); }

void CLinearBitmapDC::setScale(double s) { scale = std::isfinite(s) && s > 0 ? s : 1.0; }

void CLinearBitmapDC::releaseImage() {
  width = height = stride = 0;
  pixels = nullptr;
  image.reset();
}

CError* CLinearBitmapDC::resize(int32_t w, int32_t h, bool) {
  if (w == width && h == height) return nullptr;
  releaseImage();
  if (!storeFits(w, h)) return nullptr;
  auto made = std::make_unique<CScreenImage>(w, h);
  if (!made->bitmapData()) return nullptr;
  image = std::move(made);
  pixels = image->bitmapData();
  width = w;
  height = h;
  stride = w * 4;
  return nullptr;
}

void CLinearBitmapDC::drawToView(CDrawSurface* view, const CBitmapRect& dirty) {
  if (!image) return;
  // Window pixel space, in 64 bits: the sums of far-off rectangles stay exact.
  const int64_t left = std::max<int64_t>(dirty.x, place.x);
  const int64_t top = std::max<int64_t>(dirty.y, place.y);
  const int64_t right = std::min(int64_t(dirty.x) + dirty.w, int64_t(place.x) + place.w);
  const int64_t bottom = std::min(int64_t(dirty.y) + dirty.h, int64_t(place.y) + place.h);
  if (left >= right || top >= bottom) return;
  // Outward to the grid; remainders of truncating division.
  const int64_t g = pixelGrid;
  const int64_t x0 = left - left % g, y0 = top - top % g;
  const int64_t x1 = right % g ? right + g - right % g : right;
  const int64_t y1 = bottom % g ? bottom + g - bottom % g : bottom;
  const double ws = double(x1 - x0), hs = double(y1 - y0);
  const CSurfaceRect from{double(x0 - place.x), double(int64_t(place.y) + height - y1), ws, hs};
  if (view) {
    const double boundsHeight = view->boundsHeight();
    if (scale == 1.0) {
      view->drawAtPoint(*image, double(x0), boundsHeight - double(y1), from);
    } else {
      const double dh = roundAway(hs / scale);
      const CSurfaceRect to{roundAway(double(x0) / scale), boundsHeight - (roundAway(double(y0) / scale) + dh),
                            roundAway(ws / scale), dh};
      view->drawInRect(*image, to, from);
    }
  }
  pixels = image->bitmapData();
}

} // namespace zel
