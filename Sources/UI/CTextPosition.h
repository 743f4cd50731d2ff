#pragma once
// A place in the text of a text model: the line that holds it (by the top y
// of that line), the character index into its paragraph's stored text (tags
// included) and the pen x there. The paragraph of a position is the
// paragraph of its line.
//
// [main thread]

#include <cstdint>

namespace zel {

struct CTextPosition {
  // The line y of a position that lies on no line, and of a caret that is not
  // shown.
  static constexpr double kNoLine = -1000.0;
  static constexpr double kNoCaret = -1.0;

  double lineY = kNoCaret;
  uint32_t index = 0;
  double x = 0.0;
  // The x that Up, Down, Page Up and Page Down keep.
  double rememberedX = 0.0;
};

} // namespace zel
