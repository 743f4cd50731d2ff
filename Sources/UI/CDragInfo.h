#pragma once
// The drag helper a dragging control embeds: between beginDrag and endDrag it
// turns the pointer's moves (window pixels) into steps of its tracked
// values, with a fine mode ("shift-key-precision" of "ui.global-settings"),
// limits (step limits on one axis, or clamps), axis locks, the cursor hidden
// meanwhile, put back where the drag began, or wrapped around the screen
// edges. A dragging helper is registered with the input-device state, so a
// pointer move made by the program (restore, centre, wrap) becomes its new
// reference point instead of a step. In tablet mode the cursor is never
// hidden or moved.
//
// Without "ui.global-settings" a drag steps with factor 1.0 and no tablet
// mode; that is logged once a helper.
//
// [main thread] Everything.

#include <memory>
#include <vector>

#include "Core/CTarget.h"
#include "Platform/CRawInput.h"
#include "UI/CDragTrackedValue.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/CViewAreaRect.h"

namespace zel {

class CGlobalSettings;
class CHIDInfo;
class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
public:
  // Idle, with one tracked value.
  CDragInfo();
  // Ends a running drag.
  ~CDragInfo() override;
  CDragInfo(const CDragInfo&) = delete;
  CDragInfo& operator=(const CDragInfo&) = delete;

  // Starts a drag of view: limits, locks and tracked values fresh, the start
  // point the linked drag's (when given) or the pointer's. Never fails.
  [[nodiscard]] CError* beginDrag(CView* view, CDragInfo* linked, bool vertical, bool hideCursor, bool restorePosition);
  // One step from the pointer's move since the last one (a linked drag
  // applies the steps its values hold); fine multiplies by the
  // shift-key precision. The pointer scale is 1 on this platform.
  void updateDrag(bool fine, bool pointerScale);
  // Ends a running drag: the cursor back at the start point when asked,
  // shown again when the drag hid it.
  void endDrag();
  // Step limits on the drag's axis (y when vertical): a value stops exactly
  // at a limit and moves back only once its raw sum has come back.
  void setAxisLimits(double minimum, double maximum);
  // Clamps the first value's axis at its current position: a maximum when
  // above 0, else a minimum.
  void setLimitAtValue();
  // Clamps so that inner stays inside outer.
  void setLimitsFromRects(const CViewAreaRect& outer, const CViewAreaRect& inner);
  // Moves the cursor to the centre of rect (view pixels) and starts anew from there.
  void centerCursorInRect(const CViewAreaRect& rect);
  // Puts the cursor back at the start point during the drag.
  void restoreCursor();
  // Lets the window wrap the cursor around a near screen edge.
  void wrapAroundCursor();
  // Window pixels from the start point to the pointer; 0 without a view.
  double getDistanceFromStart();
  // The pointer in window pixels.
  void getMousePosition(CScreenPoint& out);
  // Appends a fresh tracked value; owned here.
  CDragTrackedValue* addTrackedValue();
  // The program moved the pointer: the last point follows it.
  void onHIDInfoUpdate() override;

  double multiplier = 1.0;
  bool hasMinX = false, hasMinY = false, hasMaxX = false, hasMaxY = false;
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  std::vector<std::unique_ptr<CDragTrackedValue>> trackedValues;
  CTarget<CGlobalSettings*> globalSettings;
  bool stepLimitMode = false;
  bool lockX = false, lockY = false;
  bool cursorHiddenByDrag = false;
  bool restorePosition = false;
  bool dragging = false;
  bool vertical = false;
  CScreenPoint lastPoint;
  double factor1 = 1.0, factor2 = 1.0;
  CDragInfo* linked = nullptr;
  bool hideCursor = false;
  CScreenPoint startPoint;
  CView* view = nullptr;

private:
  void applyTrackedValue(CDragTrackedValue& value);
  void clearLimits();
  void freshTrackedValues();
  // The settings, or null (logged once) when they are missing.
  CGlobalSettings* settings();
  bool tabletMode();
  CHIDInfo* hidInfo();
  // Hides the cursor for the drag once, unless in tablet mode.
  void hideForDrag();
  bool settingsMissingLogged = false;
};

} // namespace zel
