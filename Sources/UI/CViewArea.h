#pragma once
// The layout record of one view: the ids of its placement quantities in the
// value graph, the forms in which its sizes were given, its borders,
// alignments and visibility flags, and the total and clip rectangles it last
// reported. Areas form a tree parallel to the view tree; the root area owns
// the value graph and the scale record that every area below it shares. An
// area knows its view only as a CViewAreaUpdateHandler.
//
// Layout results are expressions, not values: the setters write quantity
// expressions and queue areas; a relayout rewrites the children's position
// expressions and is needed only when the structure changes (placement,
// visibility, alignment, inline flags, children); sizes, borders, scroll
// positions and the scale flow through the graph alone. Scaled sizes are a
// constant times the root's UI scale slot, so a new scale is one constant
// change. Every expression is written token for token in the order of its
// formula: the order decides the doubles.
//
// One update (update, processUpdates) relays out the queued areas, last
// queued first, computes and reports the rectangles of the changed areas,
// lets views re-measure, and repeats while that refills the sets.
//
// Children are destroyed before their parent, so the root goes last.
//
// [main thread] Everything: areas, their graph and their scale record belong
// to the user-interface thread and lock nothing.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CViewAreaRect.h"
#include "UI/CViewAreaScale.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace zel {

class CViewArea : public CCheckedObject {
public:
  enum Quantity : int32_t {
    qX = 0,
    qY,
    qWidth,
    qHeight,
    qInnerBorderBottom,
    qInnerBorderLeft,
    qInnerBorderRight,
    qInnerBorderTop,
    qOuterBorderBottom,
    qOuterBorderLeft,
    qOuterBorderRight,
    qOuterBorderTop,
    qPlacedChildCount,
    qCompactWidth,
    qCompactHeight,
    qMinWidth,
    qMinHeight,
    qMaxWidth,
    qMaxHeight,
    qAvailX,
    qAvailY,
    qAvailWidth,
    qAvailHeight,
    qSpanWidth,
    qSpanHeight,
    // Scrollable areas only.
    qOffsetX,
    qOffsetY,
    qRatioX,
    qRatioY,
    qScrollerWidth,
    qScrollerHeight,
  };
  static constexpr int32_t kQuantityCount = 25;
  static constexpr int32_t kScrollableQuantityCount = 31;

  enum Placement : int32_t {
    placeNone = 0,
    placeInline = 1,
    placeFull = 2,
    placeTop = 3,
    placeBottom = 4,
    placeLeft = 5,
    placeRight = 6,
    placeOverlay = 7,
    placeWindowOverlay = 8,
    placeMatch = 9,
    placeScrollerH = 10,
    placeScrollerV = 11,
    placeScrollerP = 12,
  };

  enum SizeForm : int32_t {
    sfNone = 0,
    sfBalanced = 1,
    sfCompact = 2,
    sfCompactPercent = 3,
    sfFullSimple = 4,
    sfNumber = 5,
    sfPercent = 6,
  };

  // One row (or column) of inline children: the children between first and
  // last that are visible and inline, and four slots the area owns.
  struct InlineRow {
    int32_t firstChild;
    int32_t lastChild;
    uint32_t mainExtentSlot;
    uint32_t crossExtentSlot;
    uint32_t compactMainExtentSlot;
    uint32_t compactCrossExtentSlot;
  };

  using TokenList = CViewAreaGraph::TokenList;
  using AreaSet = CViewAreaGraph::AreaSet;

  // [main thread] A root (no parent) creates the graph and the scale record and is placed
  // "full"; a child joins its parent's children and queues the parent.
  CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool scrollable);
  ~CViewArea();
  CViewArea(const CViewArea&) = delete;
  CViewArea& operator=(const CViewArea&) = delete;

  // ---- quantities and size forms ----
  // [main thread] Every setter: it writes expressions, flags and forms and
  // queues areas; nothing is laid out before the next update.

  // [main thread] A quantity as a scaled value: 0 (and NaN) become the plain constant 0.0;
  // otherwise c x uiScale, rounded with round, c being the value divided by
  // the current scale with divideByScale.
  void setQuantity(int32_t quantity, bool round, bool divideByScale, double value);
  double getQuantity(int32_t quantity) const { return *quantityValues[quantity]; }
  uint32_t getQuantitySlot(int32_t quantity) const { return quantitySlots[quantity]; }
  int32_t getQuantityCount() const { return scrollable ? kScrollableQuantityCount : kQuantityCount; }

  void setWidth(double v);
  void setHeight(double v);
  void setWidthBalanced();
  void setHeightBalanced();
  void setWidthCompact();
  void setHeightCompact();
  void setWidthCompactPercent(double factor);
  void setHeightCompactPercent(double factor);
  void setWidthFullSimple();
  void setHeightFullSimple();
  void setWidthPercent(double fraction);
  void setHeightPercent(double fraction);
  void setMinWidth(double v);
  void setMinHeight(double v);
  void setMinWidthBalanced();
  void setMinHeightBalanced();
  void setMinWidthCompact();
  void setMinHeightCompact();
  void setMinWidthPercent(double fraction);
  void setMinHeightPercent(double fraction);
  void setMaxWidth(double v);
  void setMaxHeight(double v);
  void setMaxWidthPercent(double fraction);
  void setMaxHeightPercent(double fraction);
  void setCompactWidth(double v);
  void setCompactHeight(double v);
  // [main thread] Unscaled units.
  void setInnerBorderBottom(double v) { setQuantity(qInnerBorderBottom, true, false, v); }
  void setInnerBorderLeft(double v) { setQuantity(qInnerBorderLeft, true, false, v); }
  void setInnerBorderRight(double v) { setQuantity(qInnerBorderRight, true, false, v); }
  void setInnerBorderTop(double v) { setQuantity(qInnerBorderTop, true, false, v); }
  void setOuterBorderBottom(double v) { setQuantity(qOuterBorderBottom, true, true, v); }
  void setOuterBorderLeft(double v) { setQuantity(qOuterBorderLeft, true, true, v); }
  void setOuterBorderRight(double v) { setQuantity(qOuterBorderRight, true, true, v); }
  void setOuterBorderTop(double v) { setQuantity(qOuterBorderTop, true, true, v); }
  // [main thread] Scrollable areas only; ignored otherwise.
  void setScrollerWidth(double v);
  void setScrollerHeight(double v);
  void setOffsetX(double v);
  void setOffsetY(double v);
  void setRatioX(double v);
  void setRatioY(double v);
  // [main thread] Limited to 0..1, then raised to at least 0.0001; the ratios stay.
  void setMinRatioX(double v);
  void setMinRatioY(double v);
  void setAlignmentH(int32_t a);
  void setAlignmentV(int32_t a);
  void setInlineAlignmentH(int32_t a);
  void setInlineAlignmentV(int32_t a);
  void setInlineVertical(bool b);
  void setNewInlineRow(bool b);
  void setOpaqueBorder(bool flag, double left, double top, double right, double bottom);
  // [main thread] Stored unscaled; the getters give device pixels at the current scale.
  void setSpreadBottom(double v) { setSpreadSide(0, v); }
  void setSpreadLeft(double v) { setSpreadSide(1, v); }
  void setSpreadRight(double v) { setSpreadSide(2, v); }
  void setSpreadTop(double v) { setSpreadSide(3, v); }
  double getSpreadBottom() const { return spread[0] * *uiScaleValue; }
  double getSpreadLeft() const { return spread[1] * *uiScaleValue; }
  double getSpreadRight() const { return spread[2] * *uiScaleValue; }
  double getSpreadTop() const { return spread[3] * *uiScaleValue; }
  // [main thread] Reports the rectangles on the next update even when unchanged.
  void setUnclipLevel(int32_t level);
  // [main thread] Ignored for a root.
  void setShown(bool b);
  // [main thread] Ignored for a root. A scroller placement under a parent that does not
  // scroll is logged and becomes "inline".
  void setPlacement(int32_t type);
  // [main thread] The area whose rectangle a "match" area copies; the target remembers
  // its matching areas and clears their link when it goes. Queues the parent.
  void setMatchTarget(CViewArea* target);
  // [main thread] The root's two scale slots.
  void setUIScale(double uiScale, double pixelRatio);
  // [main thread] Shrinks a rectangle by the opaque border at the current scale.
  void applyOpaqueBorder(CViewAreaRect& rect) const;
  // [main thread] visible = the parent's visible and shown; children follow first, then
  // the parent is queued.
  void updateVisibility();
  // [main thread] Five lines to the log, each starting with the prefix and "* ".
  void dump(const CString& prefix) const;

  // ---- relayout ----
  // [main thread] Run by the update loop on the areas of the relayout set;
  // each writes expressions only.

  void relayout();
  void resetFreeRect(bool insideInnerBorder);
  void clearChildPlacements();
  void updatePlacedChildCount();
  void computeAutoCompactWidth();
  void computeAutoCompactHeight();
  bool appendRowsSum(TokenList& list, bool compact);
  bool appendRowsMax(TokenList& list, bool compact);
  void appendMaxOf(TokenList& list, int32_t constantIndex);
  void buildInlineRows();
  void buildInlineRow(int32_t first, int32_t last);
  void placeInlineRows();
  void alignInlineBlock();
  void placeEdgeChildren();
  void placeOverlayChildren();

  // ---- the update loop ----
  // [main thread] Handlers run inside; what they queue the loop picks up.

  // [main thread] Runs processUpdates; a failure gets a location line.
  [[nodiscard]] CError* update();
  // [main thread] Relayout, changed and re-measure sets, repeated while they refill. A
  // failure stops the update; the areas of the running batch (and the one
  // that failed) go back into the graph's sets, so the next update does them.
  [[nodiscard]] CError* processUpdates();
  // [main thread] Computes the rectangles from the quantities and reports them when changed.
  [[nodiscard]] CError* updateRects();
  [[nodiscard]] CError* clipToAncestors(CViewAreaRect& r, int32_t level, bool& updated);
  [[nodiscard]] CError* clipToScrollingAncestors(CViewAreaRect& r, bool& updated);
  void leaveChangedBatch();

  // ---- fields ----
  // [main thread] Read by the other layers of the view; written here only.

  CArray<CViewArea*> children;
  TokenList freeX, freeY, freeWidth, freeHeight;
  CViewAreaGraph* graph = nullptr;
  CViewAreaRect clipRect;
  CArray<InlineRow> rows;
  CViewArea* matchTarget = nullptr;
  int32_t maxWidthForm = sfNumber;
  int32_t maxHeightForm = sfNumber;
  double minRatioX = 0.0001;
  double minRatioY = 0.0001;
  int32_t minWidthForm = sfNone;
  int32_t minHeightForm = sfNone;
  CViewAreaUpdateHandler* handler = nullptr;
  double opaqueBorder[4] = {0, 0, 0, 0}; // bottom, left, right, top
  CViewArea* parent = nullptr;
  int32_t placement = placeNone;
  CViewArea* root = nullptr;
  int32_t widthForm = sfNone;
  int32_t heightForm = sfNone;
  double spread[4] = {0, 0, 0, 0}; // bottom, left, right, top
  CViewAreaRect totalRect;
  int32_t unclipLevel = 0;
  uint32_t quantitySlots[kScrollableQuantityCount] = {};
  double* quantityValues[kScrollableQuantityCount] = {};
  uint32_t uiScaleSlot = 0;
  uint32_t pixelRatioSlot = 0;
  double* uiScaleValue = nullptr;
  double* pixelRatioValue = nullptr;
  int32_t alignmentH = 0;
  int32_t alignmentV = 0;
  int32_t inlineAlignmentH = 0;
  int32_t inlineAlignmentV = 0;
  bool scrollable = false;
  bool autoCompactWidth = true;
  bool autoCompactHeight = true;
  bool inlineVertical = false;
  bool newInlineRow = false;
  bool hasOpaqueBorder = false;
  bool inScroller = false;
  bool forceUpdate = false;
  bool shown = true;
  bool visible = true;
  AreaSet* pendingRelayout = nullptr;
  AreaSet* pendingRemeasure = nullptr;
  AreaSet* pendingChanged = nullptr;
  CViewAreaScale* scale = nullptr;
  // The "match" areas whose target this area is.
  CArray<CViewArea*> matchedBy;
  // How often relayout ran on this area; tests count work with it.
  uint32_t relayoutCount = 0;

private:
  // Adds this area's parent (queueParent) or itself (queueSelf) to the
  // relayout set unless it waits in a running relayout batch.
  void queueParent();
  void queueSelf();
  void setSizeForm(bool height, int32_t form, double value);
  void setMinForm(bool height, int32_t form, double fraction);
  void setMaxPercent(bool height, double fraction);
  void setScaledSize(int32_t quantity, double v);
  void setSpreadSide(int32_t side, double v);
  // Scroller sizes and the offset and ratio constants; only a scrollable
  // area has them.
  void setScrollQuantity(int32_t quantity, double v);
  void setScrollConstant(int32_t quantity, double v);
  // Stores a layout field and queues the layout that reads it: the
  // parent's when it places this area (placesThis), else this area's own.
  template <class T>
  void setLayoutField(T& field, T v, bool placesThis);
  void freeRows();
  bool slotExists(int32_t quantity) const { return quantity < getQuantityCount(); }
};

} // namespace zel
