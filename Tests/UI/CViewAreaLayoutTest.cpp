/*
 * Checks how a tree of view areas is laid out, by building small trees, running updates and
 * comparing the resulting numbers and rectangles as text. The table-driven cases each build a tree
 * of their own, set attributes, call update and return one string, so no state passes between
 * cases. The graph slots hold the positions and sizes, update turns them into total and clip
 * rectangles, and the test handlers record what was reported. Where a case measures the effect of
 * a later change, it first updates and then takes the reports or counters, so that the initial
 * layout is not counted. The last tests build one larger window and require scale changes and
 * piecemeal edits to end with the same rectangles as a fresh build.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Support/AreaTree.h"
#include "Support/ConsoleCapture.h"
#include "UI/CViewArea.h"

namespace zel {
namespace {

using test::AreaTree;
using test::rectString;
using A = CViewArea;
using Lines = std::vector<std::string>;

// Joins the values with single spaces. 17 significant digits tell any two different doubles apart,
// so comparing the strings is an exact comparison: a width of 10.4 that came out one bit off would
// fail. Results must therefore match to the last bit, without a tolerance.
std::string vals(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) {
    char text[40];
    snprintf(text, sizeof text, "%s%.17g", out.empty() ? "" : " ", v);
    out += text;
  }
  return out;
}

// Reads the present value of the slot. It triggers no update, so a case has to call update first
// to see its changes.
double q(const CViewArea* a, int32_t quantity) { return a->getQuantity(quantity); }
// The length of the expression that drives a quantity. 0 means the slot has no expression and just
// holds its last value, which a look at the value alone could not tell from an expression that
// yields the same number.
int tokens(const CViewArea* a, int32_t quantity) { return a->graph->slot(a->quantitySlots[quantity])->tokens.count; }
// The total rectangle comes first and the clip rectangle second in the expected strings.
std::string rects(const CViewArea* a) { return rectString(a->totalRect) + " " + rectString(a->clipRect); }

// A root of the given size with its UI scale and pixel ratio at 1.
AreaTree* sized(AreaTree& tree, double w, double h) {
  // Without a size set here, percentages, centring and clipping in a case would have no meaningful
  // extent to work from.
  tree.root()->setWidth(w);
  tree.root()->setHeight(h);
  return &tree;
}

// Adds a child of fixed size. The new area is returned so that a case can go on to set borders,
// alignment or visibility before its first update.
CViewArea* box(AreaTree& tree, CViewArea* parent, const std::string& id, int32_t placement, double w, double h) {
  CViewArea* a = tree.add(parent, id, placement);
  a->setWidth(w);
  a->setHeight(h);
  return a;
}

// One row of a table: run builds and measures, and its whole result is compared with expected as a
// single string, so a case can check numbers, rectangles and report order together.
struct Case {
  const char* name;
  std::function<std::string()> run;
  std::string expected;
};

// EXPECT_EQ lets the remaining cases run after a mismatch, and the trace puts the name of the
// failing case into the message.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Relayout, compact sizes and the free rectangle

TEST(CViewAreaLayout, RelayoutCompactSizesAndFreeRectangle) {
  runCases({
      {"no children",
       [] {
         // Here relayout is called directly on the root, without the update loop, to show that an
         // area with no children gets zeros.
         AreaTree t;
         t.root()->relayout();
         return vals({q(t.root(), A::qCompactWidth), q(t.root(), A::qCompactHeight), q(t.root(), A::qPlacedChildCount)});
       },
       "0 0 0"},
      {"only overlays",
       [] {
         AreaTree t;
         box(t, t.root(), "o", A::placeOverlay, 30, 20);
         t.update();
         // The token count shows that the compact width of 0 comes from an expression of 5 tokens,
         // not from a slot that was never written.
         return vals({q(t.root(), A::qCompactWidth), q(t.root(), A::qCompactHeight), q(t.root(), A::qPlacedChildCount),
                      double(tokens(t.root(), A::qCompactWidth))});
       },
       "0 0 0 5"},
      {"a hidden child counts for nothing and is cleared and reported",
       [] {
         AreaTree t;
         sized(t, 100, 100);
         CViewArea* a = box(t, t.root(), "a", A::placeInline, 30, 10);
         box(t, t.root(), "b", A::placeInline, 20, 5);
         // This first update centres the row of 30 + 20 in 100, which puts a at x 25, and its
         // height of 10 at y 45. That clip rectangle is still there at the end, while the total
         // rectangle becomes zero.
         t.update();
         a->setShown(false);
         // Drops the reports of the first layout, so that finding a in the next list proves it was
         // reported because it was hidden.
         t.takeReports();
         t.update();
         const Lines reports = t.takeReports();
         const bool reported = std::find(reports.begin(), reports.end(), "a") != reports.end();
         return vals({q(t.root(), A::qCompactWidth), q(t.root(), A::qPlacedChildCount), double(tokens(a, A::qX)),
                      double(tokens(a, A::qAvailX)), double(reported)}) +
                " " + rects(a);
       },
       "20 1 0 0 1 (0 0; 0 x 0) (25 45; 30 x 10)"},
      {"balanced and percent children add nothing, full-simple its compact size and inner border",
       [] {
         // The compact width is 40 + 3 + 4 for the compact size and inner border of full, plus 1
         // for its outer border: 48. Its real width is the 200 of the root less that outer border:
         // 199.
         AreaTree t;
         sized(t, 200, 100);
         t.add(t.root(), "top", A::placeTop)->setWidthBalanced();
         CViewArea* full = t.add(t.root(), "full", A::placeFull);
         full->setWidthFullSimple();
         full->setCompactWidth(40);
         full->setInnerBorderLeft(3);
         full->setInnerBorderRight(4);
         full->setOuterBorderLeft(1);
         t.add(t.root(), "left", A::placeLeft)->setWidthPercent(0.5);
         t.update();
         return vals({q(t.root(), A::qCompactWidth), q(full, A::qWidth)});
       },
       "48 199"},
      {"a left child and a top child as the last edge child",
       [] {
         // Without an inline child the top child ends the chain, so its width is added to the left
         // one's: 30 + 1 + 2 + 50 = 83, and the height is the larger of 10 and 7. With the inline
         // child the width is the larger of 33 + 10 and 50, and the height the larger of 10 and 7
         // + 4 = 11.
         AreaTree t;
         sized(t, 200, 100);
         CViewArea* l = box(t, t.root(), "left", A::placeLeft, 30, 10);
         l->setOuterBorderLeft(1);
         l->setOuterBorderRight(2);
         box(t, t.root(), "top", A::placeTop, 50, 7);
         t.update();
         // Both values must be read before the inline child is added, as the next update
         // overwrites the slots.
         const double noRows = q(t.root(), A::qCompactWidth), noRowsH = q(t.root(), A::qCompactHeight);
         // With an inline child there is no last edge child: the top child is
         // only a cross term.
         box(t, t.root(), "inline", A::placeInline, 10, 4);
         t.update();
         return vals({noRows, noRowsH, q(t.root(), A::qCompactWidth), q(t.root(), A::qCompactHeight)});
       },
       "83 10 50 11"},
      {"a scrollable area's free rectangle is not rounded and scrolls",
       [] {
         // The content is 101 / 0.5 = 202 wide and is shifted by 0.25 of that, to -50.5. The free
         // rectangle keeps the fraction; only the child's x is rounded, and halves go away from
         // zero, giving -51.
         AreaTree t(true);
         sized(t, 101, 50);
         t.root()->setRatioX(0.5);
         t.root()->setOffsetX(0.25);
         t.root()->setInlineAlignmentH(-1);
         CViewArea* a = box(t, t.root(), "a", A::placeInline, 30, 10);
         t.update();
         return vals({q(a, A::qAvailX), q(a, A::qAvailWidth), q(a, A::qX)});
       },
       "-50.5 202 -51"},
      {"any other area's free rectangle starts rounded",
       [] {
         AreaTree t;
         sized(t, 100, 50);
         // The x of the root is written straight into its slot to get a fractional origin. The
         // free rectangle begins at 10, not 10.4, and the child starts from that rounded edge.
         t.root()->graph->setConstant(t.root()->quantitySlots[A::qX], 10.4);
         t.root()->setInlineAlignmentH(-1);
         CViewArea* a = box(t, t.root(), "a", A::placeInline, 30, 10);
         t.update();
         return vals({q(a, A::qAvailX), q(a, A::qX)});
       },
       "10 10"},
      {"the placed-child count counts visible placements 1 to 6",
       [] {
         // One visible child of each placement is added, plus a hidden left one. Only inline,
         // full, top, bottom, left and right count, which gives 6; overlays, matches and scrollers
         // take no part.
         AreaTree t(true);
         for (int32_t p : {A::placeNone, A::placeInline, A::placeFull, A::placeTop, A::placeBottom, A::placeLeft,
                           A::placeRight, A::placeOverlay, A::placeWindowOverlay, A::placeMatch, A::placeScrollerH,
                           A::placeScrollerV, A::placeScrollerP})
           t.add(t.root(), "p" + std::to_string(p), p);
         t.add(t.root(), "hidden", A::placeLeft)->setShown(false);
         t.update();
         return vals({q(t.root(), A::qPlacedChildCount)});
       },
       "6"},
  });
}

// ---------------------------------------------------------------------------
// Inline rows

TEST(CViewAreaLayout, InlineRows) {
  // Prints each row as the indexes of its first and last child. The indexes run over all children
  // of the area, so a range may span hidden children or children with other placements.
  auto rowsOf = [](const CViewArea* a) {
    std::string out;
    for (const A::InlineRow& r : a->rows) out += "[" + std::to_string(r.firstChild) + "," + std::to_string(r.lastChild) + "]";
    return out;
  };
  runCases({
      {"a hidden child with a new row splits the row",
       [&] {
         // The row break still works although the child carrying it is hidden: a ends the first
         // row, c starts the second, and index 1 belongs to neither.
         AreaTree t;
         box(t, t.root(), "a", A::placeInline, 10, 10);
         CViewArea* b = box(t, t.root(), "b", A::placeInline, 10, 10);
         b->setNewInlineRow(true);
         b->setShown(false);
         box(t, t.root(), "c", A::placeInline, 10, 10);
         t.update();
         return rowsOf(t.root());
       },
       "[0,0][2,2]"},
      {"a new row on the first inline child or on another placement changes nothing",
       [&] {
         // The range reaches from a at index 0 to b at index 3. Code that walks a row by its
         // indexes has to skip x, which is at the top, and h, which is hidden.
         AreaTree t;
         box(t, t.root(), "a", A::placeInline, 10, 10)->setNewInlineRow(true);
         box(t, t.root(), "x", A::placeTop, 10, 10)->setNewInlineRow(true);
         box(t, t.root(), "h", A::placeInline, 10, 10)->setShown(false);
         box(t, t.root(), "b", A::placeInline, 10, 10);
         t.update();
         return rowsOf(t.root());
       },
       "[0,3]"},
      {"a row longer than the free width is not wrapped and starts before it",
       [] {
         // The row is 160 wide in 100 and aligned to the right, so it starts at 100 - 160 = -60
         // and b follows at 20. The overflow goes off the left side; no second row is made.
         AreaTree t;
         sized(t, 100, 50);
         t.root()->setInlineAlignmentH(1);
         CViewArea* a = box(t, t.root(), "a", A::placeInline, 80, 10);
         CViewArea* b = box(t, t.root(), "b", A::placeInline, 80, 10);
         t.update();
         return vals({q(a, A::qX), q(b, A::qX), q(a, A::qY)});
       },
       "-60 20 20"},
      {"balanced widths give a compact main extent of 0",
       [] {
         // The percent child takes 50 and the balanced one the other 50, so the row is 100 long.
         // Neither form has a width of its own to add to the compact extent, which stays 0.
         // Heights are fixed, so both cross extents are the larger of 10 and 12.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = t.add(t.root(), "a");
         a->setWidthBalanced();
         a->setHeight(10);
         CViewArea* b = t.add(t.root(), "b");
         b->setWidthPercent(0.5);
         b->setHeight(12);
         t.update();
         const A::InlineRow& r = t.root()->rows[0];
         CViewAreaGraph& g = *t.root()->graph;
         return vals({g.value(r.mainExtentSlot), g.value(r.compactMainExtentSlot), g.value(r.crossExtentSlot),
                      g.value(r.compactCrossExtentSlot)});
       },
       "100 0 12 12"},
      {"two centred rows of 20 and 30 in 100",
       [] {
         // The rows are centred as one block: (100 - 20 - 30) / 2 = 25 for the first, and 25 + 20
         // = 45 for the second.
         AreaTree t;
         sized(t, 100, 100);
         CViewArea* a = box(t, t.root(), "a", A::placeInline, 10, 20);
         CViewArea* b = box(t, t.root(), "b", A::placeInline, 10, 30);
         b->setNewInlineRow(true);
         t.update();
         return vals({q(a, A::qY), q(b, A::qY)});
       },
       "25 45"},
      {"a child aligned to the bottom of a row 30 thick",
       [] {
         AreaTree t;
         sized(t, 100, 100);
         // Puts the row itself at y 0, so that the expected values show only the alignment inside
         // the row: 30 - 10 = 20 for b and 0 for c.
         t.root()->setInlineAlignmentV(-1);
         box(t, t.root(), "a", A::placeInline, 10, 30);
         CViewArea* b = box(t, t.root(), "b", A::placeInline, 10, 10);
         b->setAlignmentV(1);
         CViewArea* c = box(t, t.root(), "c", A::placeInline, 10, 10);
         c->setAlignmentV(-1);
         t.update();
         return vals({q(b, A::qY), q(c, A::qY)});
       },
       "20 0"},
      {"columns run top to bottom, aligned across the column",
       [] {
         // With vertical rows the axes swap. The first column is as wide as b, 30, so a is centred
         // in it at (30 - 10) / 2 = 10. It is 1 + 20 + 5 = 26 high, and c opens a second column at
         // x 30, which makes the compact width 30 + 7 = 37.
         AreaTree t;
         sized(t, 100, 100);
         t.root()->setInlineVertical(true);
         t.root()->setInlineAlignmentV(-1);
         t.root()->setInlineAlignmentH(-1);
         CViewArea* a = box(t, t.root(), "a", A::placeInline, 10, 20);
         a->setOuterBorderTop(1);
         CViewArea* b = box(t, t.root(), "b", A::placeInline, 30, 5);
         CViewArea* c = box(t, t.root(), "c", A::placeInline, 7, 5);
         c->setNewInlineRow(true);
         t.update();
         return vals({q(a, A::qX), q(a, A::qY), q(b, A::qX), q(b, A::qY), q(c, A::qX), q(c, A::qY),
                      q(t.root(), A::qCompactWidth), q(t.root(), A::qCompactHeight)});
       },
       "10 1 0 21 30 0 37 26"},
  });
}

// ---------------------------------------------------------------------------
// Edge placements

TEST(CViewAreaLayout, EdgePlacements) {
  runCases({
      {"a full child and a left child after it start at the same x",
       [] {
         // A full child uses up none of the free rectangle, so the left child after it still
         // begins at 0 and lies over it.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* f = t.add(t.root(), "f", A::placeFull);
         f->setWidthFullSimple();
         f->setHeightFullSimple();
         CViewArea* l = box(t, t.root(), "l", A::placeLeft, 10, 10);
         t.update();
         return vals({q(f, A::qX), q(f, A::qWidth), q(l, A::qX)});
       },
       "0 100 0"},
      {"left, left and right of 10, 20 and 30 in 100 leave 40",
       [] {
         // Each edge child cuts its width off the free rectangle for those after it: the left ones
         // move the start to 10 and then 30, and the right one sits at 100 - 30 = 70. The inline
         // child finds 40 left, from x 30.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = box(t, t.root(), "a", A::placeLeft, 10, 10);
         CViewArea* b = box(t, t.root(), "b", A::placeLeft, 20, 10);
         CViewArea* c = box(t, t.root(), "c", A::placeRight, 30, 10);
         CViewArea* i = box(t, t.root(), "i", A::placeInline, 5, 5);
         t.update();
         return vals({q(a, A::qX), q(b, A::qX), q(c, A::qX), q(i, A::qAvailX), q(i, A::qAvailWidth)});
       },
       "0 10 70 30 40"},
      {"a centred top child: the half is not rounded before the sum",
       [] {
         // Half of the remaining 71 is 35.5, and the finished position is rounded to 36.
         AreaTree t;
         sized(t, 101, 50);
         CViewArea* a = box(t, t.root(), "a", A::placeTop, 30, 10);
         t.update();
         return vals({q(a, A::qX), q(a, A::qY)});
       },
       "36 0"},
      {"a right child 10.4 wide",
       [] {
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = t.add(t.root(), "a", A::placeRight);
         // This form gives a fractional width, 0.104 of 100. The width is kept as 10.4, and only
         // the position 100 - 10.4 = 89.6 is rounded, to 90.
         a->setWidthCompactPercent(0.104);
         a->setHeight(10);
         t.update();
         return vals({q(a, A::qWidth), q(a, A::qX)});
       },
       "10.4 90"},
      {"right, bottom and aligned children",
       [] {
         // The bottom child takes 10 plus its border of 2 from the height, so it sits at 50 - 12 =
         // 38. The side children after it align within the remaining 38: r at the top, and l at 38
         // - 10 = 28.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* b = box(t, t.root(), "b", A::placeBottom, 20, 10);
         b->setAlignmentH(1);
         b->setOuterBorderBottom(2);
         CViewArea* r = box(t, t.root(), "r", A::placeRight, 10, 10);
         r->setAlignmentV(-1);
         CViewArea* l = box(t, t.root(), "l", A::placeLeft, 10, 10);
         l->setAlignmentV(1);
         t.update();
         return vals({q(b, A::qX), q(b, A::qY), q(r, A::qX), q(r, A::qY), q(l, A::qY)});
       },
       "80 38 90 0 28"},
      {"a hidden edge child takes nothing and does not end a run",
       [] {
         // The two balanced children share one span of 100 and get 50 each, although a hidden
         // child with a fixed width stands between them. If the hidden one ended the run, c would
         // be offered only what a had left.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = t.add(t.root(), "a", A::placeLeft);
         a->setWidthBalanced();
         CViewArea* h = t.add(t.root(), "h", A::placeLeft);
         h->setWidth(10);
         h->setShown(false);
         CViewArea* c = t.add(t.root(), "c", A::placeLeft);
         c->setWidthBalanced();
         t.update();
         return vals({q(a, A::qWidth), q(c, A::qSpanWidth), q(c, A::qWidth), q(c, A::qX)});
       },
       "50 100 50 50"},
      {"a new kind or new forms start a new span",
       [] {
         // A span is what was free when its run began. Child a sees a height of 50, b sees 40
         // after it, and c sees a width of 80 after b. The half of c is taken from 40, giving 20.
         // Child d is at the top like c but has a fixed height, so it opens a new span with the 20
         // left.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = box(t, t.root(), "a", A::placeTop, 20, 10);
         CViewArea* b = box(t, t.root(), "b", A::placeLeft, 20, 10);
         CViewArea* c = box(t, t.root(), "c", A::placeTop, 20, 10);
         c->setHeightPercent(0.5);
         CViewArea* d = box(t, t.root(), "d", A::placeTop, 20, 10);
         // An update returns an error text, empty on success. Putting it in front of the numbers
         // makes a failed update fail the comparison.
         const std::string result = t.update();
         return result + vals({q(a, A::qSpanHeight), q(b, A::qSpanHeight), q(b, A::qSpanWidth), q(c, A::qSpanWidth),
                                   q(c, A::qHeight), q(d, A::qSpanHeight)});
       },
       "50 40 100 80 20 20"},
      {"a left child 0 wide takes nothing",
       [] {
         // Both children start at 0: a width of 0 moves the free rectangle by nothing.
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = box(t, t.root(), "a", A::placeLeft, 0, 10);
         CViewArea* b = box(t, t.root(), "b", A::placeLeft, 10, 10);
         t.update();
         return vals({q(a, A::qX), q(b, A::qX)});
       },
       "0 0"},
  });
}

// ---------------------------------------------------------------------------
// Overlay, match and scroller placements

TEST(CViewAreaLayout, OverlayMatchAndScrollerPlacements) {
  runCases({
      {"two overlays share the whole box and ignore their alignment",
       [] {
         // An overlay gets the full 100 from the rounded x of 10, without the inner border of 5.
         // Its own outer border still counts, so a is at 13, and the right alignment has no
         // effect. The first overlay takes nothing from the second.
         AreaTree t;
         sized(t, 100, 50);
         t.root()->setInnerBorderLeft(5);
         t.root()->graph->setConstant(t.root()->quantitySlots[A::qX], 10.4);
         CViewArea* a = box(t, t.root(), "a", A::placeOverlay, 10, 10);
         a->setAlignmentH(1);
         a->setOuterBorderLeft(3);
         CViewArea* b = box(t, t.root(), "b", A::placeOverlay, 10, 10);
         t.update();
         return vals({q(a, A::qAvailX), q(a, A::qAvailWidth), q(b, A::qAvailX), q(b, A::qAvailWidth), q(a, A::qX),
                      q(b, A::qX)});
       },
       "10 100 10 100 13 10"},
      {"an overlay scrolls with the content, a vertical scroller does not",
       [] {
         // The scrollers leave 92 x 44. The content is 44 / 0.5 = 88 high and is shifted by half
         // of that, so the overlay is at y -44. The scrollers stay on the frame: v at x 92, h at y
         // 44, and p in the corner where they meet.
         AreaTree t(true);
         sized(t, 100, 50);
         t.root()->setScrollerWidth(8);
         t.root()->setScrollerHeight(6);
         t.root()->setRatioY(0.5);
         t.root()->setOffsetY(0.5);
         CViewArea* o = box(t, t.root(), "o", A::placeOverlay, 10, 10);
         CViewArea* v = t.add(t.root(), "v", A::placeScrollerV);
         v->setWidth(8);
         v->setHeightFullSimple();
         CViewArea* h = t.add(t.root(), "h", A::placeScrollerH);
         h->setWidthFullSimple();
         h->setHeight(6);
         CViewArea* p = box(t, t.root(), "p", A::placeScrollerP, 8, 6);
         t.update();
         return vals({q(o, A::qY), q(v, A::qX), q(v, A::qY), q(v, A::qHeight), q(h, A::qX), q(h, A::qY), q(h, A::qWidth),
                      q(p, A::qX), q(p, A::qY)}) +
                " " + rects(v);
       },
       "-44 92 0 44 0 44 92 92 44 (92 0; 8 x 44) (92 0; 8 x 44)"},
      {"a deep window overlay covers the root",
       [] {
         AreaTree t;
         sized(t, 200, 100);
         // The parent is only 50 x 40 and is centred vertically. The window overlay takes neither
         // its size, its position nor its clip from it, but those of the root.
         CViewArea* p = box(t, t.root(), "p", A::placeLeft, 50, 40);
         CViewArea* w = t.add(p, "w", A::placeWindowOverlay);
         w->setWidthFullSimple();
         w->setHeightFullSimple();
         t.update();
         return rects(w);
       },
       "(0 0; 200 x 100) (0 0; 200 x 100)"},
      {"a match without target gets the root's rectangle as span and no position",
       [] {
         AreaTree t;
         sized(t, 200, 100);
         CViewArea* m = box(t, t.root(), "m", A::placeMatch, 10, 10);
         // A marker value: x still reads 7 after the update, and its token count is 0, so a match
         // without a target leaves the position slot untouched.
         t.root()->graph->setConstant(m->quantitySlots[A::qX], 7);
         t.update();
         return vals({q(m, A::qAvailWidth), q(m, A::qSpanHeight), q(m, A::qX), double(tokens(m, A::qX)), q(m, A::qWidth)});
       },
       "200 100 7 0 10"},
      {"a hidden overlay child gets no expressions",
       [] {
         // The child is hidden before the first update, so nothing is ever written for it; the
         // available width of 0 is the value of an unused slot.
         AreaTree t;
         sized(t, 200, 100);
         CViewArea* o = box(t, t.root(), "o", A::placeOverlay, 10, 10);
         o->setShown(false);
         t.update();
         return vals({double(tokens(o, A::qAvailX)), double(tokens(o, A::qX)), q(o, A::qAvailWidth)});
       },
       "0 0 0"},
  });
}

// ---------------------------------------------------------------------------
// The update loop

TEST(CViewAreaLayout, UpdateLoop) {
  runCases({
      {"nothing queued: nothing evaluated or reported",
       [] {
         AreaTree t;
         sized(t, 100, 50);
         box(t, t.root(), "a", A::placeInline, 10, 10);
         t.update();
         t.takeReports();
         // The counters only grow, so the case compares differences. Setting up and the first
         // update have already raised them.
         const uint64_t evaluations = t.root()->graph->getEvaluationCount();
         const uint32_t relayouts = t.relayouts();
         const std::string result = t.update();
         return result + vals({double(t.takeReports().size()),
                               double(t.root()->graph->getEvaluationCount() - evaluations),
                               double(t.relayouts() - relayouts)});
       },
       "0 0 0"},
      {"relayouts run last queued first",
       [] {
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* a = box(t, t.root(), "a", A::placeLeft, 40, 40);
         CViewArea* b = box(t, t.root(), "b", A::placeLeft, 40, 40);
         CViewArea* a1 = box(t, a, "a1", A::placeInline, 5, 5);
         CViewArea* b1 = box(t, b, "b1", A::placeInline, 5, 5);
         t.update();
         t.takeReports();
         a1->setShown(false); // queues a, then b: relaid out b first, so b1 is reported first
         b1->setShown(false);
         t.update();
         std::string out;
         for (const std::string& id : t.takeReports()) out += id + " ";
         return out;
       },
       "b1 a1 "},
      {"changed areas in order, a waiting ancestor first",
       [] {
         AreaTree t;
         sized(t, 100, 50);
         CViewArea* c = box(t, t.root(), "c", A::placeLeft, 40, 40);
         CViewArea* d = box(t, t.root(), "d", A::placeLeft, 40, 40);
         CViewArea* e = box(t, d, "e", A::placeInline, 5, 5);
         t.update();
         t.takeReports();
         // The first update leaves its areas in the repaint set. Taking the set hands it to the
         // caller, who has to delete it; the 3 at the end then counts only the areas changed
         // below.
         delete t.root()->graph->takeRepaintSet();
         // The areas are queued as c, e, d. Child e depends on the rectangle of its parent d, so d
         // is brought forward when e's turn comes, and is not reported a second time at its own
         // place.
         c->setUnclipLevel(0);
         e->setUnclipLevel(0);
         d->setUnclipLevel(0);
         t.update();
         std::string out;
         for (const std::string& id : t.takeReports()) out += id + " ";
         return out + std::to_string(t.root()->graph->getRepaintSet()->areas.count);
       },
       "c d e 3"},
      {"a scrollable area 100 x 50: clip 90 wide, total at -90 and 180 wide",
       [] {
         // The scroller takes 10 of the 100, so 90 is visible. The content is 90 / 0.5 = 180 wide
         // and is shifted by 0.5 * 180 = 90 to the left.
         AreaTree t(true);
         sized(t, 100, 50);
         t.root()->setScrollerWidth(10);
         t.root()->setRatioX(0.5);
         t.root()->setOffsetX(0.5);
         t.update();
         return rects(t.root());
       },
       "(-90 0; 180 x 50) (0 0; 90 x 50)"},
      {"a spread of 2.4 at UI scale 1 and 1.25",
       [] {
         // At scale 1 the spread rounds to 2 and widens the 40 x 40 area to 44 x 44. At 1.25 it is
         // 2.4 * 1.25 = 3 around an area of 50. The scale is applied to 2.4, not to the rounded 2,
         // which would give 2.5. The root cuts the part left of 0 from the clip rectangle.
         AreaTree t;
         sized(t, 200, 100);
         CViewArea* a = box(t, t.root(), "a", A::placeLeft, 40, 40);
         for (auto set : {&A::setSpreadBottom, &A::setSpreadLeft, &A::setSpreadRight, &A::setSpreadTop}) (a->*set)(2.4);
         t.update();
         std::string out = rects(a);
         t.root()->setUIScale(1.25, 1);
         t.update();
         return out + " " + rects(a);
       },
       "(-2 28; 44 x 44) (0 28; 42 x 44) (-3 35; 56 x 56) (0 35; 53 x 56)"},
      {"an overlay is clipped by its parent's whole total rectangle",
       [] {
         // The overlay covers the border of 10, but the top child is clipped to the 190 wide inner
         // box. That child is centred there and wider than it, so it starts at 10 + (190 - 300) /
         // 2 = -45.
         AreaTree t;
         sized(t, 200, 100);
         t.root()->setInnerBorderLeft(10);
         t.root()->setInnerBorderTop(10);
         CViewArea* o = t.add(t.root(), "o", A::placeOverlay);
         o->setWidthFullSimple();
         o->setHeightFullSimple();
         CViewArea* f = t.add(t.root(), "f", A::placeOverlay);
         // Changes the placement after the area was added, so the case also needs the area to
         // leave its overlay layout behind.
         f->setPlacement(A::placeTop);
         f->setWidth(300);
         f->setHeight(20);
         t.update();
         return rects(o) + " " + rects(f);
       },
       "(0 0; 200 x 100) (0 0; 200 x 100) (-45 10; 300 x 20) (10 10; 190 x 20)"},
      {"unclip levels",
       [] {
         AreaTree t(true);
         sized(t, 200, 100);
         CViewArea* p = box(t, t.root(), "p", A::placeLeft, 50, 40);
         p->setAlignmentV(-1);
         CViewArea* q1 = box(t, p, "q1", A::placeLeft, 30, 20);
         q1->setAlignmentV(-1);
         std::string out;
         // Level 0 clips to the parent q1, 1 to p and 2 to the root. Negative levels also give the
         // clip of the root here. The child is larger than all of them, so the clip rectangle
         // shows exactly which ancestor was used.
         for (int32_t level : {0, 1, 2, -1, -2}) {
           CViewArea* c = box(t, q1, "c" + std::to_string(level + 2), A::placeLeft, 300, 300);
           c->setAlignmentV(-1);
           c->setUnclipLevel(level);
           t.update();
           out += rectString(c->clipRect) + " ";
           // Removes the child again; otherwise the next one would be placed to the right of it,
           // and not at 0.
           t.remove(c);
         }
         return out;
       },
       "(0 0; 30 x 20) (0 0; 50 x 40) (0 0; 200 x 100) (0 0; 200 x 100) (0 0; 200 x 100) "},
      {"an invisible area reports zero rectangles and keeps its clip rectangle",
       [] {
         AreaTree t;
         sized(t, 200, 100);
         CViewArea* a = box(t, t.root(), "a", A::placeLeft, 40, 40);
         t.update();
         a->setShown(false);
         t.update();
         // The area keeps its old clip rectangle for itself while the handler is given zeros. Code
         // that needs to know what a view shows must go by the report, not by the field.
         const AreaTree::Handler& h = t.handler("a");
         return rects(a) + " " + rectString(h.total) + rectString(h.clip);
       },
       "(0 0; 0 x 0) (0 30; 40 x 40) (0 0; 0 x 0)(0 0; 0 x 0)"},
      {"a hidden parent hides the child's clip rectangle",
       [] {
         AreaTree t;
         sized(t, 200, 100);
         CViewArea* p = box(t, t.root(), "p", A::placeLeft, 50, 40);
         CViewArea* c = box(t, p, "c", A::placeLeft, 10, 10);
         t.update();
         p->setShown(false);
         // The child is not hidden itself. Lifting its clip by more levels than it has ancestors
         // gives it no rectangle while its parent is hidden; the second report is zero.
         c->setUnclipLevel(3);
         t.update();
         return std::to_string(t.handler("c").reports) + " " + rectString(t.handler("c").total);
       },
       "2 (0 0; 0 x 0)"},
  });
}

// A failing callback in the middle of a batch must leave the graph's sets and the pending pointers
// of the areas consistent, so that the next update can carry on.
TEST(CViewAreaLayout, AFailedReportOrRemeasureLosesNothing) {
  AreaTree t;
  sized(t, 200, 100);
  CViewArea* a = box(t, t.root(), "a", A::placeLeft, 40, 40);
  CViewArea* b = box(t, t.root(), "b", A::placeLeft, 40, 40);
  CViewArea* c = box(t, t.root(), "c", A::placeLeft, 40, 40);
  // Only the first report fails. By then a has been reported, b is the one that failed and c has
  // not had its turn.
  t.handler("b").failReports = 1;
  const std::string error = t.update();
  EXPECT_EQ(error.substr(0, 22), "Report of b failed.\n");
  // The pending pointers are null again after the failure, while b and c are back in the graph's
  // own set. A pointer left set would refer to a batch that is no longer being worked on.
  EXPECT_EQ(a->pendingChanged, nullptr);
  EXPECT_EQ(c->pendingChanged, nullptr);
  EXPECT_TRUE(t.root()->graph->getChangedSet()->contains(b));
  EXPECT_TRUE(t.root()->graph->getChangedSet()->contains(c));
  t.remove(c); // an area waiting in the graph's set may go
  EXPECT_EQ(t.update(), "");
  EXPECT_EQ(rects(b), "(40 30; 40 x 40) (40 30; 40 x 40)");
  EXPECT_EQ(t.handler("b").total.x, 40);
  EXPECT_TRUE(t.setsEmpty());

  // A re-measure that fails once: it and the rest of its batch come back.
  CViewAreaGraph& g = *t.root()->graph;
  t.handler("a").failRemeasures = 1;
  // The handler changes a size in the middle of the re-measure pass. That change has to survive
  // the failure of a that follows, and reach the handler of b as a width of 60 in the next update.
  t.handler("b").onRemeasure = [b] { b->setWidth(60); };
  g.addRemeasureArea(a);
  g.addRemeasureArea(b);
  EXPECT_NE(t.update(), ""); // b first (last queued), then a fails
  EXPECT_EQ(t.handler("b").remeasures, 1);
  EXPECT_EQ(a->pendingRemeasure, nullptr);
  EXPECT_TRUE(g.getRemeasureSet()->contains(a));
  EXPECT_EQ(t.update(), "");
  // The failed attempt is counted too: one call that failed and one that succeeded. Area b
  // finished the first time and is not called again by that failure.
  EXPECT_EQ(t.handler("a").remeasures, 2);
  EXPECT_EQ(t.handler("b").total.width, 60);
  EXPECT_TRUE(t.setsEmpty());
}

// ---------------------------------------------------------------------------
// A whole window: golden rectangles at four scales, a scale change against a
// fresh build, and a script of changes against a fresh build of its result.

struct Shape {
  // The defaults describe the window of the golden rectangles. Lengths are at scale 1, and
  // buildWindow multiplies them by its scale.
  double c1Width = 50;
  bool c2Hidden = false;
  double c3Height = 20;
  int32_t c3AlignV = 0;
  int32_t rightPlacement = A::placeRight;
  int32_t topAlignH = 0;
  double listOffset = 0.25;
};

// Root 400 x 300 with an inner border of 10; a top bar; left and right
// panels; two centred rows of three; an overlay; a scrollable list with a
// vertical scroller and one item; a match of c5. Values are handed over as
// the attribute layer does: device pixels at the scale of the moment.
void buildWindow(AreaTree& t, double s, const Shape& shape = Shape()) {
  // The given scale has to be the UI scale the tree has at that moment, since the sizes below are
  // passed in already multiplied by it.
  CViewArea* root = t.root();
  root->setWidth(400 * s);
  root->setHeight(300 * s);
  // Unlike the other lengths, the inner border is passed without the factor; the graph applies the
  // scale to it. At 1.25 the 10 becomes 12.5, and the top bar starts at 13. Passing 10 * s would
  // count the scale twice.
  for (auto set : {&A::setInnerBorderBottom, &A::setInnerBorderLeft, &A::setInnerBorderRight, &A::setInnerBorderTop})
    (root->*set)(10);
  CViewArea* top = t.add(root, "top", A::placeTop);
  top->setWidthFullSimple();
  top->setHeight(40 * s);
  top->setAlignmentH(shape.topAlignH);
  CViewArea* left = t.add(root, "left", A::placeLeft);
  left->setWidth(100 * s);
  left->setHeightFullSimple();
  CViewArea* right = t.add(root, "right", shape.rightPlacement);
  right->setWidth(80 * s);
  right->setHeightFullSimple();
  for (int i = 1; i <= 6; ++i) {
    CViewArea* c = t.add(root, "c" + std::to_string(i));
    c->setWidth((i == 1 ? shape.c1Width : 50) * s);
    c->setHeight((i == 3 ? shape.c3Height : 20) * s);
    // Outer borders are passed with the factor, like the widths. At 1.25 each is 2.5 and rounds to
    // 3, so c1 at 162 with a width of 63 is followed by c2 at 162 + 63 + 6 = 231.
    for (auto set : {&A::setOuterBorderBottom, &A::setOuterBorderLeft, &A::setOuterBorderRight, &A::setOuterBorderTop})
      (c->*set)(2 * s);
    // Splits the six children into two rows of three. At scale 1 a row is 3 * 54 = 162 wide in the
    // 200 left between the panels, so c1 starts at 110 + 19 + 2 = 131.
    if (i == 4) c->setNewInlineRow(true);
    if (i == 2 && shape.c2Hidden) c->setShown(false);
    if (i == 3) c->setAlignmentV(shape.c3AlignV);
  }
  CViewArea* overlay = t.add(root, "overlay", A::placeOverlay);
  // Half of the whole root, the border included: 200 x 150 at scale 1.
  overlay->setWidthPercent(0.5);
  overlay->setHeightPercent(0.5);
  CViewArea* list = t.add(left, "list", A::placeFull, true);
  list->setWidth(100 * s);
  list->setHeightFullSimple();
  list->setScrollerWidth(12 * s);
  // At scale 1 the list is 240 high, its content 480, and an offset of 0.25 puts the content at 50
  // - 120 = -70. At 1.25 the same sum gives 63 - 149.5 = -86.5: the list keeps that fraction,
  // while its item is rounded to -87.
  list->setRatioY(0.5);
  list->setOffsetY(shape.listOffset);
  list->setInlineAlignmentH(-1);
  list->setInlineAlignmentV(-1);
  CViewArea* bar = t.add(list, "bar", A::placeScrollerV);
  // The bar has to be as wide as the scroller width given to the list, or it would overlap the
  // content or leave a gap beside it.
  bar->setWidth(12 * s);
  bar->setHeightFullSimple();
  CViewArea* item = t.add(list, "item");
  item->setWidth(60 * s);
  item->setHeight(200 * s);
  CViewArea* match = t.add(root, "match", A::placeMatch);
  match->setWidth(10 * s);
  // The target is looked up by its id, so c5 must already exist. Once matched, the area takes the
  // full rectangle of c5, and the width of 10 set before is not used.
  match->setMatchTarget(t.area("c5"));
}

// The strings must stand in the order in which the tree lists its areas, as the whole list is
// compared at once.
struct GoldenCase {
  double uiScale, pixelRatio;
  Lines rects;
};

// The order matters to the scale change test, which moves one tree from each entry to the next: up
// to 2, then down to 1.5. In the last entry the root is 400 * 1.5 = 600 wide, so the pixel ratio
// of 2 does not enter the rectangles.
const GoldenCase kGolden[] = {
    {1,
     1,
     {"root (0 0; 400 x 300) (0 0; 400 x 300)", "top (10 10; 380 x 40) (10 10; 380 x 40)",
      "left (10 50; 100 x 240) (10 50; 100 x 240)", "right (310 50; 80 x 240) (310 50; 80 x 240)",
      "c1 (131 148; 50 x 20) (131 148; 50 x 20)", "c2 (185 148; 50 x 20) (185 148; 50 x 20)",
      "c3 (239 148; 50 x 20) (239 148; 50 x 20)", "c4 (131 172; 50 x 20) (131 172; 50 x 20)",
      "c5 (185 172; 50 x 20) (185 172; 50 x 20)", "c6 (239 172; 50 x 20) (239 172; 50 x 20)",
      "overlay (0 0; 200 x 150) (0 0; 200 x 150)", "list (10 -70; 88 x 480) (10 50; 88 x 240)",
      "bar (98 50; 12 x 240) (98 50; 12 x 240)", "item (10 -70; 60 x 200) (10 50; 60 x 80)",
      "match (185 172; 50 x 20) (185 172; 50 x 20)"}},
    {1.25,
     1,
     {"root (0 0; 500 x 375) (0 0; 500 x 375)", "top (13 13; 474 x 50) (13 13; 474 x 50)",
      "left (13 63; 125 x 299) (13 63; 125 x 299)", "right (387 63; 100 x 299) (387 63; 100 x 299)",
      "c1 (162 185; 63 x 25) (162 185; 63 x 25)", "c2 (231 185; 63 x 25) (231 185; 63 x 25)",
      "c3 (300 185; 63 x 25) (300 185; 63 x 25)", "c4 (162 216; 63 x 25) (162 216; 63 x 25)",
      "c5 (231 216; 63 x 25) (231 216; 63 x 25)", "c6 (300 216; 63 x 25) (300 216; 63 x 25)",
      "overlay (0 0; 250 x 188) (0 0; 250 x 188)", "list (13 -86.5; 110 x 598) (13 63; 110 x 299)",
      "bar (123 63; 15 x 299) (123 63; 15 x 299)", "item (13 -87; 75 x 250) (13 63; 75 x 100)",
      "match (231 216; 63 x 25) (231 216; 63 x 25)"}},
    {2,
     1,
     {"root (0 0; 800 x 600) (0 0; 800 x 600)", "top (20 20; 760 x 80) (20 20; 760 x 80)",
      "left (20 100; 200 x 480) (20 100; 200 x 480)", "right (620 100; 160 x 480) (620 100; 160 x 480)",
      "c1 (262 296; 100 x 40) (262 296; 100 x 40)", "c2 (370 296; 100 x 40) (370 296; 100 x 40)",
      "c3 (478 296; 100 x 40) (478 296; 100 x 40)", "c4 (262 344; 100 x 40) (262 344; 100 x 40)",
      "c5 (370 344; 100 x 40) (370 344; 100 x 40)", "c6 (478 344; 100 x 40) (478 344; 100 x 40)",
      "overlay (0 0; 400 x 300) (0 0; 400 x 300)", "list (20 -140; 176 x 960) (20 100; 176 x 480)",
      "bar (196 100; 24 x 480) (196 100; 24 x 480)", "item (20 -140; 120 x 400) (20 100; 120 x 160)",
      "match (370 344; 100 x 40) (370 344; 100 x 40)"}},
    {1.5,
     2,
     {"root (0 0; 600 x 450) (0 0; 600 x 450)", "top (15 15; 570 x 60) (15 15; 570 x 60)",
      "left (15 75; 150 x 360) (15 75; 150 x 360)", "right (465 75; 120 x 360) (465 75; 120 x 360)",
      "c1 (197 222; 75 x 30) (197 222; 75 x 30)", "c2 (278 222; 75 x 30) (278 222; 75 x 30)",
      "c3 (359 222; 75 x 30) (359 222; 75 x 30)", "c4 (197 258; 75 x 30) (197 258; 75 x 30)",
      "c5 (278 258; 75 x 30) (278 258; 75 x 30)", "c6 (359 258; 75 x 30) (359 258; 75 x 30)",
      "overlay (0 0; 300 x 225) (0 0; 300 x 225)", "list (15 -105; 132 x 720) (15 75; 132 x 360)",
      "bar (147 75; 18 x 360) (147 75; 18 x 360)", "item (15 -105; 90 x 300) (15 75; 90 x 120)",
      "match (278 258; 75 x 30) (278 258; 75 x 30)"}},
};

TEST(CViewAreaLayout, GoldenRectanglesOfAFreshBuild) {
  for (const GoldenCase& g : kGolden) {
    SCOPED_TRACE(g.uiScale);
    // The tree has its scale before anything is built, so no change of scale takes place in this
    // test.
    AreaTree t(false, g.uiScale, g.pixelRatio);
    buildWindow(t, g.uiScale);
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.rects(), g.rects);
    EXPECT_TRUE(t.setsEmpty());
    // The handlers were told the same rectangles.
    EXPECT_EQ(rectString(t.handler("item").clip), rectString(t.area("item")->clipRect));
  }
}

TEST(CViewAreaLayout, AScaleChangeGivesTheRectanglesOfAFreshBuild) {
  // One tree built at scale 1 goes through all the scales. If rounded results were fed back as
  // inputs, the errors would build up from step to step and differ from the golden values.
  AreaTree t;
  buildWindow(t, 1);
  ASSERT_EQ(t.update(), "");
  for (const GoldenCase& g : kGolden) {
    SCOPED_TRACE(g.uiScale);
    const uint32_t relayouts = t.relayouts();
    t.root()->setUIScale(g.uiScale, g.pixelRatio);
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.rects(), g.rects);
    EXPECT_EQ(t.relayouts(), relayouts); // the scale flows through the graph alone
    // A second update has nothing to do.
    t.takeReports();
    // Taken after the update that applied the scale, so that any evaluation in the second one
    // shows up as a difference.
    const uint64_t evaluations = t.root()->graph->getEvaluationCount();
    ASSERT_EQ(t.update(), "");
    EXPECT_EQ(t.root()->graph->getEvaluationCount(), evaluations);
    EXPECT_EQ(t.takeReports(), Lines{});
  }
}

TEST(CViewAreaLayout, IncrementalChangesEndAsAFreshBuild) {
  AreaTree t;
  buildWindow(t, 1);
  ASSERT_EQ(t.update(), "");
  Shape shape;
  // Each step changes the live tree and notes the same change in shape, which later builds the
  // tree to compare with. A new step has to do both, or, like the one for the top bar, be repeated
  // by hand on the fresh tree below.
  const std::vector<std::function<void()>> script = {
      [&] { t.area("c2")->setShown(false), shape.c2Hidden = true; },
      [&] { t.area("c1")->setWidth(70), shape.c1Width = 70; },
      [&] { t.area("c2")->setShown(true), shape.c2Hidden = false; },
      [&] { t.area("c3")->setHeight(30), shape.c3Height = 30; },
      [&] { t.area("c3")->setAlignmentV(1), shape.c3AlignV = 1; },
      [&] { t.area("right")->setPlacement(A::placeLeft), shape.rightPlacement = A::placeLeft; },
      [&] { t.area("top")->setWidth(200), t.area("top")->setAlignmentH(1); },
      [&] { t.area("list")->setOffsetY(0.5), shape.listOffset = 0.5; },
      [&] { t.area("c2")->setShown(false), shape.c2Hidden = true; },
  };
  for (size_t i = 0; i < script.size(); ++i) {
    script[i]();
    // Updates follow the steps with even indexes, so pairs such as widening c1 and showing c2
    // again have to be handled by one update.
    if (i % 2 == 0) {
      ASSERT_EQ(t.update(), ""); // some changes pile up before an update
    }
  }
  // With nine steps the last one has just been updated. This call matters as soon as the script
  // has an even number of steps, when its last change would still be waiting.
  ASSERT_EQ(t.update(), "");

  AreaTree fresh;
  shape.topAlignH = 1;
  buildWindow(fresh, 1, shape);
  // The shape has no field for the width of the top bar, so the width is set after the build; its
  // alignment is already in the shape.
  fresh.area("top")->setWidth(200);
  ASSERT_EQ(fresh.update(), "");
  // What the views were told; an invisible area keeps its last clip
  // rectangle, but reports zero.
  EXPECT_EQ(t.reported(), fresh.reported());
}

} // namespace
} // namespace zel
