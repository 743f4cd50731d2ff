#include "UI/CViewArea.h"

#include <cmath>

#include "Core/CConsole.h"

namespace zel {

namespace {

using G = CViewAreaGraph;

constexpr double kEqualTolerance = 2.2204461e-16;

// Writes the tokens of one formula in the order it is read.
struct Expr {
  G& g;
  G::TokenList& t;

  Expr& q(const CViewArea* a, int32_t quantity) {
    G::appendSlot(t, a->quantitySlots[quantity]);
    return *this;
  }
  Expr& s(uint32_t id) {
    G::appendSlot(t, id);
    return *this;
  }
  Expr& c(double v) {
    g.appendConst(t, v);
    return *this;
  }
  Expr& op(G::Opcode o) {
    G::appendOp(t, o);
    return *this;
  }
  Expr& list(const G::TokenList& other) {
    G::appendList(t, other);
    return *this;
  }
};

// The quantities of one axis: width with left and right, or height with top
// and bottom.
struct Axis {
  int32_t size, span, outerStart, outerEnd, innerStart, innerEnd, scroller, compact, min, max;
};
constexpr Axis kAxisW = {CViewArea::qWidth,           CViewArea::qSpanWidth,       CViewArea::qOuterBorderLeft,
                         CViewArea::qOuterBorderRight, CViewArea::qInnerBorderLeft, CViewArea::qInnerBorderRight,
                         CViewArea::qScrollerWidth,    CViewArea::qCompactWidth,    CViewArea::qMinWidth,
                         CViewArea::qMaxWidth};
constexpr Axis kAxisH = {CViewArea::qHeight,            CViewArea::qSpanHeight,      CViewArea::qOuterBorderTop,
                         CViewArea::qOuterBorderBottom, CViewArea::qInnerBorderTop,  CViewArea::qInnerBorderBottom,
                         CViewArea::qScrollerHeight,    CViewArea::qCompactHeight,   CViewArea::qMinHeight,
                         CViewArea::qMaxHeight};

bool isZero(double v) { return !(std::fabs(v) > std::fabs(v) * kEqualTolerance); } // NaN too
bool isNotOne(double f) { return std::fabs(f - 1) > std::fabs(f) * kEqualTolerance + kEqualTolerance; }
double nonNegative(double v) { return v > 0 ? v : 0; }
double unitRange(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A ratio's floor: within 0..1, and above 0 so that the thumb stays.
double ratioFloor(double v) {
  const double m = unitRange(v);
  return m > 0.0001 ? m : 0.0001;
}
bool excludedForm(int32_t form) { return form == CViewArea::sfBalanced || form == CViewArea::sfPercent; }

bool isEdge(int32_t p) { return p >= CViewArea::placeFull && p <= CViewArea::placeRight; }
bool isOverlayType(int32_t p) { return p >= CViewArea::placeOverlay && p <= CViewArea::placeScrollerP; }

void intersect(CViewAreaRect& r, const CViewAreaRect& c) {
  const double x0 = r.x > c.x ? r.x : c.x;
  const double rx1 = r.x + r.width, cx1 = c.x + c.width;
  const double width = (rx1 < cx1 ? rx1 : cx1) - x0;
  if (width > 0) {
    const double y0 = r.y > c.y ? r.y : c.y;
    const double ry1 = r.y + r.height, cy1 = c.y + c.height;
    const double height = (ry1 < cy1 ? ry1 : cy1) - y0;
    if (height > 0) {
      r = {x0, y0, width, height};
      return;
    }
  }
  r.width = 0;
  r.height = 0;
}

bool sameRect(const CViewAreaRect& a, const CViewAreaRect& b) {
  return G::nearlyEqual(a.x, b.x) && G::nearlyEqual(a.y, b.y) && G::nearlyEqual(a.width, b.width) &&
         G::nearlyEqual(a.height, b.height);
}

void removeArea(CArray<CViewArea*>& list, const CViewArea* area) {
  G::removeValue(list, const_cast<CViewArea*>(area));
}

const CString& contextOf(const CViewArea* area) { return area->handler ? area->handler->name : g_emptyString; }

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CViewArea::CViewArea(CViewAreaUpdateHandler* handler_, CViewArea* parent_, bool scrollable_)
    : handler(handler_), parent(parent_), scrollable(scrollable_) {
  if (parent) {
    root = parent->root;
    scale = parent->scale;
    graph = parent->graph;
    uiScaleSlot = parent->uiScaleSlot;
    pixelRatioSlot = parent->pixelRatioSlot;
    uiScaleValue = parent->uiScaleValue;
    pixelRatioValue = parent->pixelRatioValue;
    parent->children.add(this);
    queueParent();
    inScroller = parent->inScroller;
    visible = parent->visible;
  } else {
    placement = placeFull;
    root = this;
    scale = new CViewAreaScale;
    graph = new CViewAreaGraph;
    uiScaleSlot = graph->allocSlot(this, &uiScaleValue);
    pixelRatioSlot = graph->allocSlot(this, &pixelRatioValue);
    graph->setConstant(uiScaleSlot, 1.0);
    graph->setConstant(pixelRatioSlot, 1.0);
  }
  for (int32_t k = 0; k < getQuantityCount(); ++k) quantitySlots[k] = graph->allocSlot(this, &quantityValues[k]);
  setQuantity(qMaxWidth, true, true, 999999);
  setQuantity(qMaxHeight, true, true, 999999);
  maxWidthForm = sfNumber;
  maxHeightForm = sfNumber;
  if (scrollable) {
    graph->setConstant(quantitySlots[qRatioX], minRatioX > 1.0 ? minRatioX : 1.0);
    graph->setConstant(quantitySlots[qRatioY], minRatioY > 1.0 ? minRatioY : 1.0);
  }
}

CViewArea::~CViewArea() {
  if (pendingRelayout) pendingRelayout->remove(this);
  if (pendingRemeasure) pendingRemeasure->remove(this);
  leaveChangedBatch();
  pendingRelayout = pendingRemeasure = nullptr;
  // No area may keep a link to this one: the areas that match it lose their
  // target and are placed again.
  if (matchTarget) removeArea(matchTarget->matchedBy, this);
  matchTarget = nullptr;
  for (CViewArea* m : matchedBy) {
    if (m == this) continue;
    m->matchTarget = nullptr;
    m->queueParent();
  }
  matchedBy.count = 0;
  if (parent) {
    removeArea(parent->children, this);
    queueParent();
  }
  graph->removeArea(this); // last: nothing above may queue it again
  freeRows();
  for (int32_t k = 0; k < getQuantityCount(); ++k) graph->freeSlot(quantitySlots[k]);
  if (!parent) {
    delete graph;
    delete scale;
  }
}

void CViewArea::queueParent() {
  if (parent && !parent->pendingRelayout) graph->addRelayoutArea(parent);
}

void CViewArea::queueSelf() {
  if (!pendingRelayout) graph->addRelayoutArea(this);
}

// ---------------------------------------------------------------------------
// Quantities and size forms

void CViewArea::setQuantity(int32_t quantity, bool round, bool divideByScale, double value) {
  if (quantity < 0 || !slotExists(quantity)) return;
  const uint32_t id = quantitySlots[quantity];
  if (isZero(value)) {
    graph->setConstant(id, 0.0);
    return;
  }
  const double c = divideByScale ? value / *uiScaleValue : value;
  TokenList t;
  Expr e{*graph, t};
  e.c(c).s(uiScaleSlot).op(G::opMul);
  if (round) e.op(G::opRound);
  graph->setExpression(id, t);
}

void CViewArea::setSizeForm(bool height, int32_t form, double value) {
  const Axis& ax = height ? kAxisH : kAxisW;
  TokenList t;
  Expr e{*graph, t};
  auto clampMinMax = [&] { e.q(this, ax.min).q(this, ax.max).op(G::opClamp); };
  auto snapRoot = [&] {
    if (!parent) e.s(pixelRatioSlot).op(G::opDiv).op(G::opRound).s(pixelRatioSlot).op(G::opMul);
  };
  switch (form) {
  case sfBalanced:
    if (parent)
      e.q(this, ax.span).q(parent, qPlacedChildCount).q(this, ax.span).op(G::opDivOr);
    else
      e.c(0.0);
    if (parent) e.q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub);
    clampMinMax();
    e.op(G::opRound);
    break;
  case sfCompact:
    e.q(this, ax.compact).q(this, ax.innerStart).op(G::opAdd).q(this, ax.innerEnd).op(G::opAdd);
    if (scrollable) e.q(this, ax.scroller).op(G::opAdd);
    clampMinMax();
    snapRoot();
    e.op(G::opRound);
    break;
  case sfCompactPercent: {
    // A root has no parent to read: it reads its own compact size.
    e.q(parent ? parent : this, ax.compact);
    e.q(this, ax.span).q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub).op(G::opMax);
    const bool notOne = isNotOne(value);
    if (notOne) e.c(value).op(G::opMul);
    clampMinMax();
    if (!notOne) e.op(G::opRound);
    break;
  }
  case sfFullSimple:
    e.q(this, ax.span).q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub);
    if (scrollable) e.q(this, ax.scroller).op(G::opAdd);
    clampMinMax();
    e.op(G::opRound);
    break;
  case sfNumber:
    if (!parent) (height ? clipRect.height : clipRect.width) = value;
    e.c(nonNegative(value) / *uiScaleValue).s(uiScaleSlot).op(G::opMul);
    clampMinMax();
    snapRoot();
    e.op(G::opRound);
    break;
  case sfPercent: {
    const double f = unitRange(value);
    e.q(this, ax.span);
    if (isNotOne(f)) e.c(f).op(G::opMul);
    e.q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub);
    clampMinMax();
    e.op(G::opRound);
    break;
  }
  default: return;
  }
  (height ? heightForm : widthForm) = form;
  graph->setExpression(quantitySlots[ax.size], t);
}

void CViewArea::setWidth(double v) { setSizeForm(false, sfNumber, v); }
void CViewArea::setHeight(double v) { setSizeForm(true, sfNumber, v); }
void CViewArea::setWidthBalanced() { setSizeForm(false, sfBalanced, 0); }
void CViewArea::setHeightBalanced() { setSizeForm(true, sfBalanced, 0); }
void CViewArea::setWidthCompact() { setSizeForm(false, sfCompact, 0); }
void CViewArea::setHeightCompact() { setSizeForm(true, sfCompact, 0); }
void CViewArea::setWidthCompactPercent(double factor) { setSizeForm(false, sfCompactPercent, factor); }
void CViewArea::setHeightCompactPercent(double factor) { setSizeForm(true, sfCompactPercent, factor); }
void CViewArea::setWidthFullSimple() { setSizeForm(false, sfFullSimple, 0); }
void CViewArea::setHeightFullSimple() { setSizeForm(true, sfFullSimple, 0); }
void CViewArea::setWidthPercent(double fraction) { setSizeForm(false, sfPercent, fraction); }
void CViewArea::setHeightPercent(double fraction) { setSizeForm(true, sfPercent, fraction); }

void CViewArea::setScaledSize(int32_t quantity, double v) { setQuantity(quantity, true, true, nonNegative(v)); }

void CViewArea::setMinWidth(double v) {
  setScaledSize(qMinWidth, v);
  minWidthForm = sfNumber;
}
void CViewArea::setMinHeight(double v) {
  setScaledSize(qMinHeight, v);
  minHeightForm = sfNumber;
}
void CViewArea::setMaxWidth(double v) {
  setScaledSize(qMaxWidth, v);
  maxWidthForm = sfNumber;
}
void CViewArea::setMaxHeight(double v) {
  setScaledSize(qMaxHeight, v);
  maxHeightForm = sfNumber;
}

void CViewArea::setMinForm(bool height, int32_t form, double fraction) {
  const Axis& ax = height ? kAxisH : kAxisW;
  TokenList t;
  Expr e{*graph, t};
  switch (form) {
  case sfBalanced:
    if (parent) {
      e.q(this, ax.span).q(parent, qPlacedChildCount).q(this, ax.span).op(G::opDivOr);
      e.q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub);
    }
    break;
  case sfCompact:
    e.q(this, ax.compact).q(this, ax.innerStart).op(G::opAdd).q(this, ax.innerEnd).op(G::opAdd);
    if (scrollable) e.q(this, ax.scroller).op(G::opAdd);
    break;
  default: // sfPercent
    e.q(this, ax.span).c(unitRange(fraction)).op(G::opMul);
    e.q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub);
    break;
  }
  (height ? minHeightForm : minWidthForm) = form;
  graph->setExpression(quantitySlots[ax.min], t);
}

void CViewArea::setMinWidthBalanced() { setMinForm(false, sfBalanced, 0); }
void CViewArea::setMinHeightBalanced() { setMinForm(true, sfBalanced, 0); }
void CViewArea::setMinWidthCompact() { setMinForm(false, sfCompact, 0); }
void CViewArea::setMinHeightCompact() { setMinForm(true, sfCompact, 0); }
void CViewArea::setMinWidthPercent(double fraction) { setMinForm(false, sfPercent, fraction); }
void CViewArea::setMinHeightPercent(double fraction) { setMinForm(true, sfPercent, fraction); }

void CViewArea::setMaxPercent(bool height, double fraction) {
  const Axis& ax = height ? kAxisH : kAxisW;
  TokenList t;
  Expr e{*graph, t};
  e.q(this, ax.span).c(unitRange(fraction)).op(G::opMul);
  e.q(this, ax.outerStart).op(G::opSub).q(this, ax.outerEnd).op(G::opSub);
  (height ? maxHeightForm : maxWidthForm) = sfPercent;
  graph->setExpression(quantitySlots[ax.max], t);
}

void CViewArea::setMaxWidthPercent(double fraction) { setMaxPercent(false, fraction); }
void CViewArea::setMaxHeightPercent(double fraction) { setMaxPercent(true, fraction); }

void CViewArea::setCompactWidth(double v) {
  autoCompactWidth = false;
  setScaledSize(qCompactWidth, v);
}

void CViewArea::setCompactHeight(double v) {
  autoCompactHeight = false;
  setScaledSize(qCompactHeight, v);
}

void CViewArea::setScrollerWidth(double v) { setScrollQuantity(qScrollerWidth, v); }
void CViewArea::setScrollerHeight(double v) { setScrollQuantity(qScrollerHeight, v); }

void CViewArea::setScrollQuantity(int32_t quantity, double v) {
  if (scrollable) setQuantity(quantity, true, true, v);
}

void CViewArea::setOffsetX(double v) { setScrollConstant(qOffsetX, v); }
void CViewArea::setOffsetY(double v) { setScrollConstant(qOffsetY, v); }
void CViewArea::setRatioX(double v) { setScrollConstant(qRatioX, v > minRatioX ? v : minRatioX); }
void CViewArea::setRatioY(double v) { setScrollConstant(qRatioY, v > minRatioY ? v : minRatioY); }

void CViewArea::setScrollConstant(int32_t quantity, double v) {
  if (scrollable) graph->setConstant(quantitySlots[quantity], v);
}

void CViewArea::setMinRatioX(double v) { minRatioX = ratioFloor(v); }
void CViewArea::setMinRatioY(double v) { minRatioY = ratioFloor(v); }

void CViewArea::setAlignmentH(int32_t a) {
  if (a != alignmentH) setLayoutField(alignmentH, a, true);
}
void CViewArea::setAlignmentV(int32_t a) {
  if (a != alignmentV) setLayoutField(alignmentV, a, true);
}
void CViewArea::setInlineAlignmentH(int32_t a) { setLayoutField(inlineAlignmentH, a, false); }
void CViewArea::setInlineAlignmentV(int32_t a) { setLayoutField(inlineAlignmentV, a, false); }
void CViewArea::setInlineVertical(bool b) { setLayoutField(inlineVertical, b, false); }
void CViewArea::setNewInlineRow(bool b) { setLayoutField(newInlineRow, b, true); }

template <class T>
void CViewArea::setLayoutField(T& field, T v, bool placesThis) {
  field = v;
  if (placesThis) queueParent();
  else queueSelf();
}

void CViewArea::setOpaqueBorder(bool flag, double left, double top, double right, double bottom) {
  hasOpaqueBorder = flag;
  opaqueBorder[0] = bottom;
  opaqueBorder[1] = left;
  opaqueBorder[2] = right;
  opaqueBorder[3] = top;
}

void CViewArea::setSpreadSide(int32_t side, double v) {
  spread[side] = v / *uiScaleValue;
  graph->addChangedArea(this);
}

void CViewArea::setUnclipLevel(int32_t level) {
  unclipLevel = level;
  forceUpdate = true;
  graph->addChangedArea(this);
}

void CViewArea::setShown(bool b) {
  if (!parent) return;
  shown = b;
  updateVisibility();
}

void CViewArea::updateVisibility() {
  const bool v = (parent ? parent->visible : true) && shown;
  if (v == visible) return;
  visible = v;
  for (int32_t i = 0; i < children.count; ++i) children[i]->updateVisibility();
  queueParent();
}

void CViewArea::setPlacement(int32_t type) {
  if (!parent) return;
  placement = type;
  if (type >= placeScrollerH && type <= placeScrollerP) {
    inScroller = true;
    if (!parent->scrollable) {
      consoleWriteFormat(contextOf(this), "Invalid placement %i, parent view does not support scrolling", type);
      placement = placeInline;
    }
    queueParent();
    return;
  }
  if (type == placeFull) autoCompactWidth = false;
  queueParent();
}

void CViewArea::setMatchTarget(CViewArea* target) {
  if (matchTarget) removeArea(matchTarget->matchedBy, this);
  matchTarget = target;
  if (target) {
    removeArea(target->matchedBy, this);
    target->matchedBy.add(this);
  }
  queueParent();
}

void CViewArea::setUIScale(double uiScale, double pixelRatio) {
  // Read by every scaled expression: each slot is evaluated once.
  graph->setConstantInOrder(uiScaleSlot, uiScale);
  graph->setConstantInOrder(pixelRatioSlot, pixelRatio);
}

void CViewArea::applyOpaqueBorder(CViewAreaRect& rect) const {
  const double s = *uiScaleValue;
  rect.x += opaqueBorder[1] * s;
  rect.y += opaqueBorder[3] * s;
  rect.width -= (opaqueBorder[1] + opaqueBorder[2]) * s;
  rect.height -= (opaqueBorder[3] + opaqueBorder[0]) * s;
}

void CViewArea::dump(const CString& prefix) const {
  const CString narrow = prefix.narrowCopy();
  const char* p = narrow.getText();
  auto v = [this](int32_t k) { return getQuantity(k); };
  consoleWriteFormat(g_emptyString, "%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", p, v(qCompactWidth), v(qCompactHeight),
                     int(autoCompactWidth), int(autoCompactHeight));
  consoleWriteFormat(g_emptyString, "%s* CLIP-AREA: %.1f %.1f %.1f %.1f", p, v(qX), v(qY), v(qWidth), v(qHeight));
  consoleWriteFormat(g_emptyString, "%s* INNER-BORDER: %.1f %.1f %.1f %.1f", p, v(qInnerBorderTop),
                     v(qInnerBorderRight), v(qInnerBorderBottom), v(qInnerBorderLeft));
  consoleWriteFormat(g_emptyString, "%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", p, v(qOuterBorderTop),
                     v(qOuterBorderRight), v(qOuterBorderBottom), v(qOuterBorderLeft));
  consoleWriteFormat(g_emptyString, "%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", p, v(qAvailX), v(qAvailY),
                     v(qAvailWidth), v(qAvailHeight), v(qSpanWidth), v(qSpanHeight));
}

// ---------------------------------------------------------------------------
// Relayout

void CViewArea::relayout() {
  ++relayoutCount;
  buildInlineRows();
  if (autoCompactWidth) computeAutoCompactWidth();
  if (autoCompactHeight) computeAutoCompactHeight();
  updatePlacedChildCount();
  resetFreeRect(true);
  clearChildPlacements();
  placeEdgeChildren();
  placeInlineRows();
  resetFreeRect(false);
  placeOverlayChildren();
}

void CViewArea::resetFreeRect(bool inside) {
  freeX.count = freeY.count = freeWidth.count = freeHeight.count = 0;
  if (!scrollable) {
    Expr x{*graph, freeX}, y{*graph, freeY}, w{*graph, freeWidth}, h{*graph, freeHeight};
    x.q(this, qX);
    y.q(this, qY);
    w.q(this, qWidth);
    h.q(this, qHeight);
    if (inside) {
      x.q(this, qInnerBorderLeft).op(G::opAdd);
      y.q(this, qInnerBorderTop).op(G::opAdd);
      w.q(this, qInnerBorderLeft).op(G::opSub).q(this, qInnerBorderRight).op(G::opSub);
      h.q(this, qInnerBorderTop).op(G::opSub).q(this, qInnerBorderBottom).op(G::opSub);
    }
    x.op(G::opRound);
    y.op(G::opRound);
    w.op(G::opRound);
    h.op(G::opRound);
    return;
  }
  Expr x{*graph, freeX}, y{*graph, freeY}, w{*graph, freeWidth}, h{*graph, freeHeight};
  x.q(this, qX).q(this, qOffsetX).q(this, qWidth).q(this, qScrollerWidth).op(G::opSub).op(G::opMul);
  x.q(this, qRatioX).op(G::opDiv).op(G::opSub);
  y.q(this, qY).q(this, qOffsetY).q(this, qHeight).q(this, qScrollerHeight).op(G::opSub).op(G::opMul);
  y.q(this, qRatioY).op(G::opDiv).op(G::opSub);
  w.q(this, qWidth).q(this, qScrollerWidth).op(G::opSub).q(this, qRatioX).op(G::opDiv);
  h.q(this, qHeight).q(this, qScrollerHeight).op(G::opSub).q(this, qRatioY).op(G::opDiv);
  if (inside) {
    x.q(this, qInnerBorderLeft).op(G::opAdd);
    y.q(this, qInnerBorderTop).op(G::opAdd);
    w.q(this, qInnerBorderLeft).op(G::opSub).q(this, qInnerBorderRight).op(G::opSub);
    h.q(this, qInnerBorderTop).op(G::opSub).q(this, qInnerBorderBottom).op(G::opSub);
  }
}

void CViewArea::clearChildPlacements() {
  static constexpr int32_t kCleared[] = {qX, qY, qAvailX, qAvailY, qAvailWidth, qAvailHeight, qSpanWidth, qSpanHeight};
  for (int32_t i = 0; i < children.count; ++i) {
    CViewArea* c = children[i];
    for (int32_t k : kCleared) graph->clearExpression(c->quantitySlots[k]);
    graph->addChangedArea(c);
  }
}

void CViewArea::updatePlacedChildCount() {
  int32_t count = 0;
  for (int32_t i = 0; i < children.count; ++i)
    if (children[i]->visible && children[i]->placement >= placeInline && children[i]->placement <= placeRight) ++count;
  graph->setConstant(quantitySlots[qPlacedChildCount], count);
}

bool CViewArea::appendRowsSum(TokenList& list, bool compact) {
  list.count = 0;
  if (rows.count == 0) {
    graph->appendConst(list, 0);
    return false;
  }
  for (int32_t i = 0; i < rows.count; ++i) {
    G::appendSlot(list, compact ? rows[i].compactCrossExtentSlot : rows[i].crossExtentSlot);
    if (i > 0) G::appendOp(list, G::opAdd);
  }
  return true;
}

bool CViewArea::appendRowsMax(TokenList& list, bool compact) {
  list.count = 0;
  if (rows.count == 0) {
    graph->appendConst(list, 0);
    return false;
  }
  for (int32_t i = 0; i < rows.count; ++i)
    G::appendSlot(list, compact ? rows[i].compactMainExtentSlot : rows[i].mainExtentSlot);
  appendMaxOf(list, graph->internConstant(rows.count));
  return true;
}

void CViewArea::appendMaxOf(TokenList& list, int32_t constantIndex) {
  list.add(G::opConst);
  list.add(uint32_t(constantIndex));
  list.add(G::opMaxN);
}

namespace {

// The automatic compact size of one axis: maxOf(inline term + stacked terms,
// one cross term per child across the axis).
void computeAutoCompact(CViewArea* a, bool height) {
  G& g = *a->graph;
  const Axis& ax = height ? kAxisH : kAxisW;
  if (a->children.count == 0) {
    g.setConstant(a->quantitySlots[ax.compact], 0);
    return;
  }
  G::TokenList t;
  // Rows (height: columns) stand one above the other: the largest main
  // extent; side by side: the sum of their cross extents.
  const bool sum = height ? !a->inlineVertical : a->inlineVertical;
  const bool hasRows = sum ? a->appendRowsSum(t, true) : a->appendRowsMax(t, true);
  CViewArea* lastEdge = nullptr;
  if (!hasRows)
    for (int32_t i = 0; i < a->children.count; ++i)
      if (a->children[i]->visible && isEdge(a->children[i]->placement)) lastEdge = a->children[i];
  Expr e{g, t};
  // False when the child takes its size from the parent.
  auto term = [&](const CViewArea* c) {
    const int32_t form = height ? c->heightForm : c->widthForm;
    if (excludedForm(form)) return false;
    if (form == CViewArea::sfCompactPercent || form == CViewArea::sfFullSimple)
      e.q(c, ax.compact).q(c, ax.innerStart).op(G::opAdd).q(c, ax.innerEnd).op(G::opAdd);
    else
      e.q(c, ax.size);
    return true;
  };
  // Children stacked along the axis: full and the two edges of this axis.
  const int32_t stackA = height ? CViewArea::placeTop : CViewArea::placeLeft;
  const int32_t stackB = height ? CViewArea::placeBottom : CViewArea::placeRight;
  const int32_t crossA = height ? CViewArea::placeLeft : CViewArea::placeTop;
  const int32_t crossB = height ? CViewArea::placeRight : CViewArea::placeBottom;
  for (int32_t i = 0; i < a->children.count; ++i) {
    const CViewArea* c = a->children[i];
    if (!c->visible) continue;
    const int32_t p = c->placement;
    if (!(p == CViewArea::placeFull || p == stackA || p == stackB || c == lastEdge)) continue;
    if (!term(c)) continue;
    e.op(G::opAdd).q(c, ax.outerStart).op(G::opAdd).q(c, ax.outerEnd).op(G::opAdd);
  }
  int32_t n = 1;
  for (int32_t i = 0; i < a->children.count; ++i) {
    const CViewArea* c = a->children[i];
    if (!c->visible || (c->placement != crossA && c->placement != crossB)) continue;
    if (!term(c)) continue;
    e.q(c, ax.outerStart).op(G::opAdd).q(c, ax.outerEnd).op(G::opAdd);
    ++n;
  }
  a->appendMaxOf(t, g.internConstant(n));
  g.setExpression(a->quantitySlots[ax.compact], t);
}

} // namespace

void CViewArea::computeAutoCompactWidth() { computeAutoCompact(this, false); }
void CViewArea::computeAutoCompactHeight() { computeAutoCompact(this, true); }

void CViewArea::freeRows() {
  for (int32_t i = 0; i < rows.count; ++i) {
    graph->freeSlot(rows[i].mainExtentSlot);
    graph->freeSlot(rows[i].compactMainExtentSlot);
    graph->freeSlot(rows[i].crossExtentSlot);
    graph->freeSlot(rows[i].compactCrossExtentSlot);
  }
  rows.count = 0;
}

void CViewArea::buildInlineRows() {
  freeRows();
  bool pending = true;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < children.count; ++i) {
    const CViewArea* c = children[i];
    if (c->newInlineRow && c->placement == placeInline) pending = true;
    if (!c->visible || c->placement != placeInline) continue;
    if (pending) {
      if (first >= 0) buildInlineRow(first, last);
      pending = false;
      first = last = i;
    } else {
      last = i;
    }
  }
  if (first >= 0) buildInlineRow(first, last);
}

void CViewArea::buildInlineRow(int32_t first, int32_t last) {
  const Axis& mainAx = inlineVertical ? kAxisH : kAxisW;
  const Axis& crossAx = inlineVertical ? kAxisW : kAxisH;
  TokenList mainT, compactMainT, crossT, compactCrossT;
  Expr main{*graph, mainT}, compactMain{*graph, compactMainT}, cross{*graph, crossT},
      compactCross{*graph, compactCrossT};
  int32_t crossCount = 0, compactCrossCount = 0;
  auto mainTerm = [](Expr& e, const CViewArea* c, const Axis& ax, bool firstTerm) {
    e.q(c, ax.size);
    if (!firstTerm) e.op(G::opAdd);
    e.q(c, ax.outerStart).op(G::opAdd).q(c, ax.outerEnd).op(G::opAdd);
  };
  auto crossTerm = [](Expr& e, const CViewArea* c, const Axis& ax) {
    e.q(c, ax.size).q(c, ax.outerStart).op(G::opAdd).q(c, ax.outerEnd).op(G::opAdd);
  };
  for (int32_t i = first; i <= last && i < children.count; ++i) {
    const CViewArea* c = children[i];
    if (!c->visible || c->placement != placeInline) continue;
    const int32_t mainForm = inlineVertical ? c->heightForm : c->widthForm;
    const int32_t crossForm = inlineVertical ? c->widthForm : c->heightForm;
    mainTerm(main, c, mainAx, mainT.count == 0);
    if (!excludedForm(mainForm)) mainTerm(compactMain, c, mainAx, compactMainT.count == 0);
    crossTerm(cross, c, crossAx);
    ++crossCount;
    if (!excludedForm(crossForm)) {
      crossTerm(compactCross, c, crossAx);
      ++compactCrossCount;
    }
  }
  appendMaxOf(crossT, graph->internConstant(crossCount));
  appendMaxOf(compactCrossT, graph->internConstant(compactCrossCount));
  InlineRow row;
  row.firstChild = first;
  row.lastChild = last;
  row.mainExtentSlot = graph->allocSlot(this);
  row.compactMainExtentSlot = graph->allocSlot(this);
  row.crossExtentSlot = graph->allocSlot(this);
  row.compactCrossExtentSlot = graph->allocSlot(this);
  rows.add(row);
  graph->setExpression(row.mainExtentSlot, mainT);
  graph->setExpression(row.compactMainExtentSlot, compactMainT);
  graph->setExpression(row.crossExtentSlot, crossT);
  graph->setExpression(row.compactCrossExtentSlot, compactCrossT);
}

namespace {

// -1 (or below) start, +1 (or above) end, 0 centre.
int32_t alignmentSign(int32_t a) { return a < 0 ? -1 : a > 0 ? 1 : 0; }

} // namespace

void CViewArea::alignInlineBlock() {
  const int32_t a = alignmentSign(inlineVertical ? inlineAlignmentH : inlineAlignmentV);
  if (a == -1) return;
  TokenList t;
  Expr e{*graph, t};
  e.list(inlineVertical ? freeWidth : freeHeight);
  for (int32_t i = 0; i < rows.count; ++i) e.s(rows[i].crossExtentSlot).op(G::opSub);
  if (a == 0) e.op(G::opHalf).op(G::opRound);
  TokenList& start = inlineVertical ? freeX : freeY;
  G::appendList(start, t);
  G::appendOp(start, G::opAdd);
}

void CViewArea::placeInlineRows() {
  alignInlineBlock();
  TokenList spanW, spanH;
  G::copyList(spanW, freeWidth);
  G::copyList(spanH, freeHeight);
  const bool columns = inlineVertical;
  const Axis& mainAx = columns ? kAxisH : kAxisW;
  const Axis& crossAx = columns ? kAxisW : kAxisH;
  const int32_t mainPos = columns ? qY : qX;
  const int32_t crossPos = columns ? qX : qY;
  TokenList& freeMainPos = columns ? freeY : freeX;
  TokenList& freeCrossPos = columns ? freeX : freeY;
  TokenList& freeMainSize = columns ? freeHeight : freeWidth;
  TokenList& freeCrossSize = columns ? freeWidth : freeHeight;
  const int32_t availCrossPos = columns ? qAvailX : qAvailY;
  const int32_t availCrossSize = columns ? qAvailWidth : qAvailHeight;
  const int32_t rowAlign = alignmentSign(columns ? inlineAlignmentV : inlineAlignmentH);
  TokenList t;
  for (int32_t r = 0; r < rows.count; ++r) {
    const InlineRow row = rows[r];
    CViewArea* prev = nullptr;
    for (int32_t i = row.firstChild; i <= row.lastChild && i < children.count; ++i) {
      CViewArea* c = children[i];
      if (!c->visible || c->placement != placeInline) continue;
      graph->setExpression(c->quantitySlots[qAvailX], freeX);
      graph->setExpression(c->quantitySlots[qAvailY], freeY);
      graph->setExpression(c->quantitySlots[qAvailWidth], freeWidth);
      graph->setExpression(c->quantitySlots[qAvailHeight], freeHeight);
      graph->setExpression(c->quantitySlots[qSpanWidth], spanW);
      graph->setExpression(c->quantitySlots[qSpanHeight], spanH);
      t.count = 0;
      Expr e{*graph, t};
      if (!prev) {
        e.list(freeMainPos);
        if (rowAlign != -1) {
          e.list(freeMainSize).s(row.mainExtentSlot).op(G::opSub);
          if (rowAlign == 0) e.op(G::opHalf);
          e.op(G::opAdd);
        }
        e.q(c, mainAx.outerStart).op(G::opAdd).op(G::opRound);
      } else {
        e.q(prev, mainPos).q(prev, mainAx.size).op(G::opAdd).q(prev, mainAx.outerEnd).op(G::opAdd);
        e.q(c, mainAx.outerStart).op(G::opAdd).op(G::opRound);
      }
      graph->setExpression(c->quantitySlots[mainPos], t);
      t.count = 0;
      e.list(freeCrossPos).q(c, crossAx.outerStart).op(G::opAdd);
      const int32_t a = alignmentSign(columns ? c->alignmentH : c->alignmentV);
      if (a != -1) {
        e.s(row.crossExtentSlot);
        e.q(c, crossAx.size).q(c, crossAx.outerStart).op(G::opAdd).q(c, crossAx.outerEnd).op(G::opAdd);
        e.op(G::opSub);
        if (a == 0) e.op(G::opHalf);
        e.op(G::opAdd);
      }
      e.op(G::opRound);
      graph->setExpression(c->quantitySlots[crossPos], t);
      prev = c;
    }
    if (!prev) continue;
    freeCrossPos.count = 0;
    Expr{*graph, freeCrossPos}.q(prev, availCrossPos).s(row.crossExtentSlot).op(G::opAdd);
    freeCrossSize.count = 0;
    Expr{*graph, freeCrossSize}.q(prev, availCrossSize).s(row.crossExtentSlot).op(G::opSub);
  }
}

void CViewArea::placeEdgeChildren() {
  enum Kind { kindNone, kindLeftRight, kindTopBottom };
  TokenList spanW, spanH, wOut, hOut, t;
  G::copyList(spanW, freeWidth);
  G::copyList(spanH, freeHeight);
  Kind runKind = kindNone;
  int32_t runWidthForm = sfNone, runHeightForm = sfNone;
  for (int32_t i = 0; i < children.count; ++i) {
    CViewArea* c = children[i];
    const int32_t p = c->placement;
    if (!c->visible || !isEdge(p)) continue;
    if (p == placeFull) {
      G::copyList(spanW, freeWidth);
      G::copyList(spanH, freeHeight);
    } else {
      const Kind kind = p == placeLeft || p == placeRight ? kindLeftRight : kindTopBottom;
      if (kind != runKind || c->widthForm != runWidthForm || c->heightForm != runHeightForm) {
        runKind = kind;
        runWidthForm = c->widthForm;
        runHeightForm = c->heightForm;
        G::copyList(spanW, freeWidth);
        G::copyList(spanH, freeHeight);
      }
    }
    graph->setExpression(c->quantitySlots[qAvailX], freeX);
    graph->setExpression(c->quantitySlots[qAvailY], freeY);
    graph->setExpression(c->quantitySlots[qAvailWidth], freeWidth);
    graph->setExpression(c->quantitySlots[qAvailHeight], freeHeight);
    graph->setExpression(c->quantitySlots[qSpanWidth], spanW);
    graph->setExpression(c->quantitySlots[qSpanHeight], spanH);
    wOut.count = hOut.count = 0;
    Expr{*graph, wOut}.q(c, qWidth).q(c, qOuterBorderLeft).op(G::opAdd).q(c, qOuterBorderRight).op(G::opAdd);
    Expr{*graph, hOut}.q(c, qHeight).q(c, qOuterBorderTop).op(G::opAdd).q(c, qOuterBorderBottom).op(G::opAdd);

    freeX.count = freeY.count = freeWidth.count = freeHeight.count = 0;
    Expr fx{*graph, freeX}, fy{*graph, freeY}, fw{*graph, freeWidth}, fh{*graph, freeHeight};
    fx.q(c, qAvailX);
    if (p == placeLeft) fx.list(wOut).op(G::opAdd);
    fy.q(c, qAvailY);
    if (p == placeTop) fy.list(hOut).op(G::opAdd);
    fw.q(c, qAvailWidth);
    if (p == placeLeft || p == placeRight) fw.list(wOut).op(G::opSub);
    fh.q(c, qAvailHeight);
    if (p == placeTop || p == placeBottom) fh.list(hOut).op(G::opSub);

    t.count = 0;
    Expr e{*graph, t};
    e.q(c, qAvailX).q(c, qOuterBorderLeft).op(G::opAdd);
    const int32_t ah = alignmentSign(c->alignmentH);
    if (p == placeRight) {
      e.q(c, qAvailWidth).list(wOut).op(G::opRound).op(G::opSub).op(G::opAdd);
    } else if (p != placeLeft && ah != -1) {
      e.q(c, qAvailWidth).list(wOut).op(G::opSub);
      if (ah == 0) e.op(G::opHalf);
      e.op(G::opAdd);
    }
    e.op(G::opRound);
    graph->setExpression(c->quantitySlots[qX], t);

    t.count = 0;
    e.q(c, qAvailY).q(c, qOuterBorderTop).op(G::opAdd);
    const int32_t av = alignmentSign(c->alignmentV);
    if (p == placeBottom) {
      e.q(c, qAvailHeight).list(hOut).op(G::opRound).op(G::opSub).op(G::opAdd);
    } else if (p != placeTop && av != -1) {
      e.q(c, qAvailHeight).list(hOut).op(G::opSub);
      if (av == 0) e.op(G::opHalf);
      e.op(G::opAdd);
    }
    e.op(G::opRound);
    graph->setExpression(c->quantitySlots[qY], t);
  }
}

void CViewArea::placeOverlayChildren() {
  TokenList t;
  auto set = [&](CViewArea* c, int32_t quantity) { graph->setExpression(c->quantitySlots[quantity], t); };
  auto setList = [&](CViewArea* c, int32_t quantity, const TokenList& list) {
    graph->setExpression(c->quantitySlots[quantity], list);
  };
  auto setRef = [&](CViewArea* c, int32_t quantity, const CViewArea* from, int32_t fromQuantity) {
    t.count = 0;
    Expr{*graph, t}.q(from, fromQuantity);
    set(c, quantity);
  };
  for (int32_t i = 0; i < children.count; ++i) {
    CViewArea* c = children[i];
    const int32_t p = c->placement;
    if (!c->visible || !isOverlayType(p)) continue;
    if (p == placeOverlay) {
      setList(c, qAvailX, freeX);
      setList(c, qAvailY, freeY);
      setList(c, qAvailWidth, freeWidth);
      setList(c, qSpanWidth, freeWidth);
      setList(c, qAvailHeight, freeHeight);
      setList(c, qSpanHeight, freeHeight);
    } else if (p == placeWindowOverlay || p == placeMatch) {
      setRef(c, qAvailX, root, qX);
      setRef(c, qAvailY, root, qY);
      setRef(c, qAvailWidth, root, qWidth);
      setRef(c, qSpanWidth, root, qWidth);
      setRef(c, qAvailHeight, root, qHeight);
      setRef(c, qSpanHeight, root, qHeight);
    }
    if (p == placeOverlay || p == placeWindowOverlay) {
      t.count = 0;
      Expr{*graph, t}.q(c, qAvailX).q(c, qOuterBorderLeft).op(G::opAdd);
      set(c, qX);
      t.count = 0;
      Expr{*graph, t}.q(c, qAvailY).q(c, qOuterBorderTop).op(G::opAdd);
      set(c, qY);
      continue;
    }
    if (p == placeMatch) {
      if (CViewArea* target = c->matchTarget) {
        setRef(c, qX, target, qX);
        setRef(c, qY, target, qY);
        setRef(c, qWidth, target, qWidth);
        setRef(c, qHeight, target, qHeight);
      }
      continue;
    }
    // The scroller bars sit on this area's own box, which only a scrollable
    // area has the scroller quantities for.
    if (!scrollable) continue;
    auto availWidth = [&] {
      t.count = 0;
      Expr e{*graph, t};
      e.q(this, qWidth);
      if (p == placeScrollerH) e.q(this, qScrollerWidth).op(G::opSub);
      set(c, qAvailWidth);
      set(c, qSpanWidth);
    };
    auto availHeight = [&] {
      t.count = 0;
      Expr e{*graph, t};
      e.q(this, qHeight);
      if (p == placeScrollerV) e.q(this, qScrollerHeight).op(G::opSub);
      set(c, qAvailHeight);
      set(c, qSpanHeight);
    };
    auto posX = [&] {
      t.count = 0;
      Expr e{*graph, t};
      e.q(c, qAvailX);
      if (p != placeScrollerH) e.q(c, qAvailWidth).op(G::opAdd).q(c, qWidth).op(G::opSub);
      set(c, qX);
    };
    auto posY = [&] {
      t.count = 0;
      Expr e{*graph, t};
      e.q(c, qAvailY);
      if (p != placeScrollerV) e.q(c, qAvailHeight).op(G::opAdd).q(c, qHeight).op(G::opSub);
      set(c, qY);
    };
    setRef(c, qAvailX, this, qX);
    setRef(c, qAvailY, this, qY);
    if (p == placeScrollerH) {
      availHeight();
      posX();
      posY();
      availWidth();
    } else if (p == placeScrollerV) {
      availWidth();
      posX();
      posY();
      availHeight();
    } else {
      availWidth();
      availHeight();
      posX();
      posY();
    }
  }
}

// ---------------------------------------------------------------------------
// The update loop

CError* CViewArea::update() {
  if (CError* e = processUpdates()) return ZEL_PASS_ERROR(e, contextOf(this));
  return nullptr;
}

namespace {

// After a failure: the areas left in a running batch lose their marks and go
// back into the graph's set, so the next update does them.
void restoreBatch(CViewArea::AreaSet* batch, CViewAreaGraph& graph, CViewArea::AreaSet* CViewArea::*mark,
                  void (CViewAreaGraph::*add)(CViewArea*)) {
  for (CViewArea* a : batch->areas) {
    a->*mark = nullptr;
    (graph.*add)(a);
  }
  delete batch;
}

} // namespace

CError* CViewArea::processUpdates() {
  for (;;) {
    if (const AreaSet* set = graph->getRelayoutSet(); set && set->areas.count > 0) {
      AreaSet* batch = graph->takeRelayoutSet();
      for (CViewArea* a : batch->areas) a->pendingRelayout = batch;
      while (batch->areas.count > 0) {
        CViewArea* a = batch->areas[--batch->areas.count];
        a->pendingRelayout = nullptr;
        a->relayout();
      }
      delete batch;
    }
    if (const AreaSet* set = graph->getChangedSet(); set && set->areas.count > 0) {
      AreaSet* batch = graph->takeChangedSet();
      for (CViewArea* a : batch->areas) a->pendingChanged = batch;
      while (batch->areas.count > 0) {
        CViewArea* a = batch->areas[0];
        if (CError* e = a->updateRects()) {
          restoreBatch(batch, *graph, &CViewArea::pendingChanged, &CViewAreaGraph::addChangedArea);
          return ZEL_PASS_ERROR(e, contextOf(this));
        }
        if (batch->areas.count > 0 && batch->areas[0] == a) batch->remove(a); // left it in any case
      }
      delete batch;
      if (const AreaSet* refilled = graph->getChangedSet(); refilled && refilled->areas.count > 0) continue;
    }
    if (const AreaSet* set = graph->getRemeasureSet(); set && set->areas.count > 0) {
      AreaSet* batch = graph->takeRemeasureSet();
      for (CViewArea* a : batch->areas) a->pendingRemeasure = batch;
      while (batch->areas.count > 0) {
        CViewArea* a = batch->areas[--batch->areas.count];
        a->pendingRemeasure = nullptr;
        if (CError* e = a->handler ? a->handler->remeasure() : nullptr) {
          graph->addRemeasureArea(a);
          restoreBatch(batch, *graph, &CViewArea::pendingRemeasure, &CViewAreaGraph::addRemeasureArea);
          return ZEL_PASS_ERROR(e, contextOf(this));
        }
      }
      delete batch;
      continue; // re-measuring usually sets compact sizes
    }
    return nullptr;
  }
}

void CViewArea::leaveChangedBatch() {
  if (!pendingChanged) return;
  pendingChanged->remove(this);
  pendingChanged = nullptr;
}

CError* CViewArea::updateRects() {
  leaveChangedBatch();
  if (!visible) {
    totalRect = CViewAreaRect();
    if (CError* e = handler ? handler->handleViewAreaUpdate(CViewAreaRect(), CViewAreaRect()) : nullptr) {
      graph->addChangedArea(this); // reported again by the next update
      return ZEL_PASS_ERROR(e, contextOf(this));
    }
    return nullptr;
  }
  CViewAreaRect k, t;
  for (int32_t pass = 0; pass < 2; ++pass) {
    const double x = getQuantity(qX), y = getQuantity(qY), w = getQuantity(qWidth), h = getQuantity(qHeight);
    k = t = {x, y, w, h};
    if (scrollable) {
      const double sw = getQuantity(qScrollerWidth), sh = getQuantity(qScrollerHeight);
      k = {x, y, w - sw, h - sh};
      const double cw = (w - sw) / getQuantity(qRatioX);
      const double ch = (h - sh) / getQuantity(qRatioY);
      t = {x - getQuantity(qOffsetX) * cw, y - getQuantity(qOffsetY) * ch, cw, ch};
    }
    const double s = *uiScaleValue;
    const double l = G::roundHalfAway(spread[1] * s), tp = G::roundHalfAway(spread[3] * s);
    const double r = G::roundHalfAway(spread[2] * s), b = G::roundHalfAway(spread[0] * s);
    if (!k.isEmpty()) k = {k.x - l, k.y - tp, k.width + l + r, k.height + tp + b};
    if (!t.isEmpty()) t = {t.x - l, t.y - tp, t.width + l + r, t.height + tp + b};
    bool updated = false;
    CError* e = nullptr;
    if (unclipLevel == -1) {
      e = clipToScrollingAncestors(k, updated);
    } else if (unclipLevel == -2) {
      if (!k.isEmpty()) intersect(k, root->clipRect);
    } else {
      e = clipToAncestors(k, unclipLevel, updated);
    }
    if (e) return ZEL_PASS_ERROR(e, contextOf(this));
    if (!updated) break;
  }
  if (sameRect(k, clipRect) && sameRect(t, totalRect) && !forceUpdate) return nullptr;
  clipRect = k;
  totalRect = t;
  forceUpdate = false;
  if (handler) {
    if (CError* e = handler->handleViewAreaUpdate(totalRect, clipRect)) {
      // The view did not take these rectangles: report them again next time.
      forceUpdate = true;
      graph->addChangedArea(this);
      return ZEL_PASS_ERROR(e, contextOf(this));
    }
  }
  graph->addRepaintArea(this);
  return nullptr;
}

namespace {

// One clipping step by a parent: its content rectangle (inside the inner
// border unless the area is an overlay) and its visible rectangle.
void clipByParent(const CViewArea* area, const CViewArea* p, CViewAreaRect& r) {
  CViewAreaRect c = p->totalRect;
  if (area->placement != CViewArea::placeOverlay) {
    const double left = p->getQuantity(CViewArea::qInnerBorderLeft), top = p->getQuantity(CViewArea::qInnerBorderTop);
    const double right = p->getQuantity(CViewArea::qInnerBorderRight);
    const double bottom = p->getQuantity(CViewArea::qInnerBorderBottom);
    c = {c.x + left, c.y + top, c.width - left - right, c.height - top - bottom};
  }
  CViewAreaRect d = p->clipRect;
  if (area->inScroller && p->scrollable) {
    d.width += p->getQuantity(CViewArea::qScrollerWidth);
    d.height += p->getQuantity(CViewArea::qScrollerHeight);
  } else {
    intersect(r, c);
  }
  if (!r.isEmpty()) intersect(r, d);
}

} // namespace

CError* CViewArea::clipToAncestors(CViewAreaRect& r, int32_t level, bool& updated) {
  for (CViewArea* a = this;;) {
    if (a->placement == placeWindowOverlay) {
      if (!r.isEmpty()) intersect(r, root->clipRect);
      return nullptr;
    }
    CViewArea* p = a->parent;
    if (!p) return nullptr;
    if (p->pendingChanged && p->pendingChanged->areas.count > 0) {
      if (CError* e = p->updateRects()) return ZEL_PASS_ERROR(e, contextOf(this));
      updated = true;
    }
    if (!p->visible) {
      if (level < 1) r = CViewAreaRect();
      return nullptr;
    }
    if (level < 1) clipByParent(a, p, r);
    if (level > 0) --level; // below 1 it stays below 1
    a = p;
  }
}

CError* CViewArea::clipToScrollingAncestors(CViewAreaRect& r, bool& updated) {
  for (CViewArea* a = this;;) {
    if (a->placement == placeWindowOverlay) {
      if (!r.isEmpty()) {
        intersect(r, root->clipRect);
      } else {
        r.width = 0;
        r.height = 0;
      }
      return nullptr;
    }
    CViewArea* p = a->parent;
    if (!p) return nullptr;
    if (p->pendingChanged && p->pendingChanged->areas.count > 0) {
      if (CError* e = p->updateRects()) return ZEL_PASS_ERROR(e, contextOf(this));
      updated = true;
    }
    if (!p->visible) return nullptr;
    if (p->scrollable) clipByParent(a, p, r);
    a = p;
  }
}

} // namespace zel
