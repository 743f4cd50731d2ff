#include "HostLayout.h"

#include <fstream>
#include <sstream>

namespace host {

SRect layout(const std::string& name) {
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
