#include "UI/CWindowRenderer.h"

#include "UI/CView.h"

namespace zel {

CObject* CWindowRenderer::create() { return createObject<CWindowRenderer>(); }

CView* CWindowRenderer::getRootView() { return dynamic_cast<CView*>(getParent()); }

} // namespace zel
