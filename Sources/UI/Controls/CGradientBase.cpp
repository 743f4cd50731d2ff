#include "UI/Controls/CGradientBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/RoundSaturated.h"
#include "UI/CLinearBitmap.h"
#include "UI/CViewArea.h"

namespace zel {

namespace {

void splitColor(int32_t rgb, uint8_t out[3]) {
  out[0] = uint8_t(rgb >> 16);
  out[1] = uint8_t(rgb >> 8);
  out[2] = uint8_t(rgb);
}

// Beyond this factor every component multiplies to 255 anyway; it keeps
// c x f inside 32 bits.
constexpr double kMaxFactor = 256.0 * 65536.0;

} // namespace

CObject* CGradientBase::create() { return createObject<CGradientBase>(); }

CError* CGradientBase::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  rgbMode = getAttrBool("is-rgb-mode");
  multTop = getAttrDouble("mult-top");
  multCenter = getAttrDouble("mult-center");
  multBottom = getAttrDouble("mult-bottom");
  splitColor(getAttrInt("color-top"), colorTop);
  splitColor(getAttrInt("color-center"), colorCenter);
  splitColor(getAttrInt("color-bottom"), colorBottom);
  return nullptr;
}

bool CGradientBase::isDrawable() {
  viewTop = viewArea ? viewArea->totalRect.y : 0.0;
  viewHeight = viewArea ? viewArea->totalRect.height : 0.0;
  opacity = effectiveDrawOpacity;
  return true;
}

void CGradientBase::draw(CSectorMap::CSector& sector) {
  callBitmapRoutine(sector, [this](CLinearBitmap& bitmap, int32_t, int32_t dy, const CBitmapRect& clip) {
    drawRows(bitmap, dy, clip, viewTop, viewHeight, opacity);
  });
}

void CGradientBase::drawRows(CLinearBitmap& bitmap, int32_t dy, const CBitmapRect& clip, double top,
                             double height, double op) const {
  if (std::fabs(op) <= std::fabs(op) * 2.2204461e-16) return;
  for (int32_t y = clip.y; y < clip.y + clip.h; ++y) {
    double t = (double(y) - dy - top) / height;
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    uint8_t* p = bitmap.pixelAt(clip.x, y);
    if (!rgbMode) {
      const double m = t < 0.5 ? multTop + 2 * t * (multCenter - multTop)
                               : multCenter * (2 - 2 * t) + multBottom * (2 * t - 1);
      const double fd = (m - 1) * (op * 65536) + 65536;
      const int32_t f = fd >= 0 ? int32_t(std::min(fd, kMaxFactor)) : 0;
      if (f == 65536) continue;
      // The row's product of every byte value, so a pixel costs three lookups.
      uint8_t scaled[256];
      // Unsigned: a byte times a factor up to kMaxFactor fits 32 bits only so.
      for (uint32_t c = 0; c < 256; ++c) scaled[c] = uint8_t(std::min(255u, (c * uint32_t(f)) >> 16));
      for (int32_t i = 0; i < clip.w; ++i, p += 4) {
        p[0] = scaled[p[0]];
        p[1] = scaled[p[1]];
        p[2] = scaled[p[2]];
      }
    } else {
      const double u = 2 * t;
      uint8_t c[4] = {0, 0, 0, 255};
      for (int32_t k = 0; k < 3; ++k) {
        const double v = u < 1 ? colorTop[k] * (1 - u) + colorCenter[k] * u
                                : colorCenter[k] * (2 - u) + colorBottom[k] * (u - 1);
        c[k] = uint8_t(std::clamp(roundSaturated<int32_t>(v), 0, 255));
      }
      uint32_t word;
      std::memcpy(&word, c, 4);
      for (int32_t i = 0; i < clip.w; ++i, p += 4) std::memcpy(p, &word, 4);
    }
  }
}

} // namespace zel
