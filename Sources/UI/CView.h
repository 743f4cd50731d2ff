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
#include "Core/CStringArray.h"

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

  // Writes the view (object null) or object, its attributes and, for views,
  // its area's placement, then its children, indented by depth, to the log;
  // extraLines (may be null) go first. Lines are cut at 1,023 bytes.
  virtual CError* dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines);
  // "pre-close-window": confirms the window closer's request.
  virtual CError* onPreCloseWindow(CAttrMap& args);
  // Answers the closer named by "window-closer" for the queue "queue-id"
  // with "confirm-close-window" or "deny-close-window", through the bridge
  // when bridged.
  CError* answerCloseRequest(CAttrMap& args, bool confirm, bool bridged);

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
