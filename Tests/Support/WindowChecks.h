#pragma once
// Checks of a laid-out window by its views: each view's pixel rectangle,
// the named views below a root, views inside their window and apart from
// their siblings, captions whole.

#include <cstdint>
#include <map>
#include <string>

namespace zel {
class CView;
}

namespace zel::test {

// A view's rectangle in whole pixels.
struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool empty() const { return w <= 0 || h <= 0; }
  bool contains(int32_t px, int32_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool overlaps(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// "x y w h".
std::string text(const Rect& r);
// A view's total rectangle rounded to whole window pixels.
Rect pixelRect(CView* v);
// Every view below root that is neither decorative nor without area (the
// invisible parameter controllers), by its dotted path below root.
std::map<std::string, CView*> namedViewsBelow(CView* root);

// Every caption of a window draws its whole text: each character has a
// glyph of the caption's font (none falls back to the missing-glyph mark)
// and the text fits the caption's box. A list button is checked with each
// value its list may show, not only the current one.
void expectWholeCaptions(CView* root);
// Every view of a window lies inside it, and siblings keep apart (overlays
// and the scroller bars over their lists aside): no button row is wider
// than its window, no control hides another.
void expectInsideAndApart(CView* root);

} // namespace zel::test
