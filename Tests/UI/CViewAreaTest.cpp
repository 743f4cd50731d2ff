#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Support/AreaTree.h"
#include "Support/ConsoleCapture.h"
#include "UI/CViewArea.h"
#include "Support/ErrorLines.h"

namespace zel {
namespace {

using test::AreaTree;
using A = CViewArea;
using Lines = std::vector<std::string>;

bool queued(const CViewAreaGraph::AreaSet* set, const CViewArea* a) { return set && set->contains(a); }
int count(const CViewAreaGraph::AreaSet* set) { return set ? set->areas.count : 0; }
void drain(CViewAreaGraph& g) {
  delete g.takeRelayoutSet();
  delete g.takeChangedSet();
  delete g.takeRepaintSet();
  delete g.takeRemeasureSet();
}

TEST(CViewArea, ConstructionRecordAndScale) {
  AreaTree tree;
  CViewArea* root = tree.root();
  CViewAreaGraph& g = *root->graph;
  EXPECT_EQ(root->placement, A::placeFull);
  EXPECT_EQ(root->root, root);
  EXPECT_EQ(root->uiScaleSlot, 0u);
  EXPECT_EQ(root->pixelRatioSlot, 1u);
  EXPECT_EQ(g.value(0), 1.0);
  EXPECT_EQ(g.value(1), 1.0);
  EXPECT_EQ(root->scale->uiScale, 1.0);
  EXPECT_EQ(root->scale->invPixelRatio, 1.0);
  EXPECT_EQ(root->getQuantityCount(), 25);
  EXPECT_EQ(root->quantitySlots[A::qX], 2u);
  EXPECT_EQ(root->quantitySlots[A::qSpanHeight], 26u);
  EXPECT_EQ(root->getQuantity(A::qMaxWidth), 999999);
  EXPECT_EQ(root->maxWidthForm, A::sfNumber);
  EXPECT_EQ(root->minWidthForm, A::sfNone);
  EXPECT_EQ(root->minRatioX, 0.0001);
  EXPECT_TRUE(root->visible);
  EXPECT_TRUE(root->autoCompactWidth);

  CViewArea* list = tree.add(root, "list", A::placeFull, true);
  EXPECT_EQ(list->getQuantityCount(), 31);
  EXPECT_EQ(list->quantitySlots[A::qX], 27u);
  EXPECT_EQ(list->getQuantity(A::qRatioX), 1.0);
  EXPECT_EQ(list->getQuantity(A::qRatioY), 1.0);
  EXPECT_EQ(list->root, root);
  EXPECT_EQ(list->graph, root->graph);
  EXPECT_EQ(list->scale, root->scale);
  EXPECT_EQ(list->uiScaleValue, root->uiScaleValue);
  CViewArea* plain = tree.add(list, "plain");
  EXPECT_EQ(plain->quantityValues[A::qOffsetX], nullptr);
  plain->setScrollerWidth(10); // no such quantities: ignored
  plain->setOffsetX(0.5);
  plain->setRatioX(0.5);

  // Maxima follow the scale: 999999 at 1, twice that at 2; 500 device
  // pixels set at scale 2 keep the constant 250.
  root->setUIScale(2, 1);
  EXPECT_EQ(plain->getQuantity(A::qMaxWidth), 1999998);
  plain->setMaxWidth(500);
  EXPECT_EQ(plain->getQuantity(A::qMaxWidth), 500);
  root->setUIScale(4, 1);
  EXPECT_EQ(plain->getQuantity(A::qMaxWidth), 1000);
  EXPECT_EQ(plain->getQuantity(A::qMaxHeight), 3999996);
}

TEST(CViewArea, ChildrenQueueTheirParentComingAndGoing) {
  AreaTree tree;
  CViewArea* root = tree.root();
  CViewAreaGraph& g = *root->graph;
  drain(g);
  CViewArea* a = tree.add(root, "a", A::placeNone);
  EXPECT_TRUE(queued(g.getRelayoutSet(), root));
  EXPECT_EQ(root->children.count, 1);
  drain(g);
  tree.remove(a);
  EXPECT_TRUE(queued(g.getRelayoutSet(), root));
  EXPECT_EQ(root->children.count, 0);

  // A parent held in a running relayout batch is not queued again.
  CViewAreaGraph::AreaSet* batch = g.takeRelayoutSet();
  root->pendingRelayout = batch;
  CViewArea* b = tree.add(root, "b", A::placeNone);
  tree.remove(b);
  EXPECT_EQ(count(g.getRelayoutSet()), 0);
  root->pendingRelayout = nullptr;
  delete batch;
}

TEST(CViewArea, SetQuantityScalesAndRounds) {
  AreaTree tree;
  CViewArea* a = tree.add(tree.root(), "a");
  CViewAreaGraph& g = *a->graph;
  const uint32_t slot = a->quantitySlots[A::qCompactWidth];
  a->setQuantity(A::qCompactWidth, true, true, 5);
  a->setQuantity(A::qCompactWidth, true, true, 0);
  EXPECT_EQ(g.slot(slot)->tokens.count, 0);
  EXPECT_EQ(a->getQuantity(A::qCompactWidth), 0);
  a->setQuantity(A::qCompactWidth, true, true, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(g.slot(slot)->tokens.count, 0);
  EXPECT_EQ(a->getQuantity(A::qCompactWidth), 0);

  tree.root()->setUIScale(2, 1);
  a->setQuantity(A::qCompactWidth, true, true, 7.6); // 3.8 x scale, rounded
  EXPECT_EQ(a->getQuantity(A::qCompactWidth), 8);
  EXPECT_EQ(g.constant(int32_t(g.slot(slot)->tokens[1])), 3.8);
  tree.root()->setUIScale(4, 1);
  EXPECT_EQ(a->getQuantity(A::qCompactWidth), 15);
  a->setQuantity(A::qCompactWidth, false, false, 0.3); // 0.3 x 4, not rounded
  EXPECT_DOUBLE_EQ(a->getQuantity(A::qCompactWidth), 1.2);
  // Inner borders are unscaled units, outer borders device pixels.
  a->setInnerBorderLeft(3);
  a->setOuterBorderLeft(3);
  EXPECT_EQ(a->getQuantity(A::qInnerBorderLeft), 12);
  EXPECT_EQ(a->getQuantity(A::qOuterBorderLeft), 3);
}

// The width forms on a child whose span, borders and compact width are set
// directly; each row sets one form and reads the width.
TEST(CViewArea, SizeForms) {
  struct Row {
    const char* name;
    void (*set)(CViewArea*);
    double placedChildren;
    double width;
    int32_t form;
  };
  const Row rows[] = {
      {"balanced, no placed children", [](A* a) { a->setWidthBalanced(); }, 0, 91, A::sfBalanced},
      {"balanced, 3 placed", [](A* a) { a->setWidthBalanced(); }, 3, 24, A::sfBalanced}, // round(101/3 - 10)
      {"compact", [](A* a) { a->setWidthCompact(); }, 0, 35, A::sfCompact},
      {"compact 100%", [](A* a) { a->setWidthCompactPercent(1); }, 0, 91, A::sfCompactPercent},
      {"compact 50%", [](A* a) { a->setWidthCompactPercent(0.5); }, 0, 45.5, A::sfCompactPercent},
      {"compact 150%", [](A* a) { a->setWidthCompactPercent(1.5); }, 0, 136.5, A::sfCompactPercent},
      {"full-simple", [](A* a) { a->setWidthFullSimple(); }, 0, 91, A::sfFullSimple},
      {"number", [](A* a) { a->setWidth(37.4); }, 0, 37, A::sfNumber},
      {"negative number", [](A* a) { a->setWidth(-5); }, 0, 0, A::sfNumber},
      {"number under the minimum", [](A* a) { a->setMinWidth(50), a->setWidth(37.4); }, 0, 50, A::sfNumber},
      {"number over the maximum", [](A* a) { a->setMaxWidth(20), a->setWidth(37.4); }, 0, 20, A::sfNumber},
      {"25%", [](A* a) { a->setWidthPercent(0.25); }, 0, 15, A::sfPercent}, // round(25.25 - 10)
      {"170% is 100%", [](A* a) { a->setWidthPercent(1.7); }, 0, 91, A::sfPercent},
      {"minimum 50%", [](A* a) { a->setMinWidthPercent(0.5), a->setWidth(1); }, 0, 41, A::sfNumber},
      {"minimum compact", [](A* a) { a->setMinWidthCompact(), a->setWidth(1); }, 0, 35, A::sfNumber},
      {"minimum balanced", [](A* a) { a->setMinWidthBalanced(), a->setWidth(1); }, 2, 41, A::sfNumber},
      {"maximum 10%", [](A* a) { a->setMaxWidthPercent(0.1), a->setWidth(500); }, 0, 0, A::sfNumber},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AreaTree tree;
    CViewArea* a = tree.add(tree.root(), "a");
    CViewAreaGraph& g = *a->graph;
    g.setConstant(tree.root()->quantitySlots[A::qPlacedChildCount], row.placedChildren);
    g.setConstant(tree.root()->quantitySlots[A::qCompactWidth], 7);
    g.setConstant(a->quantitySlots[A::qSpanWidth], 101);
    a->setOuterBorderLeft(4);
    a->setOuterBorderRight(6);
    a->setInnerBorderLeft(2);
    a->setInnerBorderRight(3);
    a->setCompactWidth(30);
    row.set(a);
    EXPECT_EQ(a->getQuantity(A::qWidth), row.width);
    EXPECT_EQ(a->widthForm, row.form);
  }
}

TEST(CViewArea, RootSizesSnapToWholePoints) {
  AreaTree tree(false, 2, 2);
  CViewArea* root = tree.root();
  root->setWidth(301);
  EXPECT_EQ(root->getQuantity(A::qWidth), 302);
  EXPECT_EQ(root->clipRect.width, 301); // the window's size before the next update
  root->setCompactHeight(301);
  root->setHeightCompact();
  EXPECT_EQ(root->getQuantity(A::qHeight), 302);
  root->setWidthBalanced(); // no parent: 0
  EXPECT_EQ(root->getQuantity(A::qWidth), 0);
  // The minimum balanced form needs a parent: the root's stays as it was.
  root->graph->setConstant(root->quantitySlots[A::qMinWidth], 3);
  root->setMinWidthBalanced();
  EXPECT_EQ(root->getQuantity(A::qMinWidth), 3);
  EXPECT_EQ(root->graph->slot(root->quantitySlots[A::qMinWidth])->tokens.count, 0);
  EXPECT_EQ(root->minWidthForm, A::sfBalanced);
}

TEST(CViewArea, SettersAndWhatTheyQueue) {
  test::ConsoleCapture log;
  AreaTree tree;
  CViewArea* root = tree.root();
  CViewAreaGraph& g = *root->graph;
  CViewArea* a = tree.add(root, "a");
  CViewArea* b = tree.add(a, "b", A::placeNone);
  CViewArea* list = tree.add(root, "list", A::placeFull, true);
  drain(g);

  struct Row {
    const char* name;
    void (*set)(AreaTree&);
    std::vector<const char*> relayout;
    std::vector<const char*> changed;
  };
  const Row rows[] = {
      {"alignment", [](AreaTree& t) { t.area("b")->setAlignmentH(1); }, {"a"}, {}},
      {"equal alignment", [](AreaTree& t) { t.area("b")->setAlignmentH(1); }, {}, {}},
      {"vertical alignment", [](AreaTree& t) { t.area("b")->setAlignmentV(-1); }, {"a"}, {}},
      {"inline alignment", [](AreaTree& t) { t.area("b")->setInlineAlignmentH(0); }, {"b"}, {}},
      {"inline vertical", [](AreaTree& t) { t.area("b")->setInlineVertical(true); }, {"b"}, {}},
      {"new inline row", [](AreaTree& t) { t.area("b")->setNewInlineRow(true); }, {"a"}, {}},
      {"opaque border", [](AreaTree& t) { t.area("b")->setOpaqueBorder(true, 1, 2, 3, 4); }, {}, {}},
      {"spread", [](AreaTree& t) { t.area("b")->setSpreadLeft(3); }, {}, {"b"}},
      {"unclip level", [](AreaTree& t) { t.area("b")->setUnclipLevel(2); }, {}, {"b"}},
      {"placement", [](AreaTree& t) { t.area("b")->setPlacement(A::placeTop); }, {"a"}, {}},
      {"root placement", [](AreaTree& t) { t.root()->setPlacement(A::placeTop); }, {}, {}},
      {"hide", [](AreaTree& t) { t.area("a")->setShown(false); }, {"root", "a"}, {}},
      {"hide again", [](AreaTree& t) { t.area("a")->setShown(false); }, {}, {}},
      {"hide under a hidden parent", [](AreaTree& t) { t.area("b")->setShown(false); }, {}, {}},
      {"show the parent", [](AreaTree& t) { t.area("a")->setShown(true); }, {"root"}, {}},
      {"show the child", [](AreaTree& t) { t.area("b")->setShown(true); }, {"a"}, {}},
      {"hide the root", [](AreaTree& t) { t.root()->setShown(false); }, {}, {}},
      {"offset", [](AreaTree& t) { t.area("list")->setOffsetX(0.25); }, {}, {"list"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.set(tree);
    std::vector<const char*> relayout, changed;
    for (const char* id : {"root", "a", "b", "list"}) {
      if (queued(g.getRelayoutSet(), tree.area(id))) relayout.push_back(id);
      if (queued(g.getChangedSet(), tree.area(id))) changed.push_back(id);
    }
    EXPECT_EQ(relayout, row.relayout);
    EXPECT_EQ(changed, row.changed);
    drain(g);
  }
  EXPECT_EQ(b->alignmentH, 1);
  EXPECT_EQ(b->alignmentV, -1);
  EXPECT_EQ(b->opaqueBorder[0], 4); // bottom, left, right, top
  EXPECT_EQ(b->opaqueBorder[1], 1);
  EXPECT_TRUE(b->forceUpdate);
  EXPECT_EQ(root->placement, A::placeFull);
  EXPECT_TRUE(root->visible);
  EXPECT_TRUE(b->visible);
  EXPECT_EQ(list->getQuantity(A::qOffsetX), 0.25);
  EXPECT_EQ(log.lines(), Lines{});
}

TEST(CViewArea, PlacementsRatiosSpreadAndOpaqueBorder) {
  test::ConsoleCapture log;
  AreaTree tree;
  CViewArea* root = tree.root();
  CViewArea* a = tree.add(root, "a");
  CViewArea* list = tree.add(root, "list", A::placeFull, true);

  // A scroller placement needs a scrollable parent.
  CViewArea* bar = tree.add(a, "bar", A::placeScrollerV);
  EXPECT_EQ(bar->placement, A::placeInline);
  EXPECT_TRUE(bar->inScroller);
  EXPECT_EQ(log.lines(), Lines{"Invalid placement 11, parent view does not support scrolling // bar"});
  CViewArea* bar2 = tree.add(list, "bar2", A::placeScrollerH);
  EXPECT_EQ(bar2->placement, A::placeScrollerH);
  EXPECT_EQ(log.lines().size(), 1u);
  // "full" ends the automatic compact width, not the height.
  a->setPlacement(A::placeFull);
  EXPECT_FALSE(a->autoCompactWidth);
  EXPECT_TRUE(a->autoCompactHeight);

  const struct {
    double v, minRatio;
  } ratios[] = {{2, 1}, {-1, 0.0001}, {0, 0.0001}, {0.3, 0.3}, {std::nan(""), 0.0001}};
  for (const auto& r : ratios) {
    list->setMinRatioX(r.v);
    EXPECT_EQ(list->minRatioX, r.minRatio) << r.v;
  }
  list->setMinRatioX(0.2);
  list->setRatioX(0.1);
  EXPECT_EQ(list->getQuantity(A::qRatioX), 0.2);
  list->setRatioX(0.5);
  EXPECT_EQ(list->getQuantity(A::qRatioX), 0.5);
  list->setMinRatioX(0.9); // the ratio stays
  EXPECT_EQ(list->getQuantity(A::qRatioX), 0.5);

  root->setUIScale(1.5, 1);
  a->setSpreadLeft(3);
  EXPECT_EQ(a->spread[1], 2);
  root->setUIScale(3, 1);
  EXPECT_EQ(a->getSpreadLeft(), 6);

  root->setUIScale(2, 1);
  a->setOpaqueBorder(true, 1, 2, 3, 4);
  CViewAreaRect r{10, 20, 100, 50};
  a->applyOpaqueBorder(r);
  EXPECT_EQ(test::rectString(r), "(12 24; 92 x 38)");
}

TEST(CViewArea, DumpAndTraceLines) {
  test::ConsoleCapture log;
  AreaTree tree;
  CViewArea* a = tree.add(tree.root(), "a");
  a->setCompactWidth(12.25);
  a->setInnerBorderTop(1);
  a->setInnerBorderRight(2);
  a->setInnerBorderBottom(3);
  a->setInnerBorderLeft(4);
  a->setOuterBorderTop(5);
  a->setOuterBorderLeft(8);
  a->graph->setConstant(a->quantitySlots[A::qAvailWidth], 33.25);
  a->dump(CString("  "));
  EXPECT_EQ(log.lines(), (Lines{"  * COMPACT-SIZE: 12.0 0.0 (AUTO 0 1)", "  * CLIP-AREA: 0.0 0.0 0.0 0.0",
                                "  * INNER-BORDER: 1.0 2.0 3.0 4.0", "  * OUTER-BORDER: 5.0 0.0 0.0 8.0",
                                "  * PLACEMENT: 0.0 0.0 33.2 0.0 | 0.0 0.0"}));

  CViewAreaUpdateHandler h;
  h.name = "root.a";
  EXPECT_EQ(h.handleViewAreaUpdate({1, 2.5, 3, 4}, {1, 2.5, 3, 4}), nullptr); // no trace without debug
  h.debug = true;
  EXPECT_EQ(test::takeMessage(h.handleViewAreaUpdate({1, 2.5, 3, 4}, {1, 2.5, 3, 4})), "");
  EXPECT_EQ(test::takeMessage(h.handleViewAreaUpdate({-0.125, 2.375, 1e3, 0}, {0, 0, 0, 0})), "");
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "handleViewAreaUpdate \"root.a\" Total=(1.00 2.50; 3.00 x 4.00) Clip=no");
  EXPECT_EQ(lines[6], "handleViewAreaUpdate \"root.a\" Total=(-0.13 2.38; 1000.00 x 0.00) Clip=(0.00 0.00; 0.00 x 0.00)");
}

TEST(CViewArea, AGoneMatchTargetLeavesNoLink) {
  AreaTree tree;
  CViewArea* root = tree.root();
  CViewArea* target = tree.add(root, "target");
  target->setWidth(30);
  target->setHeight(10);
  CViewArea* panel = tree.add(root, "panel", A::placeFull);
  CViewArea* match = tree.add(panel, "match", A::placeMatch);
  match->setMatchTarget(target);
  EXPECT_EQ(tree.update(), "");
  EXPECT_EQ(match->getQuantity(A::qWidth), 30);
  EXPECT_EQ(match->totalRect.x, target->totalRect.x);

  tree.remove(target);
  EXPECT_EQ(match->matchTarget, nullptr);
  EXPECT_TRUE(queued(root->graph->getRelayoutSet(), panel));
  EXPECT_EQ(tree.update(), ""); // reads nothing of the gone area
  EXPECT_EQ(match->getQuantity(A::qWidth), 30); // kept, without an expression
  EXPECT_EQ(root->graph->slot(match->quantitySlots[A::qWidth])->tokens.count, 0);

  // A match area that goes first leaves its target's list.
  CViewArea* other = tree.add(root, "other");
  CViewArea* m2 = tree.add(panel, "m2", A::placeMatch);
  m2->setMatchTarget(other);
  EXPECT_EQ(other->matchedBy.count, 1);
  tree.remove(m2);
  EXPECT_EQ(other->matchedBy.count, 0);
}

} // namespace
} // namespace zel
