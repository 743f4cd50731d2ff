#include "UI/CView.h"

#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"

namespace zel {

CView::~CView() {
  delete sectorMap;
  delete viewArea;
}

CObject* CView::getWindowObject() {
  CView* root = rootCView ? rootCView : this;
  const CString& path = root->getAttrString("window");
  if (path.isEmpty()) return nullptr;
  return root->findObject(path);
}

bool CView::isDisabledInTree() const {
  for (const CView* v = this; v; v = v->parentCView)
    if (v->disabled) return true;
  return false;
}

} // namespace zel
