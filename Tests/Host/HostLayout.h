#pragma once
// The product window's named rectangles from the layout table (points at UI
// scale 1, the editor's window at the root's 0, 0), as the host's pointer
// reaches its controls.

#include <cstdint>
#include <string>

namespace host {

struct SRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int16_t cx() const { return int16_t(x + w / 2); }
  int16_t cy() const { return int16_t(y + h / 2); }
};

// The rectangle of name; an empty one when it is not listed.
SRect layout(const std::string& name);

} // namespace host
