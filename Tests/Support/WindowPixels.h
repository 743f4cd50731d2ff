#pragma once
// A headless window's shown pixels, and the same window redrawn from
// nothing: every sector's cache and underlays dropped, the whole root view
// painted. A pass that reuses kept pixels is right when it equals this.

#include <cstdint>
#include <vector>

namespace zel {
class CWindowRenderer;
}

namespace zel::test {

// The headless framebuffer's bytes, row by row.
std::vector<uint8_t> windowPixels(CWindowRenderer* window);
// The window painted whole from nothing (the paint's error lines expected
// empty), then its pixels.
std::vector<uint8_t> fullRedrawPixels(CWindowRenderer* window);

} // namespace zel::test
