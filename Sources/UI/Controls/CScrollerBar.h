#pragma once
// "ui:scroller-bar": the thumb of a scroller (the view "bar" inside the
// picture "scroller-h" or "scroller-v" of a scrolled view, which the
// parent's "scrolled-view" names). Along its axis it shows the scrolled
// view's window onto its content: offset (0 .. 1 - ratio) and ratio (the
// visible fraction). The scrolled view is the master: after each of its
// layouts ("update-scroller") the bar follows without writing back; user
// actions write "offset-x"/"-y" and "ratio-x"/"-y" of the view and, when
// both are bound, the UI parameters ".ui-param-offset" and
// ".ui-param-ratio", whose changes drive the view the other way.
//
// The drawn thumb is never shorter than 40 layout units (unless the bar
// is); an enlarged thumb always covers the true window. A non-resizeable
// bar sets the parent's state "shown" while the ratio is below 1.
//
// Input: drags of the body (and, when "is-resizeable", of the edges that
// change the ratio), paging while the track is held, stepping by
// "scroll-start"/"scroll-stop" (the arrows), the wheel, "change-ratio-by"
// and two remembered views ("is-snapshots-enabled", double-click). Step and
// page repeats run from the timer "scroll-timer" on the main loop's clock.
// Values that are not finite are ignored, so no NaN reaches the view.
//
// Images of the range: 0 body, 1 end cap, 2 start cap, 3 end handle,
// 4 start handle (resizeable bars).
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable prepared.

#include <cstdint>
#include <memory>

#include "Core/CTarget.h"
#include "UI/CDragInfo.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/Controls/CDragGesture.h"

namespace zel {

class CUpdateTimer;

class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
  CScrollerBar() = default;

  static CObject* create();
  // The view's table with the pointer events sent to the drag gesture, then
  // "scroll-step-size" and the bar's events.
  static void registerHandlers(CClassTable& table);

  // Slots, options, layers, colour slots, the scrolled view.
  [[nodiscard]] CError* init() override;
  // The view's, then the scroll timer.
  [[nodiscard]] CError* initChilds() override;

  // Input: the pointer events reach the bar's drag gesture (DragSteps),
  // which presses, pages and scrolls through these.
  [[nodiscard]] CError* beginPress(bool force, bool allowPaging, double x, double y);
  [[nodiscard]] CError* startScroll(bool paging, double direction, double target);
  void stopScroll() { scrolling = false; }

  // The view's, then the thumb.
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // [any thread]
  void draw(CSectorMap::CSector& sector) override;
  bool isDrawable() override;

  // Both parameters bound: they drive the scrolled view.
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;

  [[nodiscard]] virtual CError* attrScrollStepSize(CAttrValue& value);
  [[nodiscard]] virtual CError* onChangeRatioBy(CAttrMap& args);
  [[nodiscard]] virtual CError* onScrollStart(CAttrMap& args);
  [[nodiscard]] virtual CError* onScrollStop();
  [[nodiscard]] virtual CError* onScrollTimer();
  [[nodiscard]] virtual CError* onScrolledViewChanged();
  [[nodiscard]] virtual CError* onSwitchSnapshot();
  [[nodiscard]] virtual CError* onUpdateScroller();

  // The window along the axis. notify writes the scrolled view and the
  // parameters; moveThumb moves the drawn thumb along.
  [[nodiscard]] CError* setOffset(double value, bool notify, bool moveThumb);
  // mode 1: the end stays; 0: the centre; -1: the start.
  [[nodiscard]] CError* setRatio(double value, int32_t mode, bool notify);
  [[nodiscard]] CError* syncFromScrolledView();
  void layoutThumb();
  [[nodiscard]] CError* switchSnapshot();

  // The bar's length along its axis, in pixels.
  double barLength() const;
  // The minimum thumb length as a fraction of the bar.
  double minThumb() const;

  struct Point {
    int32_t x = 0;
    int32_t y = 0;
  };
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return x <= px && px < x + width && y <= py && py < y + height; }
  };
  struct Snapshot {
    double offset = 0.0;
    double ratio = 1.0;
  };

  // ---- fields
  int32_t thumbLayers[5] = {};
  double repeatRate = 0.0;
  double repeatMove = 0.0;
  double pageTarget = -1.0;
  double nextRepeatTime = 0.0;
  Point imagePositions[5];
  int32_t snapshotIndex = 0;
  CPreparedImage prepared[5];
  int32_t hoverPart = -1;
  CDragInfo drag;
  bool scrolling = false;
  bool warpBack = false;
  bool moveStartedDrag = false;
  bool pressed = false;
  bool resizeable = false;
  bool showRealRange = false;
  bool snapshotsEnabled = false;
  bool vertical = false;
  int32_t draggedPart = -1;
  Rect partRects[3];
  int32_t realRangeLayer = -1;
  CTarget<CView*> scrolledView;
  double fastRate = 0.0;
  double frameSize = 0.0;
  double holdTime = 0.0;
  double offset = 0.0;
  double ratio = 1.0;
  double screensPerSecond = 0.0;
  double stepSize = 0.0;
  CTarget<CUpdateTimer*> scrollTimer;
  Snapshot snapshots[2];
  double creationTime = 0.0;
  int32_t offsetSlot = -1;
  int32_t ratioSlot = -1;
  double thumbPosition = 0.0;
  double thumbLength = 1.0;

protected:
  ~CScrollerBar() override = default;

private:
  // The main loop's clock in seconds.
  static double now();
  CView* parentView() const;
  // The scrolled view's offset and ratio along the axis.
  void readScrolledView(CView* view, double& o, double& r) const;
  // The bound parameter of a slot while the handler is active; else null.
  CUIParam* slotParam(int32_t slot);
  [[nodiscard]] CError* setHover(int32_t part);
  // An enlarged thumb that kept its end or start while the ratio changed
  // may have left part of the true window uncovered: it moves over it.
  void keepWindowCovered();
  [[nodiscard]] CError* endMoveStartedDrag();
  // The pointer coordinate along the axis.
  double along(double x, double y) const { return vertical ? y : x; }
  double bodyStart() const { return vertical ? partRects[0].y : partRects[0].x; }

  // The bar's steps of its drag gesture: the pointer events.
  class DragSteps;
  static std::unique_ptr<CDragGesture> makeDragSteps(CScrollerBar& bar);
  std::unique_ptr<CDragGesture> dragGesture = makeDragSteps(*this);
  friend class CDragGesture;
};

} // namespace zel
