#pragma once
// The render grid of one window (one root view): the window's pixel surface
// cut into sectors, each with its own screen bitmap, the views whose clip
// rectangles overlap it (grouped by z-order, in the order they were added),
// a cache of its static content and a dirty rectangle. The map keeps the set
// of dirty sectors (keys row << 16 | column) and the pending rectangle that
// the next paint shows again.
//
// Underlays: a sector also keeps, for a dynamic view that a pass drew whole,
// the pixels its part of the sector held just before the view was drawn:
// everything below it. A later pass whose draw rectangle lies inside one
// starts from those pixels and draws that view and what lies above it only,
// so a knob that turns repaints neither the panels under it nor their
// images. An underlay holds while nothing below its view changes inside its
// rectangle: a repaint, move or removal there of a view whose z-order is
// not above the view's, the view's own move or removal, a hidden static
// view and every drop of the sector's cache let it go.
//
// Over its underlay a dynamic view may keep the part of its own drawing
// that does not move (a knob's body under its pointer), tagged with a
// version of what that part was drawn from; it goes with the underlay.
//
// Sectors are 240 x 144 pixels (144 x 240 in a window taller than wide),
// each side rounded up to the unit of the scale: the smallest of 1, 10 and
// 100 times the scale that is whole (1.0 -> 1, 1.5 -> 15, 1.25 -> 125). The
// last column and row are trimmed to the window. A build at the same sector
// size and grid only adjusts the edge sectors; one with another grid keeps
// the sectors both grids share; one with another sector size starts afresh.
//
// Coordinates are window pixels, x to the right, y downwards. A rectangle
// narrower or lower than 0.00001 is ignored; a rectangle outside the window
// touches the nearest edge sectors.
//
// [main thread] Every operation; paint jobs take sectors from the render
// queue under renderQueueLock while the main thread waits for them.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Platform/CUnfairLock.h"
#include "UI/CLinearBitmap.h"
#include "UI/CLinearBitmapDC.h"
#include "UI/CViewAreaRect.h"

namespace zel {

class CError;
class CView;

// Columns and rows a rectangle touches; empty: first 0, last -1.
struct CSectorRange {
  int32_t firstColumn = 0;
  int32_t lastColumn = -1;
  int32_t firstRow = 0;
  int32_t lastRow = -1;

  bool isEmpty() const { return lastColumn < firstColumn || lastRow < firstRow; }
  bool contains(int32_t column, int32_t row) const {
    return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
  }
};

class CSectorMap {
public:
  // The largest window side a build accepts, in pixels.
  static constexpr double kMaxSide = 16384;

  struct CSector {
    uint32_t nominalWidth = 0;
    uint32_t nominalHeight = 0;
    int32_t column = 0;
    int32_t row = 0;
    // In the sector's own coordinates: (0, 0, trimmed width, trimmed height).
    CBitmapRect localRect;
    // (column x sector width, row x sector height, nominal size).
    CBitmapRect windowRect;
    // The part the current paint pass redraws.
    CBitmapRect drawRect;
    std::unique_ptr<CLinearBitmapDC> screen;
    // What painting writes to now: the screen bitmap or a layer bitmap.
    CLinearBitmap* target = nullptr;
    // The colour state the view being drawn resolves its colours in
    // (negative: its table's current one). Kept here, per drawing, because
    // two threads may draw one cross-fading view in two sectors at once.
    int32_t colorState = -1;
    CLinearBitmap layers[3];
    // z-order -> views, in the order they were added.
    std::map<int32_t, std::vector<CView*>> zLists;
    CLinearBitmap cache;
    // Views whose pixels are in the cache; empty: no valid cache.
    std::vector<CView*> cachedViews;
    // The cache is out of date inside dirtyRect only (a cached view there was
    // repainted, or a view joined the sector there): the next pass redraws
    // the cached views there and copies them back, rather than the whole
    // sector.
    bool cacheStale = false;
    // Window pixels invalidated since the sector was last rendered.
    CViewAreaRect dirtyRect;
    CSector* nextRendered = nullptr;
    // The paint pass's views of this sector in drawing order, with their
    // visible part and the part they cover fully (sector coordinates).
    std::vector<CView*> drawList;
    std::vector<CBitmapRect> viewRects;
    std::vector<CBitmapRect> opaqueRects;
    std::vector<CBitmapRect> scratch[2];

    // The pixels under a dynamic view (see above), in sector coordinates.
    struct CUnderlay {
      CView* view = nullptr; // compared, never followed
      int32_t zOrder = 0;    // the view's when taken
      CBitmapRect rect;
      CLinearBitmap pixels;
      bool valid = false;
      // The view's kept part over the pixels (see above), the rectangle's
      // size; it holds while keptVersion (0: none) is the view's.
      CLinearBitmap kept;
      uint64_t keptVersion = 0;
    };
    std::vector<std::unique_ptr<CUnderlay>> underlays;
    // Holds every valid underlay's rectangle (it may hold more): a change
    // outside it lets none go but its view's own.
    CBitmapRect underlayBounds;
    // The underlay the current pass starts from; null: none.
    CUnderlay* underlay = nullptr;

    void dropCache() {
      cachedViews.clear();
      cacheStale = false;
      for (auto& u : underlays) u->valid = false;
    }
    // The valid underlay of the lowest view whose rectangle holds rect; null
    // when none does.
    CUnderlay* findUnderlay(const CBitmapRect& rect);
    // [any thread] Takes the screen's pixels in rect as what lies under view
    // (the pass's worker, which alone uses the sector meanwhile).
    void takeUnderlay(CView* view, const CBitmapRect& rect);
    // [any thread] Whether view has a valid underlay here.
    bool hasUnderlay(const CView* view) const;
    // [any thread] view's valid underlay here; null when none.
    CUnderlay* underlayOf(const CView* view);
  };

  CSectorMap() = default;
  CSectorMap(const CSectorMap&) = delete;
  CSectorMap& operator=(const CSectorMap&) = delete;

  // Lays the grid out for a window of width x height pixels at the scale and
  // registers root's tree in new or rebuilt sectors. A side that is negative,
  // no number or beyond kMaxSide, or a scale below 0.005, above 64 or no
  // number is an error and changes nothing.
  [[nodiscard]] CError* build(CView* root, double width, double height, double scale);
  // Marks the sectors under rect dirty, dropping their cache where view is
  // cached (view may be null); the dirty rectangles stay.
  void invalidateViewRect(const CViewAreaRect& rect, CView* view);
  // Marks the sectors under rect dirty and widens the pending rectangle and
  // their dirty rectangles; where view is cached, the cache goes stale there.
  void addDirtyRect(const CViewAreaRect& rect, CView* view);
  // Moves view from the sectors under oldRect to those under newRect.
  void moveView(CView* view, const CViewAreaRect& oldRect, const CViewAreaRect& newRect);
  // Takes view out of the sectors under rect.
  void removeView(CView* view, const CViewAreaRect& rect);
  // The topmost qualifying view at (x, y); in hint mode the nearest view
  // upwards from a hit view that has a "hint". Null when none.
  CView* findViewAt(bool hintMode, bool skipClickThrough, double x, double y);
  CSectorRange getSectorRange(const CViewAreaRect& rect) const;
  // The pending rectangle snapped outwards to whole multiples of the scale
  // and clipped to the window surface.
  CBitmapRect getPendingPixelRect() const;
  // view is not dynamic and its pixels are in the sector's cache.
  bool isViewCached(const CSector& sector, const CView* view) const;

  // inner lies inside outer.
  static bool holds(const CBitmapRect& outer, const CBitmapRect& inner);
  // The unit of a scale (scale at least 0.005).
  static int32_t unitOf(double scale);
  static int32_t keyOf(int32_t column, int32_t row) { return (row << 16) | column; }
  // The sector of a cell; null outside the grid.
  CSector* sectorAt(int32_t column, int32_t row);

  // Read and written by the paint pass.
  double scale = 1.0;
  uint32_t sectorWidth = 256;
  uint32_t sectorHeight = 128;
  uint32_t columns = 0;
  uint32_t rows = 0;
  // Never receives pixels: its scale, unit and rectangle describe the window.
  CLinearBitmapDC surface;
  // Row-major.
  std::vector<std::unique_ptr<CSector>> sectors;
  CUnfairLock renderQueueLock;
  CSector* renderedHead = nullptr;
  CSector* renderedTail = nullptr;
  CViewAreaRect pendingRect;
  std::set<int32_t> dirtySectors;
  std::vector<CSector*> renderQueue;
  uint64_t passCost = 0;
  uint32_t queuedDraws = 0;

private:
  void markDirty(const CSector& sector) { dirtySectors.insert(keyOf(sector.column, sector.row)); }
  // view's pixels in rect (and rect2 when given; window pixels) change: the
  // sector's underlays there go unless view lies above theirs or, with
  // keepOwn, is their view. A null view reaches every underlay there.
  static void dropUnderlays(CSector& sector, const CViewAreaRect& rect, const CView* view, bool keepOwn,
                            const CViewAreaRect* rect2 = nullptr);
  void registerViewTree(CView* view);
  // Applies the new scale and unit to every screen bitmap when the first
  // one has others.
  void updateScreenScale(int32_t unit);
};

} // namespace zel
