/*
 * Divides the window into a grid of equally sized sectors and records in each one which views
 * reach it, so that a change redraws only the sectors it touches. build lays out the grid and
 * walks the view tree into per-sector lists keyed by z order; it has to run before the rest, which
 * divides by the sector size it sets. Later changes arrive as window rectangles, are turned into a
 * range of sectors, and there invalidate saved pixels, widen dirty areas and mark the sector. The
 * same lists answer which view lies under a point. They hold plain view pointers, so a view has to
 * be taken out before it is destroyed.
 */
#include "UI/CSectorMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "Core/CError.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

namespace zel {

namespace {

// A rectangle with a side shorter than this counts as empty, so leftovers of floating-point
// arithmetic neither widen a dirty area nor reach a sector.
constexpr double kTiny = 0.00001;

// Grows d to cover r as well. Empty rectangles are handled first because an empty d at 0,0 would
// otherwise stretch the result to the window's origin.
void unite(CViewAreaRect& d, const CViewAreaRect& r) {
  if (r.width < kTiny || r.height < kTiny) return;
  if (d.width < kTiny || d.height < kTiny) {
    d = r;
    return;
  }
  const double x0 = std::min(d.x, r.x), y0 = std::min(d.y, r.y);
  const double x1 = std::max(d.x + d.width, r.x + r.width), y1 = std::max(d.y + d.height, r.y + r.height);
  d = {x0, y0, x1 - x0, y1 - y0};
}

// Rounds half away from zero within the i32 range.
int64_t roundAway(double v) { return int64_t(std::round(std::clamp(v, -2e9, 2e9))); }

// Floor and ceiling of a number well inside the int64 range, by casts
// rather than library calls: every layout move asks for several.
int64_t floorNear(double v) {
  // The cast cuts towards zero, which is too high for negative fractions: -2.5 becomes -2, which
  // is greater than -2.5, so 1 is taken off to give -3.
  const int64_t i = int64_t(v);
  return i - (double(i) > v ? 1 : 0);
}
int64_t ceilNear(double v) {
  const int64_t i = int64_t(v);
  return i + (double(i) < v ? 1 : 0);
}

// The smallest multiple of unit not below v.
int32_t roundUp(int32_t v, int32_t unit) { return (v + unit - 1) / unit * unit; }

// Tells whether view is in the list, by a linear search; no lists are compared.
bool sameList(const std::vector<CView*>& list, const CView* view) {
  return std::find(list.begin(), list.end(), view) != list.end();
}

// The remaining entries keep their order, which findViewAt relies on for stacking. A view that is
// not listed is no error.
void removeFirst(std::vector<CView*>& list, const CView* view) {
  auto it = std::find(list.begin(), list.end(), view);
  if (it != list.end()) list.erase(it);
}

// The smallest rectangle holding both; an empty one holds nothing.
CBitmapRect uniteBitmapRects(const CBitmapRect& a, const CBitmapRect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// A view without a view area counts as hidden, so callers may read viewArea once this has returned
// true.
bool effectivelyVisible(const CView* view) { return view->viewArea && view->viewArea->visible; }

bool sameRect(const CViewAreaRect& a, const CViewAreaRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

int32_t CSectorMap::unitOf(double scale) {
  // The result is a pixel count that spans whole unscaled units: 1.5 gives 150 and so 15 pixels
  // (10 units), 1.25 gives 125 pixels (100 units), 2 gives 2 pixels (1 unit). The smallest scale
  // build accepts, 0.005, still rounds to 1, so roundUp never divides by zero.
  const int32_t n = int32_t(roundAway(scale * 100));
  if (n % 100 == 0) return n / 100;
  if (n % 10 == 0) return n / 10;
  return n;
}

// Returns null outside the grid. The signs are tested before the casts, since a negative index
// would turn into a huge unsigned one. The sector stays owned by the map and may be gone after the
// next build.
CSectorMap::CSector* CSectorMap::sectorAt(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || uint32_t(column) >= columns || uint32_t(row) >= rows) return nullptr;
  return sectors[size_t(row) * columns + size_t(column)].get();
}

// Callers loop over the result without testing it, so the range for an empty or non-finite
// rectangle must have its last index below its first.
CSectorRange CSectorMap::getSectorRange(const CViewAreaRect& r) const {
  CSectorRange range;
  if (r.width < kTiny || r.height < kTiny || columns == 0 || rows == 0) return range;
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) return range;
  const int64_t sw = sectorWidth, sh = sectorHeight;
  // Clamping puts a rectangle that lies wholly outside the window into the nearest edge sectors
  // instead of giving an empty range.
  auto clampTo = [](int64_t v, uint32_t count) { return int32_t(std::clamp<int64_t>(v, 0, int64_t(count) - 1)); };
  const double big = 4e9; // beyond any window; keeps the conversions defined
  range.firstColumn = clampTo(floorNear(std::clamp(r.x, -big, big)) / sw, columns);
  // The right edge is exclusive, hence the -1: with sectors 240 wide, a rectangle ending at 240
  // gives 239 / 240 = 0 and does not touch column 1.
  range.lastColumn = clampTo((ceilNear(std::clamp(r.x + r.width, -big, big)) - 1) / sw, columns);
  range.firstRow = clampTo(floorNear(std::clamp(r.y, -big, big)) / sh, rows);
  range.lastRow = clampTo((ceilNear(std::clamp(r.y + r.height, -big, big)) - 1) / sh, rows);
  return range;
}

CError* CSectorMap::build(CView* root, double width, double height, double newScale) {
  // Written as a negated range test so that NaN, which fails each comparison, is refused too. Both
  // checks come before any member changes, so a refused call leaves the old grid in place.
  if (!(width >= 0 && width <= kMaxSide && height >= 0 && height <= kMaxSide))
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CSectorMap_build_BadSize Window size %1 x %2 is outside 0 to 16384 pixels a side.",
                     CString(std::to_string(width).c_str()), CString(std::to_string(height).c_str()));
  if (!(newScale >= 0.005 && newScale <= 64))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CSectorMap_build_BadScale Window scale %1 is outside 0.005 to 64.",
                     CString(std::to_string(newScale).c_str()));

  const uint32_t oldWidth = sectorWidth, oldHeight = sectorHeight, oldColumns = columns, oldRows = rows;
  scale = newScale;
  const int32_t unit = unitOf(newScale);
  const bool tall = height > width;
  // The long side of a sector follows the long side of the window. At scale 1.5 the unit is 15, so
  // a wide window gets sectors of 240 x 150, as 144 is rounded up to the next multiple of 15.
  sectorWidth = uint32_t(roundUp(tall ? 144 : 240, unit));
  sectorHeight = uint32_t(roundUp(tall ? 240 : 144, unit));
  const int32_t W = int32_t(roundAway(width)), H = int32_t(roundAway(height));
  columns = (uint32_t(W) + sectorWidth - 1) / sectorWidth;
  rows = (uint32_t(H) + sectorHeight - 1) / sectorHeight;

  surface.setScale(newScale);
  surface.setPixelGrid(unit);
  // The surface is rounded up to whole units while the edge sectors below use the exact W and H:
  // at scale 1.5 a width of 500 gives a surface 510 wide.
  surface.setRect({0, 0, roundUp(W, unit), roundUp(H, unit)});

  const bool sizeChanged = sectorWidth != oldWidth || sectorHeight != oldHeight;
  // With the same grid the sectors and their view lists stay, and only the visible part of the
  // last column and row is adjusted. At scale 1, going from 500 to 510 wide keeps three columns of
  // 240 and changes the last one's width from 20 to 30.
  if (!sizeChanged && columns == oldColumns && rows == oldRows) {
    if (columns == 0 || rows == 0) return nullptr;
    const int32_t lastW = W - int32_t(sectorWidth * (columns - 1));
    if (sectorAt(int32_t(columns) - 1, 0)->localRect.w != lastW)
      for (uint32_t r = 0; r < rows; ++r) {
        CSector& s = *sectorAt(int32_t(columns) - 1, int32_t(r));
        s.localRect.w = lastW;
        s.dropCache();
        unite(pendingRect, {double(s.windowRect.x), double(s.windowRect.y), double(lastW), double(s.windowRect.h)});
        markDirty(s);
      }
    const int32_t lastH = H - int32_t(sectorHeight * (rows - 1));
    if (sectorAt(int32_t(columns) - 1, int32_t(rows) - 1)->localRect.h != lastH)
      for (uint32_t c = 0; c < columns; ++c) {
        CSector& s = *sectorAt(int32_t(c), int32_t(rows) - 1);
        s.localRect.h = lastH;
        s.dropCache();
        unite(pendingRect, {double(s.windowRect.x), double(s.windowRect.y), double(s.windowRect.w), double(lastH)});
        markDirty(s);
      }
    // Different scales can lead to the same grid, for instance 1 and 2 with units 1 and 2, so the
    // screens may need the new scale even when no sector changed size.
    updateScreenScale(unit);
    return nullptr;
  }

  // A full or partial rebuild.
  pendingRect = {0, 0, width, height};
  dirtySectors.clear();
  std::vector<std::unique_ptr<CSector>> old = std::move(sectors);
  sectors.clear();
  sectors.resize(size_t(columns) * rows);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      std::unique_ptr<CSector>& cell = sectors[size_t(r) * columns + c];
      // Sectors of unchanged size are taken over at the same column and row, which saves
      // allocating their bitmaps again. The old array has to be indexed with oldColumns, as its
      // rows may have another length.
      if (!sizeChanged && c < oldColumns && r < oldRows) cell = std::move(old[size_t(r) * oldColumns + c]);
      if (!cell) {
        cell = std::make_unique<CSector>();
        cell->nominalWidth = sectorWidth;
        cell->nominalHeight = sectorHeight;
        cell->screen = std::make_unique<CLinearBitmapDC>();
        // A failed allocation is printed and the build goes on; the error is owned here and must
        // be deleted.
        if (CError* e = cell->screen->resize(int32_t(sectorWidth), int32_t(sectorHeight), false)) {
          printError(e);
          delete e;
        }
      }
      CSector& s = *cell;
      s.column = int32_t(c);
      s.row = int32_t(r);
      // Only the last column and row are cut to the window. windowRect and the bitmap keep the
      // full sector size, so a later resize within the same grid needs no new bitmap.
      const int32_t w = c + 1 == columns ? W - int32_t(sectorWidth * c) : int32_t(sectorWidth);
      const int32_t h = r + 1 == rows ? H - int32_t(sectorHeight * r) : int32_t(sectorHeight);
      s.localRect = {0, 0, w, h};
      s.windowRect = {int32_t(c * sectorWidth), int32_t(r * sectorHeight), int32_t(sectorWidth), int32_t(sectorHeight)};
      s.screen->setScale(newScale);
      s.screen->setPixelGrid(unit);
      s.screen->setRect(s.windowRect);
      s.dropCache();
      // A sector taken over still lists its views; without this, registerViewTree would enter them
      // a second time.
      s.zLists.clear();
      markDirty(s);
    }
  if (root) registerViewTree(root);
  // The old sectors outside the new grid go with `old`.
  return nullptr;
}

void CSectorMap::updateScreenScale(int32_t unit) {
  if (sectors.empty()) return;
  // The first sector can stand for the others because build and this method give all sectors the
  // same scale and pixel grid.
  const CLinearBitmapDC& first = *sectors[0]->screen;
  if (first.getScale() == scale && first.getPixelGrid() == unit) return;
  for (auto& s : sectors) {
    s->screen->setScale(scale);
    s->screen->setPixelGrid(unit);
  }
}

void CSectorMap::registerViewTree(CView* view) {
  // One walk of the tree: each view joins the sectors its clip rectangle
  // reaches, so every sector's lists keep the tree's order.
  if (effectivelyVisible(view)) {
    const CSectorRange range = getSectorRange(view->viewArea->clipRect);
    if (!range.isEmpty())
      for (int32_t r = range.firstRow; r <= range.lastRow; ++r)
        for (int32_t c = range.firstColumn; c <= range.lastColumn; ++c)
          sectorAt(c, r)->zLists[view->zOrder].push_back(view);
  }
  // The children are visited even if this view is hidden or reaches no sector, since each view is
  // judged by its own visibility and clip rectangle. Parents are entered before their children, so
  // within one z order a later entry lies on top.
  for (CObject* child : view->getChildren()) {
    CView* v = dynamic_cast<CView*>(child);
    if (v && v->parentCView) registerViewTree(v);
  }
}

// Among the valid underlays that cover rect completely, picks the one with the lowest z order; on
// a tie the first one found stays.
CSectorMap::CSector::CUnderlay* CSectorMap::CSector::findUnderlay(const CBitmapRect& rect) {
  CUnderlay* found = nullptr;
  for (auto& u : underlays)
    if (u->valid && holds(u->rect, rect) && (!found || u->zOrder < found->zOrder)) found = u.get();
  return found;
}

// Saves the pixels the sector's screen holds at this moment as what lies beneath view, so it has
// to be called before the view is drawn there. Each view has at most one slot, which is reused.
void CSectorMap::CSector::takeUnderlay(CView* view, const CBitmapRect& rect) {
  CUnderlay* slot = nullptr;
  for (auto& u : underlays)
    if (u->view == view) slot = u.get();
  if (!slot) slot = underlays.emplace_back(std::make_unique<CUnderlay>()).get();
  slot->view = view;
  slot->zOrder = view->zOrder;
  slot->rect = rect;
  // Cleared before the resize, so that either early return leaves a slot that is not used rather
  // than one with old pixels.
  slot->valid = false;
  slot->keptVersion = 0;
  if (slot->pixels.getWidth() != rect.w || slot->pixels.getHeight() != rect.h) {
    if (CError* e = slot->pixels.resize(rect.w, rect.h, false)) {
      delete e;
      return;
    }
    if (slot->pixels.getWidth() != rect.w || slot->pixels.getHeight() != rect.h) return;
  }
  // The shift moves the pixel at rect.x, rect.y to 0,0 of the slot, whose bitmap is only as large
  // as rect.
  slot->pixels.copyRectShifted(*screen, -rect.x, -rect.y, rect);
  slot->valid = true;
  underlayBounds = uniteBitmapRects(underlayBounds, rect);
}

bool CSectorMap::CSector::hasUnderlay(const CView* view) const {
  for (const auto& u : underlays)
    if (u->view == view) return u->valid;
  return false;
}

CSectorMap::CSector::CUnderlay* CSectorMap::CSector::underlayOf(const CView* view) {
  for (auto& u : underlays)
    if (u->view == view) return u->valid ? u.get() : nullptr;
  return nullptr;
}

// Invalidates the underlays that a change in rect or rect2 makes outdated. A saved background
// depends only on what is drawn below its view, so a change at z order 7 leaves an underlay of z
// order 5 alone, while one at 5 or 3 drops it. Without a view the z order is ignored. keepOwn
// spares the underlay of view itself. Dropped slots keep their bitmap for takeUnderlay.
void CSectorMap::dropUnderlays(CSector& sector, const CViewAreaRect& rect, const CView* view, bool keepOwn,
                               const CViewAreaRect* rect2) {
  // The rectangles' pixel bounds in sector coordinates, as integers: the
  // loop over the underlays compares integers only. Bounds that are no
  // number meet nothing; the clamp keeps the order against any pixel.
  struct Bounds {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool meets(const CBitmapRect& r) const {
      // Edges are exclusive, so rectangles that merely touch do not meet. The sums are made in 64
      // bits to avoid overflow.
      return x0 < int64_t(r.x) + r.w && r.x < x1 && y0 < int64_t(r.y) + r.h && r.y < y1;
    }
  };
  auto boundsOf = [&](const CViewAreaRect& q) {
    const double e[4] = {q.x, q.y, q.x + q.width, q.y + q.height};
    for (double v : e)
      if (std::isnan(v)) return Bounds{};
    auto lo = [](double v) { return floorNear(std::clamp(v, -4e12, 4e12)); };
    auto hi = [](double v) { return ceilNear(std::clamp(v, -4e12, 4e12)); };
    return Bounds{lo(e[0]) - sector.windowRect.x, lo(e[1]) - sector.windowRect.y, hi(e[2]) - sector.windowRect.x,
                  hi(e[3]) - sector.windowRect.y};
  };
  const Bounds a = boundsOf(rect), b = rect2 ? boundsOf(*rect2) : a;
  // underlayBounds has to cover each valid underlay but may be larger than needed, so it can stay
  // as it is on this short path.
  if (!a.meets(sector.underlayBounds) && !b.meets(sector.underlayBounds)) {
    // Outside every underlay: only the view's own can go.
    if (view && !keepOwn)
      for (auto& u : sector.underlays)
        if (u->view == view) u->valid = false;
    return;
  }
  const int32_t z = view ? view->zOrder : INT32_MIN;
  CBitmapRect kept;
  for (auto& u : sector.underlays) {
    if (!u->valid) continue;
    if (view && u->view == view) {
      if (!keepOwn) u->valid = false;
    } else if (z <= u->zOrder && (a.meets(u->rect) || b.meets(u->rect))) {
      u->valid = false;
    }
    if (u->valid) kept = uniteBitmapRects(kept, u->rect);
  }
  sector.underlayBounds = kept;
}

bool CSectorMap::holds(const CBitmapRect& outer, const CBitmapRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// A dynamic view never counts as cached, even if it is listed.
bool CSectorMap::isViewCached(const CSector& sector, const CView* view) const {
  return view && !view->dynamic && sameList(sector.cachedViews, view);
}

void CSectorMap::invalidateViewRect(const CViewAreaRect& rect, CView* view) {
  const CSectorRange range = getSectorRange(rect);
  for (int32_t r = range.firstRow; r <= range.lastRow; ++r)
    for (int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
      CSector& s = *sectorAt(c, r);
      if (view && sameList(s.cachedViews, view)) s.dropCache();
      // Passing no view makes each underlay that meets rect go, whatever its z order, including
      // the view's own.
      dropUnderlays(s, rect, nullptr, false);
      markDirty(s);
    }
}

void CSectorMap::addDirtyRect(const CViewAreaRect& rect, CView* view) {
  if (rect.width < kTiny || rect.height < kTiny) return;
  unite(pendingRect, rect);
  const CSectorRange range = getSectorRange(rect);
  for (int32_t r = range.firstRow; r <= range.lastRow; ++r)
    for (int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
      CSector& s = *sectorAt(c, r);
      // The cache is only flagged here, not dropped, so the drawing pass may still mend it.
      if (isViewCached(s, view)) s.cacheStale = true;
      // The view's own underlay is kept: redrawing a view does not change the pixels beneath it.
      dropUnderlays(s, rect, view, true);
      unite(s.dirtyRect, rect);
      markDirty(s);
    }
}

// rect must reach the same sectors as the rectangle the view was last registered or moved with,
// and its zOrder must be unchanged since. Otherwise its pointer stays behind in a list.
void CSectorMap::removeView(CView* view, const CViewAreaRect& rect) {
  unite(pendingRect, rect);
  const CSectorRange range = getSectorRange(rect);
  for (int32_t r = range.firstRow; r <= range.lastRow; ++r)
    for (int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
      CSector& s = *sectorAt(c, r);
      dropUnderlays(s, rect, view, false);
      // Invalidating is not enough here: the slot stores the view's pointer, which must not
      // outlive the view.
      std::erase_if(s.underlays, [&](const auto& u) { return u->view == view; });
      auto list = s.zLists.find(view->zOrder);
      if (list == s.zLists.end()) continue;
      if (isViewCached(s, view))
        s.dropCache(); // redrawn whole
      else
        unite(s.dirtyRect, rect);
      markDirty(s);
      removeFirst(list->second, view);
    }
}

void CSectorMap::moveView(CView* view, const CViewAreaRect& oldRect, const CViewAreaRect& newRect) {
  unite(pendingRect, oldRect);
  unite(pendingRect, newRect);
  const CSectorRange from = getSectorRange(oldRect), to = getSectorRange(newRect);
  // True when the move reaches no new sector, which allows skipping the loop that adds the view to
  // lists. An empty old rectangle makes the call an insertion into all sectors of the new one.
  const bool inside = !to.isEmpty() && !from.isEmpty() && to.firstColumn >= from.firstColumn &&
                      to.lastColumn <= from.lastColumn && to.firstRow >= from.firstRow && to.lastRow <= from.lastRow;
  // A view laid out where it was changes no pixel by that. Each sector of
  // either range is looked at once, for both rectangles.
  if (!sameRect(oldRect, newRect)) {
    for (const CSectorRange* range : {&from, &to})
      for (int32_t r = range->firstRow; r <= range->lastRow; ++r)
        for (int32_t c = range->firstColumn; c <= range->lastColumn; ++c)
          if (range == &from || !from.contains(c, r)) dropUnderlays(*sectorAt(c, r), oldRect, view, false, &newRect);
  }
  if (!inside)
    for (int32_t r = to.firstRow; r <= to.lastRow; ++r)
      for (int32_t c = to.firstColumn; c <= to.lastColumn; ++c) {
        if (from.contains(c, r)) continue;
        CSector& s = *sectorAt(c, r);
        unite(s.dirtyRect, newRect);
        std::vector<CView*>& list = s.zLists[view->zOrder];
        // Guards against a second entry, which would survive removal because removeFirst takes out
        // just one.
        if (!sameList(list, view)) list.push_back(view);
        // The cache may hold views above the newcomer: the pass mends it or
        // redraws the sector.
        if (!s.cachedViews.empty()) s.cacheStale = true;
        markDirty(s);
      }
  for (int32_t r = from.firstRow; r <= from.lastRow; ++r)
    for (int32_t c = from.firstColumn; c <= from.lastColumn; ++c) {
      CSector& s = *sectorAt(c, r);
      unite(s.dirtyRect, oldRect);
      markDirty(s);
      // A sector the view still reaches keeps its entry and thereby its place in the stacking
      // order; only sectors left behind remove it.
      if (to.contains(c, r)) continue;
      auto list = s.zLists.find(view->zOrder);
      if (list == s.zLists.end()) continue;
      if (isViewCached(s, view)) s.dropCache();
      removeFirst(list->second, view);
    }
}

// Searches from the top down: highest z order first and, within one, the last entry first. In hint
// mode the result is the view that carries the hint, which may be an ancestor of the one hit; if
// neither the view nor an ancestor has one, the search goes on with the views below.
CView* CSectorMap::findViewAt(bool hintMode, bool skipClickThrough, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
  const int64_t column = roundAway(x) / int64_t(sectorWidth), row = roundAway(y) / int64_t(sectorHeight);
  CSector* s = column < INT32_MAX && row < INT32_MAX ? sectorAt(int32_t(column), int32_t(row)) : nullptr;
  if (!s) return nullptr;
  for (auto list = s->zLists.rbegin(); list != s->zLists.rend(); ++list)
    for (auto it = list->second.rbegin(); it != list->second.rend(); ++it) {
      CView* view = *it;
      if (!effectivelyVisible(view) || view->effectiveOpacity == 0.0) continue;
      // Decorative views let the point through, except in hint mode when they have a hint of their
      // own.
      if (view->decorative && !(hintMode && !view->getAttrString("hint").isEmpty())) continue;
      if (skipClickThrough && view->clickThrough) continue;
      const CViewAreaRect& clip = view->viewArea->clipRect;
      // Right and bottom edges are exclusive, so of two adjoining views only one claims a point on
      // their shared edge.
      if (!(x >= clip.x && y >= clip.y && x < clip.x + clip.width && y < clip.y + clip.height)) continue;
      if (!hintMode) return view;
      for (CView* v = view; v; v = v->parentCView)
        if (!v->getAttrString("hint").isEmpty()) return v;
    }
  return nullptr;
}

// Widens the pending area outwards to whole unscaled units and then cuts it to the surface. At
// scale 1.5, an x of 10 with width 10 runs from floor(6.67) * 1.5 = 9 to ceil(13.33) * 1.5 = 21,
// so 12 pixels are reported.
CBitmapRect CSectorMap::getPendingPixelRect() const {
  const double s = surface.getScale();
  const CViewAreaRect& p = pendingRect;
  const int64_t x0 = roundAway(std::floor(p.x / s) * s), y0 = roundAway(std::floor(p.y / s) * s);
  const int64_t x1 = roundAway(std::ceil((p.x + p.width) / s) * s);
  const int64_t y1 = roundAway(std::ceil((p.y + p.height) / s) * s);
  const CBitmapRect& bounds = surface.getRect();
  const int64_t left = std::max<int64_t>(x0, 0), top = std::max<int64_t>(y0, 0);
  const int64_t right = std::min<int64_t>(x1, bounds.w), bottom = std::min<int64_t>(y1, bounds.h);
  // An area with nothing left inside the surface is returned with zero size, never a negative one.
  if (right <= left || bottom <= top) return {int32_t(left), int32_t(top), 0, 0};
  return {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

} // namespace zel
