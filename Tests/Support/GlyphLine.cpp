#include "Support/GlyphLine.h"

#include <cmath>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"

namespace zel::test {

double drawGlyphLine(CLinearBitmap& bitmap, const CFont& font, const std::u32string& text, double scale, int32_t x,
                     int32_t baseline, const CShadeRamp& ramp) {
  double pen = 0.0;
  const CBitmapRect clip{0, 0, bitmap.getWidth(), bitmap.getHeight()};
  for (char32_t c : text) {
    const CImage* glyph = font.getImage(int32_t(c));
    if (!glyph) glyph = font.getImage(164);
    if (!glyph) continue;
    CImageLayer* layer = glyph->layers[0];
    if (CImageLayer* copy = layer->getScaled(scale)) {
      CImageBlit blit;
      prepareImageBlit(blit, *copy, ramp, false, 1.0);
      bitmap.blitImage(blit, x + int32_t(std::lround(pen * scale)), baseline, clip);
    }
    pen += layer->advance * layer->inverseScale;
  }
  return pen;
}

const std::u32string& latin1Line() {
  static const std::u32string line = U"Hamburgefonts 0123456789 (g,j;q) ÄÖÜäöüß éèêçñ £¥©®±µ¿ Åø@#%";
  return line;
}

} // namespace zel::test
