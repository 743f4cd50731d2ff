#include "UI/CTextView.h"

namespace zel {

CView* CTextView::findScrollBar(CView* view) {
  if (!view || !view->scrollable) return nullptr;
  return dynamic_cast<CView*>(view->findObject(CString(".scroller-v.bar")));
}

void CTextView::updateHighlightLayers() {}

} // namespace zel
