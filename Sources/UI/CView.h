#pragma once
// The base class of all views.
//
// What the sector map, the window shared data and the timers read of a view:
// its area (clip rectangle, visibility), z-order, the dynamic, decorative,
// click-through, focusable and disabled flags, its effective opacity, its
// parent and root views, the root's sector map and "window" object.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CObject.h"

namespace zel {

class CSectorMap;
class CViewArea;
class CWindowSharedData;

class CView : public CObject {
public:
  CView() = default;

  // The object named by the root view's "window" attribute (relative to the
  // root view); null when there is none.
  CObject* getWindowObject();
  // The view or one of its parent views is disabled.
  bool isDisabledInTree() const;

  CViewArea* viewArea = nullptr; // owned
  int32_t zOrder = 0;
  bool dynamic = false;
  bool decorative = false;
  bool disabled = false;
  bool clickThrough = false;
  bool focusable = false;
  double effectiveOpacity = 1.0;
  CWindowSharedData* sharedData = nullptr;
  CSectorMap* sectorMap = nullptr; // owned; root views only
  CView* parentCView = nullptr;
  CView* rootCView = nullptr;

protected:
  ~CView() override;
};

} // namespace zel
