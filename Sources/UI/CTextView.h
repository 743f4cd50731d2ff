#pragma once
// A view of wrapped, marked-up text.

#include "UI/CView.h"

namespace zel {

class CTextView : public CView {
public:
  // [main thread] The vertical scroller bar (".scroller-v.bar") of a
  // scrollable view; null for any other view.
  static CView* findScrollBar(CView* view);

  // [main thread] Brings the caret, hover and selection paint layers in line
  // with the text model before it invalidates a rectangle.
  void updateHighlightLayers();

protected:
  ~CTextView() override = default;
};

} // namespace zel
