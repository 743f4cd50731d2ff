#pragma once
// A rectangle of the layout in window device pixels: x to the right, y
// downwards. One whose width or height is below 1e-5 counts as empty.

namespace zel {

struct CViewAreaRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool isEmpty() const { return width < 1e-5 || height < 1e-5; }
};

} // namespace zel
