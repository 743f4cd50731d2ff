#pragma once
// One laid-out line of a paragraph. The next and previous links chain every
// line of the text in order, across paragraphs.
//
// [main thread] Built by the layout, owned by its paragraph.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "UI/CTextGlyph.h"

namespace zel {

class CTextLine : public CCheckedObject {
public:
  CArray<CTextGlyph> glyphs;
  // Final slot height, and the height before the line-height modifier.
  double height = 0.0;
  double naturalHeight = 0.0;
  CTextLine* next = nullptr;
  // Character index where the line begins.
  uint32_t startIndex = 0;
  // Index of the paragraph that holds it.
  uint32_t paragraph = 0;
  CTextLine* previous = nullptr;
  // Left edge after alignment, and top.
  double x = 0.0;
  double y = 0.0;
  // Added to the y of every glyph when drawing: non-zero when the line holds
  // an image taller than its text.
  double shift = 0.0;
  double width = 0.0;
  // Justification: added after every blank glyph.
  double extraPerBlank = 0.0;
};

} // namespace zel
