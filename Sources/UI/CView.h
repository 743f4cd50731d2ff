#pragma once
// The base class of every view: every control, panel, list and window root
// view. It completes the view layers (placement, states, control events,
// CViewBase) with the view's own fields, its paint layers, its colour
// table, the sector map of a root view, and the attributes "color",
// "debug-area", "image-set", "image-set-range", "is-gradient-animated" and
// eleven events. A derived class changes an entry's behaviour by overriding
// the virtual operation behind it; its own handlers come after these.
//
// What the sector map, the window shared data and the timers read of a
// view: its area (clip rectangle, visibility), z-order, the dynamic,
// decorative, click-through, focusable and disabled flags, its effective
// opacity, its parent and root views, the root's sector map and the object
// its root names in "window".
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "UI/CViewBase.h"
#include "UI/CViewLayer.h"

namespace zel {

class CImageSet;
class CSectorMap;
class CViewColors;
class CWindowSharedData;

class CView : public CViewBase {
public:
  CView() = default;

  // The creator of "ui:view".
  static CObject* create();
  // The control-event layer's entries, then five attributes and eleven events.
  static void registerHandlers(CClassTable& table);

  // Links the parent and root views and the shared data; a root view makes
  // its sector map.
  CError* init() override;
  // Applies the queued attributes, then remeasures.
  CError* initAttributes() override;

  // The sectors under rect (window pixels) dirty for view, in the root's map.
  void invalidateSectors(const CViewAreaRect& rect, CViewBasePlacement* view) override;
  // A change of visibility: the root's hover is looked at again.
  CError* updateHover() override;
  // The shared data's clock; 0 without it.
  double getTime() override;
  CViewColors* getViewColors() override { return colors; }

  // The object named by the root view's "window" attribute; null when none.
  CObject* getWindowObject();
  // The view or one of its parent views is disabled.
  bool isDisabledInTree() const;

  // Writes the view (object null) or object, its attributes and, for views,
  // its area's placement, then its children, indented by depth, to the log;
  // extraLines (may be null) go first. Lines are cut at 1,023 bytes.
  virtual CError* dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines);
  // Attributes.
  virtual CError* attrColor(CAttrValue& value);
  virtual CError* attrDebugArea(CAttrValue& value);
  virtual CError* attrImageSet(CAttrValue& value);
  virtual CError* attrImageSetRange(CAttrValue& value);
  virtual CError* attrIsGradientAnimated(CAttrValue& value);
  // Events.
  virtual CError* onCloseWindow();
  virtual CError* onDropFiles(CAttrMap& args);
  virtual CError* onDynamicPaletteUpdated();
  virtual CError* onGradientTimer();
  virtual CError* onMinimizeWindow();
  virtual CError* onPreCloseWindow(CAttrMap& args);
  virtual CError* onPopupClosed();
  virtual CError* onPopupCreated(CAttrMap& args);
  virtual CError* onPopupToggle(CAttrMap& args);
  virtual CError* onPopupResult(CAttrMap& args);
  virtual CError* onRequestViewAreaUpdates();
  // Answers the closer named by "window-closer" for the queue "queue-id"
  // with "confirm-close-window" or "deny-close-window", through the bridge
  // when bridged.
  CError* answerCloseRequest(CAttrMap& args, bool confirm, bool bridged);

  // ---- fields, in the order of the view's record
  bool debugArea = false;
  CWindowSharedData* sharedData = nullptr;
  CSectorMap* sectorMap = nullptr; // owned; root views only
  CArray<CViewLayer*> layers;      // owned
  CViewColors* colors = nullptr;   // owned unless sharedColors
  double gradientStart = 0.0;
  CImageSet* imageSet = nullptr;   // not owned
  bool autoRatioX = false;
  bool autoRatioY = false;
  bool sharedColors = false;
  bool drawDisabled = false;
  bool gradientAnimated = false;
  bool popupOpen = false;
  bool drawable = false;
  bool sendViewAreaUpdates = false;
  bool windowDraggable = false;
  CViewAreaRect lastClipRect;
  CViewAreaRect lastTotalRect;
  CTreeMap<CString, CString> popupWindows;
  CView* parentCView = nullptr;
  CString* localPopupName = nullptr; // owned
  CView* rootCView = nullptr;

protected:
  ~CView() override;
  // Leaves the root's sector map first, so that it keeps no pointer to a
  // view that is gone.
  void detachFromParent() override;
};

} // namespace zel
