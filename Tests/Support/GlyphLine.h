#pragma once
// A line of text drawn as the editor draws it: each glyph's coded layer at
// the scale, placed from the pen on the baseline, the pen advancing by the
// glyph's advance / its scale in units. Characters without a glyph draw the
// font's image 164 when it has one.

#include <cstdint>
#include <string>

#include "Other/CShadeRamp.h"
#include "UI/CLinearBitmap.h"

namespace zel {
class CFont;
}

namespace zel::test {

// Draws the code points from x (pixels) with the baseline at row baseline;
// gives the pen's end in units from x / scale.
double drawGlyphLine(CLinearBitmap& bitmap, const CFont& font, const std::u32string& text, double scale, int32_t x,
                     int32_t baseline, const CShadeRamp& ramp);

// 60 Latin-1 characters: letters, digits, punctuation and accented letters.
const std::u32string& latin1Line();

} // namespace zel::test
