#pragma once
// The product window's named rectangles as the layout table lists them
// (points at UI scale 1, the editor's window at the root's 0, 0): where the
// test host's input finds a control.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace host {

struct SRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int16_t cx() const { return int16_t(x + w / 2); }
  int16_t cy() const { return int16_t(y + h / 2); }
};

// The rectangle of name; an empty one when it is not listed.
inline SRect layout(const std::string& name) {
  std::ifstream in(ZEL_PRODUCT_LAYOUT);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string n;
    SRect r;
    fields >> n >> r.x >> r.y >> r.w >> r.h;
    if (!fields.fail() && n == name) return r;
  }
  return {};
}

} // namespace host
