#pragma once
// One glyph or inline image of a caption as laid out for one paint: where
// its prepared copy goes (window pixels) and the draw record the window's
// prepare jobs fill.
//
// [main thread] Written by the layout; [any thread] read while drawing.

#include <cstdint>

namespace zel {

struct CImageBlit;

struct CCaptionRun {
  int32_t x = 0;
  int32_t y = 0;
  CImageBlit* blit = nullptr; // a draw record of the shared window data
};

} // namespace zel
