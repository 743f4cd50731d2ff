#pragma once
// The font compiler behind zel_fontc: the font list (Gfx/Fonts/fonts.xml)
// and the typefaces it names made into font resources with FreeType.
//
// <fonts>
//   <font file="base.fnt" face="DejaVuSans.ttf" ascent="14.5" descent="3.25"
//         third="3.0" height="10.5"/>
//   <extra code="0x2026"/>            <!-- glyphs beyond Latin-1, every font -->
// </fonts>
//
// Image c of a font is the glyph of code point c for U+0020-U+007E,
// U+00A0-U+00FF and the extras the typeface has: unhinted, anti-aliased,
// one raw alpha layer (format 1) drawn at scale 2.0, placed from the pen on
// the baseline (x offset = bitmap left, y offset = -bitmap top), advancing
// by the unhinted, fractional advance. The em size makes a capital H twice
// the font's height tall. The metrics are the list's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

struct FontSpec {
  std::string file; // resource file name, e.g. "base.fnt"
  std::string face; // typeface file name inside the face folder
  double ascent = 0, descent = 0, third = 0, height = 0;
  std::vector<uint32_t> codes; // the code points to draw, ascending
};

// The fonts of the list; errors name sourceName and the line.
std::vector<FontSpec> readFontList(const std::string& sourceName, std::string_view xml);

// The font resource's bytes for one font, its typeface read from faceDir.
std::vector<uint8_t> compileFont(const FontSpec& entry, const std::string& faceDir);

// The em size (pixels at scale 2.0) at which the typeface's capital H is
// 2 x height tall.
double emSizeForHeight(const std::string& facePath, double height);

} // namespace zel::tools
