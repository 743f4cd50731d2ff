/*
 * Judges a laid-out window by walking its views. The walk gathers views into a map from dotted
 * path to view, and both checks run over that map. One check puts each text a caption may show
 * into the caption and measures it; the other compares pixel rectangles with the window and
 * between siblings. The window must have been laid out before, since the rectangles are read from
 * the view areas as they stand.
 */
#include "Support/WindowChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Support/ObjectTree.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"

namespace zel::test {

std::string text(const Rect& r) {
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
}

Rect pixelRect(CView* v) {
  const CBitmapRect r = CView::roundRectToPixels(v->viewArea->totalRect);
  return {r.x, r.y, r.w, r.h};
}

namespace {

void collect(CView* parent, const std::string& prefix, std::map<std::string, CView*>& out) {
  for (CObject* child : parent->getChildren()) {
    // Skipping a view here skips its whole subtree too, as the recursion is reached only for views
    // that are kept.
    auto* v = dynamic_cast<CView*>(child);
    // A popup's root view lies in its own window.
    if (!v || v->decorative || v->getAttrBool("is-root-view")) continue;
    // Both sides must be 0 to be left out; a view with no width but some height is still listed.
    if (v->viewArea && v->viewArea->totalRect.width == 0 && v->viewArea->totalRect.height == 0) continue;
    const std::string path = prefix + text(v->getShortName());
    // Siblings with the same short name share a path, and the later one replaces the earlier.
    out[path] = v;
    collect(v, path + ".", out);
  }
}

} // namespace

std::map<std::string, CView*> namedViewsBelow(CView* root) {
  std::map<std::string, CView*> out;
  collect(root, "", out);
  return out;
}

// Captions are really changed by this check: each one is left with the last text tried, so run it
// after anything that depends on the titles.
void expectWholeCaptions(CView* root) {
  for (const auto& [name, v] : namedViewsBelow(root)) {
    auto* caption = dynamic_cast<CCaption*>(v);
    if (!caption) continue;
    SCOPED_TRACE(name);
    std::vector<CString> texts{caption->renderer.text};
    const std::string button = ".object0.button.label";
    if (name.ends_with(button)) {
      // Cutting the ending off leaves the list control's own path:
      // "main.mode.object0.button.label" gives "main.mode", whose list is then looked up as
      // ".main.mode.values".
      const std::string array = name.substr(0, name.size() - button.size());
      auto* list = dynamic_cast<CValueList*>(root->findObject(CString(("." + array + ".values").c_str())));
      ASSERT_NE(list, nullptr);
      // Each item as its list shows it: the text before its value.
      const CString separator = list->getAttrString("separator-char");
      for (const CString* item : list->getValues()) {
        // The last separator counts, so with "|" the item "a|b|3" shows as "a|b". An item without
        // one, or a list with no separator, is taken whole.
        const int32_t at = separator.getLength() > 0 ? item->findLast(separator) : -1;
        texts.push_back(at >= 0 ? item->mid(0, at) : *item);
      }
    }
    const CFont* font = caption->renderer.regularFont();
    ASSERT_NE(font, nullptr);
    for (const CString& t : texts) {
      ASSERT_EQ(takeAllLines(caption->setAttribute(CString("title"), t, 1)), "");
      for (int32_t i = 0; i < t.getLength(); ++i) {
        const uint32_t c = t.charAt(i);
        if (c == '[') { // an inline image
          while (i < t.getLength() && t.charAt(i) != ']') ++i;
          continue;
        }
        const CImage* glyph = c < uint32_t(font->images.count) ? font->getImage(int32_t(c)) : nullptr;
        EXPECT_TRUE(glyph && glyph->layers.count > 0) << "no glyph for U+" << std::hex << c << " of '" << text(t) << "'";
      }
      double width = 0, height = 0;
      caption->measureText(width, height, false);
      // The small allowance absorbs floating-point rounding in the measured width.
      EXPECT_LE(width, caption->viewArea->totalRect.width + 0.01) << "'" << text(t) << "'";
    }
  }
}

void expectInsideAndApart(CView* root) {
  const Rect window = pixelRect(root);
  const auto views = namedViewsBelow(root);
  const auto overlaid = [](CView* v) {
    const std::string placement = text(v->getAttrString("placement"));
    return placement == "overlay" || placement.starts_with("scroller");
  };
  for (const auto& [name, v] : views) {
    SCOPED_TRACE(name);
    if (v->viewArea->clipRect.isEmpty()) continue; // scrolled or folded away
    // A scrolled view's content outgrows it on purpose: its box counts.
    const CBitmapRect box = CView::roundRectToPixels(v->viewArea->clipRect);
    const Rect r = v->scrollable ? Rect{box.x, box.y, box.w, box.h} : pixelRect(v);
    EXPECT_GE(r.x, window.x);
    EXPECT_GE(r.y, window.y);
    EXPECT_LE(r.x + r.w, window.x + window.w);
    EXPECT_LE(r.y + r.h, window.y + window.h);
  }
  for (const auto& [a, va] : views)
    for (const auto& [b, vb] : views) {
      // Comparing the names takes each pair once and never a view with itself. Views with
      // different parents are passed over, because a child normally lies over its parent.
      if (a >= b || va->getParent() != vb->getParent() || overlaid(va) || overlaid(vb)) continue;
      const Rect ra = pixelRect(va), rb = pixelRect(vb);
      if (ra.w == 0 || ra.h == 0 || rb.w == 0 || rb.h == 0) continue;
      // Sharing an edge is allowed: a view at x 0 of width 10 and one at x 10 are apart, since 10
      // <= 10.
      const bool apart = ra.x + ra.w <= rb.x || rb.x + rb.w <= ra.x || ra.y + ra.h <= rb.y || rb.y + rb.h <= ra.y;
      EXPECT_TRUE(apart) << a << " " << text(ra) << " and " << b << " " << text(rb);
    }
}

} // namespace zel::test
