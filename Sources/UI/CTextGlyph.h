#pragma once
// One laid-out glyph of a text line: a font glyph or an inline image, held by
// value in its line. Its x is not stored: it is the line's x plus the
// advances of the glyphs before it, plus the line's extra per blank after
// each blank.
//
// [main thread] Filled by the layout; read by the model and the drawing.

#include <cstdint>

namespace zel {

class CImage;

struct CTextGlyph {
  // 0 the text colour, 1 the first extra colour, 2 the second.
  uint32_t colorChoice = 0;
  CImage* image = nullptr; // not owned
  // Into the paragraph's colour list; -1 for none.
  int32_t colorIndex = -1;
  double advance = 0.0;
  bool noColor = true;
  bool isText = true;
  bool isRule = false;
  bool isBlank = false;
  // Of the character, or of the '[' of its tag.
  uint32_t index = 0;
  double shiftY = 0.0;
};

} // namespace zel
