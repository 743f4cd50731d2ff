// The sector map: grids at several sizes and scales, the three kinds of
// build, sector ranges at and beyond the edges, dirty bookkeeping of moves,
// removals and repaints, what lets a dynamic view's underlay go, the pending
// pixel rectangle, the hit test with its hint mode, and the refused sizes and
// scales. Views carry their layers' fields as the layers set them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <string>

#include "Support/HeadlessEditor.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"

namespace zel {
namespace {

using Keys = std::set<int32_t>;

// Each test gets its own fixture object, and with it a new editor, root view and map, so zLists,
// caches and dirty state left by one test can't reach the next.
class CSectorMapTest : public testing::Test {
protected:
  CSectorMap& map() { return *root->sectorMap; }
  // Works on the root's one map, so repeated calls within a test resize or rescale the existing
  // grid and may keep its sectors. Grids makes a separate CSectorMap for each case to avoid that
  // carry-over.
  std::string build(double w, double h, double scale) { return test::takeMessage(map().build(root, w, h, scale)); }

  // Must stay declared before root: members are initialised in declaration order, and root's
  // initialiser calls addView on this editor.
  test::HeadlessEditor editor;
  test::EditorView* root = editor.addView("main", nullptr, 0, 0, 1000, 600);
};

TEST_F(CSectorMapTest, Grids) {
  // At scale 1.0, 1000 x 600 takes four full columns of 240 (960) plus one of 40, and four rows of
  // 144 (576) plus one of 24. A portrait view swaps the sector's sides. Fractional sizes round to
  // the nearest whole, so 100.4 x 50.6 gives 100 x 51. The unit is the scale with its decimals
  // shifted out: 1.25 gives 125, 1.5 gives 15.
  struct Case {
    double w, h, scale;
    uint32_t sectorW, sectorH, columns, rows;
    int32_t lastW, lastH, unit;
  } cases[] = {
      {1000, 600, 1.0, 240, 144, 5, 5, 40, 24, 1},   {1000, 600, 1.25, 250, 250, 4, 3, 250, 100, 125},
      {1000, 600, 1.5, 240, 150, 5, 4, 40, 150, 15}, {1000, 600, 2.0, 240, 144, 5, 5, 40, 24, 2},
      {600, 1000, 1.0, 144, 240, 5, 5, 24, 40, 1},   {100.4, 50.6, 1.0, 240, 144, 1, 1, 100, 51, 1},
      {0, 0, 1.0, 240, 144, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.scale));
    CSectorMap fresh;
    ASSERT_EQ(test::takeMessage(fresh.build(root, c.w, c.h, c.scale)), "");
    EXPECT_EQ(fresh.sectorWidth, c.sectorW);
    EXPECT_EQ(fresh.sectorHeight, c.sectorH);
    EXPECT_EQ(fresh.columns, c.columns);
    EXPECT_EQ(fresh.rows, c.rows);
    EXPECT_EQ(CSectorMap::unitOf(c.scale), c.unit);
    // A new grid starts with every sector dirty, since nothing has been painted into it yet.
    EXPECT_EQ(fresh.dirtySectors.size(), size_t(c.columns * c.rows));
    // A view of no size has no sectors, so there is no last one to look up.
    if (c.columns == 0) continue;
    const CSectorMap::CSector& last = *fresh.sectorAt(int32_t(c.columns) - 1, int32_t(c.rows) - 1);
    EXPECT_EQ(last.localRect.w, c.lastW);
    EXPECT_EQ(last.localRect.h, c.lastH);
    // Only the local rectangle is cut at the view's edge. The window rectangle and the screen keep
    // the full sector size: at 1000 wide the last sector starts at 4 * 240 = 960 and is still 240
    // wide, though 40 of it is used.
    EXPECT_EQ(last.windowRect.x, int32_t(c.sectorW * (c.columns - 1)));
    EXPECT_EQ(last.windowRect.w, int32_t(c.sectorW));
    EXPECT_EQ(last.screen->getWidth(), int32_t(c.sectorW));
    EXPECT_EQ(last.screen->getScale(), c.scale);
    EXPECT_EQ(last.screen->getPixelGrid(), c.unit);
    // The pending rectangle keeps the unrounded size: for a width of 100.4 it stays 100.4 while
    // the sector is cut to 100.
    EXPECT_EQ(fresh.pendingRect.width, c.w);
  }
  // The row goes above the low 16 bits and the column into them, so keys stay distinct while
  // columns are below 65536.
  EXPECT_EQ(CSectorMap::keyOf(2, 3), 3 * 65536 + 2);
}

TEST_F(CSectorMapTest, RefusedSizesAndScales) {
  ASSERT_EQ(build(1000, 600, 1.0), "");
  // A refusal has to come before anything is changed: the good 1000 x 600 grid must survive each
  // of these calls. NaN needs its own care, as it fails every ordered comparison and slips past a
  // plain "too large" test.
  for (auto [w, h, s] : {std::tuple{16385.0, 600.0, 1.0}, {600.0, 1e9, 1.0}, {-1.0, 600.0, 1.0},
                         {double(NAN), 600.0, 1.0}, {1000.0, 600.0, 0.004}, {1000.0, 600.0, double(NAN)},
                         {1000.0, 600.0, 1e6}}) {
    EXPECT_NE(build(w, h, s), "");
    EXPECT_EQ(map().columns, 5u); // unchanged
  }
  // The limit itself is allowed: 16384 / 240 is 68.3, hence 69 columns.
  EXPECT_EQ(build(16384, 100, 1.0), "");
  EXPECT_EQ(map().columns, 69u);
}

TEST_F(CSectorMapTest, ResizesAndScaleChanges) {
  ASSERT_EQ(build(1000, 600, 1.0), "");
  std::vector<CSectorMap::CSector*> before;
  // The root in cachedViews serves as a mark: a sector that a later build touches loses it, and an
  // untouched one keeps it. The raw pointers show later whether the same sector objects are still
  // in use.
  for (auto& s : map().sectors) {
    s->cachedViews.push_back(root);
    before.push_back(s.get());
  }
  // One sector is left dirty on purpose, to show that a resize adds to the dirty sectors and does
  // not replace them.
  map().dirtySectors = {CSectorMap::keyOf(0, 0)};
  map().pendingRect = {};

  // Wider within the last column: only that column changes.
  ASSERT_EQ(build(1010, 600, 1.0), "");
  EXPECT_EQ(map().columns, 5u);
  Keys expected{CSectorMap::keyOf(0, 0)};
  for (int32_t r = 0; r < 5; ++r) {
    expected.insert(CSectorMap::keyOf(4, r));
    EXPECT_EQ(map().sectorAt(4, r)->localRect.w, 50);
    EXPECT_TRUE(map().sectorAt(4, r)->cachedViews.empty());
    EXPECT_FALSE(map().sectorAt(3, r)->cachedViews.empty());
  }
  EXPECT_EQ(Keys(map().dirtySectors.begin(), map().dirtySectors.end()), expected);
  // Four columns of 240 end at 960, and the last one grows from 40 to 50. The pending rectangle
  // takes in that whole column, not just the 10 new pixels.
  EXPECT_EQ(map().pendingRect.x, 960);
  EXPECT_EQ(map().pendingRect.width, 50);

  // A sixth column: the 25 sectors stay, every sector is dirty.
  ASSERT_EQ(build(1300, 600, 1.0), "");
  ASSERT_EQ(map().columns, 6u);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(map().sectorAt(c, r), before[size_t(r * 5 + c)]);
  // The former last column fills up from 50 to 240, and the new one gets 1300 - 1200 = 100.
  EXPECT_EQ(map().sectorAt(4, 0)->localRect.w, 240);
  EXPECT_EQ(map().sectorAt(5, 0)->localRect.w, 100);
  EXPECT_EQ(map().dirtySectors.size(), 30u);
  EXPECT_EQ(map().pendingRect.width, 1300);
  EXPECT_EQ(map().pendingRect.height, 600);

  // Back to five columns, then only the scale: the sectors stay, with a new scale and unit.
  ASSERT_EQ(build(1000, 600, 1.0), "");
  CSectorMap::CSector* first = map().sectorAt(0, 0);
  // Scales 1.0 and 2.0 both give sectors of 240 x 144, which is why the sector objects can be
  // kept. At 1.5 they are 240 x 150, so the grid can't be reused.
  ASSERT_EQ(build(1000, 600, 2.0), "");
  EXPECT_EQ(map().sectorAt(0, 0), first);
  for (auto& s : map().sectors) {
    EXPECT_EQ(s->screen->getScale(), 2.0);
    EXPECT_EQ(s->screen->getPixelGrid(), 2);
  }
  // Another sector size starts afresh.
  ASSERT_EQ(build(1000, 600, 1.5), "");
  EXPECT_EQ(map().sectorHeight, 150u);
}

TEST_F(CSectorMapTest, RangesAtAndBeyondTheEdges) {
  ASSERT_EQ(build(1000, 600, 1.0), "");
  // Right and bottom edges are exclusive: 240 + 240 ends at 480 and stays in column 1, while 239 +
  // 2 reaches 241 and needs columns 0 and 1. Anything outside is clamped to the nearest sector, so
  // a rectangle left of the view still yields column 0. Slivers and NaN yield a last index of -1,
  // below the first, so a loop over the range does nothing.
  struct Case {
    CViewAreaRect rect;
    CSectorRange range;
  } cases[] = {
      {{-100, 10, 50, 10}, {0, 0, 0, 0}},         {{10, 10, 0.000001, 10}, {0, -1, 0, -1}},
      {{239, 143, 2, 2}, {0, 1, 0, 1}},            {{240, 144, 240, 144}, {1, 1, 1, 1}},
      {{900, 500, 5000, 5000}, {3, 4, 3, 4}},      {{-1e30, -1e30, 2e30, 2e30}, {0, 4, 0, 4}},
      {{double(NAN), 0, 10, 10}, {0, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    const CSectorRange r = map().getSectorRange(c.rect);
    EXPECT_EQ(r.firstColumn, c.range.firstColumn);
    EXPECT_EQ(r.lastColumn, c.range.lastColumn);
    EXPECT_EQ(r.firstRow, c.range.firstRow);
    EXPECT_EQ(r.lastRow, c.range.lastRow);
  }
}

TEST_F(CSectorMapTest, DirtyBookkeeping) {
  test::EditorView* a = editor.addView("a", root, 100, 100, 50, 20);
  // With equal z-orders both views share one list, where the parent stands before its child.
  a->zOrder = 0; // the root's
  ASSERT_EQ(build(1000, 600, 1.0), "");
  ASSERT_EQ(map().sectorAt(0, 0)->zLists[0], (std::vector<CView*>{root, a}));
  // Resets only the dirty state. The lists, cachedViews and cacheStale carry over from step to
  // step, so the order of the steps below matters.
  auto clean = [&] {
    map().dirtySectors.clear();
    map().pendingRect = {};
    for (auto& s : map().sectors) s->dirtyRect = {};
  };
  auto keys = [&] { return Keys(map().dirtySectors.begin(), map().dirtySectors.end()); };

  // invalidateViewRect: dirty sectors, the cache dropped only where the view is cached.
  clean();
  map().sectorAt(0, 0)->cachedViews = {a};
  map().sectorAt(1, 0)->cachedViews = {root};
  // From 200 to 300 the rectangle crosses the border at 240, so it touches columns 0 and 1 of row
  // 0.
  map().invalidateViewRect({200, 100, 100, 10}, a);
  EXPECT_EQ(keys(), (Keys{CSectorMap::keyOf(0, 0), CSectorMap::keyOf(1, 0)}));
  EXPECT_TRUE(map().sectorAt(0, 0)->cachedViews.empty());
  EXPECT_FALSE(map().sectorAt(1, 0)->cachedViews.empty());
  // invalidateViewRect marks sectors but leaves the pending rectangle alone; addDirtyRect is what
  // widens it.
  EXPECT_EQ(map().pendingRect.width, 0);

  // addDirtyRect widens the pending and sector rectangles; a dynamic view is never cached.
  clean();
  map().sectorAt(1, 0)->cachedViews = {a};
  a->dynamic = true;
  map().addDirtyRect({250, 10, 10, 10}, a);
  EXPECT_FALSE(map().sectorAt(1, 0)->cachedViews.empty());
  EXPECT_FALSE(map().sectorAt(1, 0)->cacheStale);
  // A cached static view: the cache goes stale (mended by the pass), the
  // dirty rectangle says where.
  a->dynamic = false;
  map().addDirtyRect({300, 20, 10, 10}, a);
  EXPECT_FALSE(map().sectorAt(1, 0)->cachedViews.empty());
  EXPECT_TRUE(map().sectorAt(1, 0)->cacheStale);
  // The union of both calls: x runs from 250 to 310, hence 60 wide, and y from 10 to 30, hence 20
  // high.
  EXPECT_EQ(map().pendingRect.x, 250);
  EXPECT_EQ(map().pendingRect.width, 60);
  EXPECT_EQ(map().sectorAt(1, 0)->dirtyRect.height, 20);
  map().addDirtyRect({300, 20, 0.000001, 10}, a);
  EXPECT_EQ(map().pendingRect.width, 60);

  // moveView into the next sector: listed there, gone from the old one.
  clean();
  map().moveView(a, {100, 100, 50, 20}, {300, 100, 50, 20});
  EXPECT_EQ(map().sectorAt(0, 0)->zLists[0], std::vector<CView*>{root});
  EXPECT_EQ(map().sectorAt(1, 0)->zLists[0], (std::vector<CView*>{root, a}));
  EXPECT_EQ(keys(), (Keys{CSectorMap::keyOf(0, 0), CSectorMap::keyOf(1, 0)}));
  // Old and new place are both pending: from 100 to 300 + 50 = 350, which is 250 wide.
  EXPECT_EQ(map().pendingRect.x, 100);
  EXPECT_EQ(map().pendingRect.width, 250);
  // Moving within the same sectors lists it once.
  map().moveView(a, {300, 100, 50, 20}, {310, 100, 50, 20});
  EXPECT_EQ(map().sectorAt(1, 0)->zLists[0].size(), 2u);

  // removeView: a sector without a list of the view's z-order stays clean.
  clean();
  // removeView looks in the list of the view's current z-order. With 3 it finds no such list and
  // the view stays listed under 0, so a view must be removed before its z-order changes.
  a->zOrder = 3;
  map().removeView(a, {310, 100, 50, 20});
  EXPECT_TRUE(map().dirtySectors.empty());
  a->zOrder = 0;
  map().removeView(a, {310, 100, 50, 20});
  EXPECT_EQ(keys(), Keys{CSectorMap::keyOf(1, 0)});
  EXPECT_EQ(map().sectorAt(1, 0)->zLists[0], std::vector<CView*>{root});
}

TEST_F(CSectorMapTest, PendingPixelRect) {
  // Edges round outwards to multiples of the scale's unit, then are clamped to the view. At scale
  // 1.0, 10.2 to 15.3 becomes 10 to 16. At 2.0 the unit is 2, so 3 to 7 becomes 2 to 8. A
  // rectangle wholly outside keeps its x of 2000 but has no width or height, so test the size and
  // not the position.
  struct Case {
    double scale;
    CViewAreaRect pending;
    CBitmapRect expected;
  } cases[] = {
      {1.0, {10.2, 20.7, 5.1, 3}, {10, 20, 6, 4}},   {2.0, {3, 5, 4, 4}, {2, 4, 6, 6}},
      {1.0, {-50, -50, 60, 70}, {0, 0, 10, 20}},     {1.0, {990, 590, 100, 100}, {990, 590, 10, 10}},
      {1.0, {2000, 10, 10, 10}, {2000, 10, 0, 0}},   {1.0, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(build(1000, 600, c.scale), "");
    // Set after the build, because build writes the pending rectangle itself.
    map().pendingRect = c.pending;
    const CBitmapRect r = map().getPendingPixelRect();
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

TEST_F(CSectorMapTest, FindViewAt) {
  test::EditorView* panel = editor.addView("panel", root, -50, 0, 300, 100);
  test::EditorView* below = editor.addView("below", panel, 0, 0, 100, 100);
  test::EditorView* above = editor.addView("above", panel, 50, 0, 100, 100);
  test::EditorView* top = editor.addView("top", panel, 200, 0, 40, 40);
  // Z-orders and visibility are set before the build, which sorts the views into the sectors'
  // lists by them. The casts give the braced list a single element type.
  for (CView* v : {static_cast<CView*>(panel), static_cast<CView*>(below), static_cast<CView*>(above)}) v->zOrder = 0;
  top->zOrder = 5;
  test::EditorView* hidden = editor.addView("hidden", root, 0, 0, 1000, 600);
  hidden->zOrder = 9;
  hidden->viewArea->visible = false;
  ASSERT_EQ(build(1000, 600, 1.0), "");
  // Were the hidden view listed, its z-order of 9 and full size would put it above every other
  // view in the lookups below.
  EXPECT_EQ(map().sectorAt(0, 0)->zLists.count(9), 0u);

  // The panel spans -50 to 250, so -10 hits it although it lies left of the grid; the lookup falls
  // back on column 0. At 60 both below (0 to 100) and above (50 to 150) match, and the later
  // sibling wins.
  struct Case {
    double x, y;
    bool hint;
    CView* expected;
  } cases[] = {
      {-300, 10, false, nullptr}, {-10, 10, false, panel}, {60, 10, false, above},
      {10, 10, false, below},     {210, 10, false, top},   {500, 300, false, root},
      {double(NAN), 0, false, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(map().findViewAt(c.hint, false, c.x, c.y), c.expected) << c.x;

  // Zero opacity, click-through, decorative.
  above->effectiveOpacity = 0;
  EXPECT_EQ(map().findViewAt(false, false, 60, 10), below);
  above->effectiveOpacity = 1;
  above->clickThrough = true;
  // The second argument asks for click-through views to be passed over; without it they are found
  // like others.
  EXPECT_EQ(map().findViewAt(false, true, 60, 10), below);
  EXPECT_EQ(map().findViewAt(false, false, 60, 10), above);
  above->clickThrough = false;

  // Hint mode: the nearest view upwards with a hint; decorative views only with their own.
  test::setText(panel, "hint", "Panel");
  EXPECT_EQ(map().findViewAt(true, false, 60, 10), panel);
  above->decorative = true;
  EXPECT_EQ(map().findViewAt(false, false, 60, 10), below);
  EXPECT_EQ(map().findViewAt(true, false, 60, 10), panel); // through below
  // With a hint of its own the decorative view counts again in hint mode, and wins over the
  // panel's hint.
  test::setText(above, "hint", "Above");
  EXPECT_EQ(map().findViewAt(true, false, 60, 10), above);
  EXPECT_EQ(map().findViewAt(true, false, 500, 300), nullptr); // the root has no hint
}

} // namespace
} // namespace zel

namespace zel {
namespace {

// An underlay of a dynamic view holds while nothing at or below its z-order
// changes inside it.
TEST_F(CSectorMapTest, WhatLetsAnUnderlayGo) {
  test::EditorView* below = editor.addView("below", root, 0, 0, 200, 140);
  test::EditorView* knob = editor.addView("knob", root, 20, 20, 60, 60);
  test::EditorView* above = editor.addView("above", root, 0, 0, 200, 140);
  below->zOrder = 5;
  knob->zOrder = 10;
  above->zOrder = 20;
  knob->dynamic = true;
  ASSERT_EQ(build(1000, 600, 1.0), "");
  CSectorMap::CSector& s = *map().sectorAt(0, 0);
  // Every case starts from a fresh underlay covering 20 to 80 both ways, so one case's loss can't
  // hide the next one's.
  auto take = [&] {
    s.underlays.clear();
    s.takeUnderlay(knob, {20, 20, 60, 60});
    ASSERT_TRUE(s.hasUnderlay(knob));
  };
  // Both lie in sector (0, 0), but only the first overlaps the underlay. The map goes by the
  // rectangles passed in, so the views themselves needn't move.
  const CViewAreaRect inside{30, 30, 10, 10}, outside{120, 100, 10, 10};
  // Three rules to keep: a repaint drops an underlay when it overlaps it and comes from below or
  // from no view; a move counts at both its old and its new place; the view's own move drops its
  // underlay wherever the rectangles lie. invalidateViewRect drops it even for a view above. The
  // removal comes last, since it takes the knob out of the lists, which carry over between cases.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool kept;
  } cases[] = {
      {"the view's own repaint", [&] { map().addDirtyRect({20, 20, 60, 60}, knob); }, true},
      {"a repaint above it", [&] { map().addDirtyRect(inside, above); }, true},
      {"a repaint below it", [&] { map().addDirtyRect(inside, below); }, false},
      {"a repaint below it elsewhere", [&] { map().addDirtyRect(outside, below); }, true},
      {"a repaint of no view", [&] { map().addDirtyRect(inside, nullptr); }, false},
      {"the view laid out where it was", [&] { map().moveView(knob, {20, 20, 60, 60}, {20, 20, 60, 60}); }, true},
      {"the view moved", [&] { map().moveView(knob, {20, 20, 60, 60}, {22, 20, 60, 60}); }, false},
      {"the view moved outside every underlay", [&] { map().moveView(knob, outside, {140, 100, 10, 10}); }, false},
      {"a view below moved elsewhere", [&] { map().moveView(below, outside, {140, 100, 10, 10}); }, true},
      {"a view below moved into it", [&] { map().moveView(below, outside, inside); }, false},
      {"a view below moved out of it", [&] { map().moveView(below, inside, outside); }, false},
      {"a view below moved in from another sector", [&] { map().moveView(below, {300, 100, 10, 10}, inside); }, false},
      {"a view below moved out to another sector", [&] { map().moveView(below, inside, {300, 100, 10, 10}); }, false},
      {"a view above moved into it", [&] { map().moveView(above, outside, inside); }, true},
      {"a hidden static view", [&] { map().invalidateViewRect(inside, above); }, false},
      {"the cache dropped", [&] { s.dropCache(); }, false},
      {"the view removed", [&] { map().removeView(knob, {20, 20, 60, 60}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    take();
    c.change();
    EXPECT_EQ(s.hasUnderlay(knob), c.kept);
  }
  EXPECT_TRUE(s.underlays.empty()) << "a removed view's underlay is gone";
  // What is left after one goes still lets the others go.
  s.takeUnderlay(knob, {20, 20, 60, 60});
  // The two underlays don't overlap, so the repaint at 30 hits the knob's and the one at 110 hits
  // the other. The repainting view, at z-order 5, is below both.
  s.takeUnderlay(above, {100, 100, 40, 30});
  map().addDirtyRect(inside, below);
  EXPECT_FALSE(s.hasUnderlay(knob));
  EXPECT_TRUE(s.hasUnderlay(above));
  map().addDirtyRect({110, 110, 5, 5}, below);
  EXPECT_FALSE(s.hasUnderlay(above));
  s.underlays.clear();
  // The lowest view whose underlay holds the rectangle is the one a pass starts from.
  s.takeUnderlay(above, {0, 0, 200, 140});
  s.takeUnderlay(knob, {20, 20, 60, 60});
  // Both underlays hold this rectangle and the knob's z-order of 10 beats 20, whatever order they
  // were taken in. The next one starts at 10, outside the knob's. The last reaches 210 x 150, and
  // an underlay has to hold the whole rectangle.
  EXPECT_EQ(s.findUnderlay({30, 30, 10, 10})->view, knob);
  EXPECT_EQ(s.findUnderlay({10, 10, 10, 10})->view, above);
  EXPECT_EQ(s.findUnderlay({190, 130, 20, 20}), nullptr);
}

TEST_F(CSectorMapTest, AReleasedViewLeavesTheMap) {
  test::EditorView* panel = editor.addView("panel", root, 200, 100, 100, 100);
  editor.addView("child", panel, 200, 100, 50, 50);
  ASSERT_EQ(build(1000, 600, 1.0), "");
  // Counts list entries, so a view adds one for each sector it touches.
  auto listed = [&] {
    size_t n = 0;
    for (auto& s : map().sectors)
      for (auto& [z, views] : s->zLists) n += views.size();
    return n;
  };
  // Both views cross the borders at x = 240 and y = 144, so they touch two columns and two rows.
  EXPECT_EQ(listed(), 25u + 4 + 4); // each in four sectors
  // Releasing the panel must take its child out of the lists too, or the sectors would keep
  // pointers to views that are gone.
  panel->release();
  EXPECT_EQ(listed(), 25u);
  EXPECT_EQ(map().findViewAt(false, false, 210, 110), root);
}

} // namespace
} // namespace zel
