// The placement layer of a view: initialisation (areas, links, flags,
// unclip levels, z-order), the 32 placement attributes with their errors,
// and the border and size syntaxes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Support/AreaTree.h"
#include "Support/ConsoleCapture.h"
#include "Support/ViewTree.h"

namespace zel {
namespace {

using test::setAttr;
using test::TestView;
using test::ViewTree;
using A = CViewArea;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(CViewBasePlacement, InitLinksViewsAndAreas) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" window="ui.window" is-decorative="true">
      <test:view name="a" is-scrollable="true"><test:view name="b"/></test:view></test:view>)"),
            "");
  TestView* main = tree.view("main");
  TestView* a = tree.view("main.a");
  TestView* b = tree.view("main.a.b");
  ASSERT_TRUE(main && a && b);
  EXPECT_EQ(main->rootView, main);
  EXPECT_EQ(main->parentView, nullptr);
  EXPECT_TRUE(main->decorative);
  EXPECT_EQ(a->parentView, main);
  EXPECT_EQ(b->rootView, main);
  EXPECT_EQ(b->viewArea->parent, a->viewArea);
  EXPECT_TRUE(a->viewArea->scrollable);
  EXPECT_TRUE(a->scrollable);
  EXPECT_EQ(test::text(b->name), "ui.main.a.b");
}

TEST(CViewBasePlacement, InitErrors) {
  {
    ViewTree tree;
    const std::string lines = tree.load(R"(<core:object name="plain"><test:view name="v"/></core:object>)");
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Unable to locate parent view.");
  }
  {
    // Without the shared data no view initialises.
    ViewTree tree;
    test::RootObject other;
    CObject* v = other.add("v", nullptr, "test:view");
    test::setText(v, "is-root-view", "true");
    const std::string message = test::takeMessage(v->init());
    EXPECT_NE(message.find("window-shared-data"), std::string::npos) << message;
    EXPECT_EQ(dynamic_cast<TestView*>(v)->viewArea, nullptr);
  }
}

// A value stored before init (an attribute map applied first) waits for the
// area and is applied with the queued setters.
TEST(CViewBasePlacement, AttributesBeforeInitWaitForTheArea) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" width="100" height="100"/>)"), "");
  CObject* v = nullptr;
  ASSERT_EQ(test::takeAllLines(tree.view("main")->addChild(&v, CString("test:view"), CString("v"), 0)), "");
  EXPECT_EQ(setAttr(v, "placement", "top"), "");
  EXPECT_EQ(setAttr(v, "height", "30"), "");
  EXPECT_EQ(setAttr(v, "width", "full-simple"), "");
  ASSERT_EQ(test::takeAllLines(v->init()), "");
  ASSERT_EQ(test::takeAllLines(v->initAttributes()), "");
  ASSERT_EQ(tree.update(), "");
  auto* view = dynamic_cast<TestView*>(v);
  EXPECT_EQ(view->viewArea->placement, A::placeTop);
  EXPECT_EQ(test::rectString(view->viewArea->totalRect), "(0 0; 100 x 30)");
}

TEST(CViewBasePlacement, UnclipLevelsAndDynamicFlags) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true">
      <test:view name="u2" unclip-level="2"><test:view name="u3"><test:view name="u4"/></test:view></test:view>
      <test:view name="n" unclip-level="-1"><test:view name="n1"/></test:view>
      <test:view name="z"><test:view name="z1"/></test:view>
      <test:view name="dyn" is-dynamic="true">
        <test:view name="inherit" is-dynamic="false"/>
        <test:view name="forced" is-force-non-dynamic="true"/>
      </test:view></test:view>)"),
            "");
  const struct {
    const char* path;
    int32_t unclip;
    bool dynamic;
  } cases[] = {{"main.u2.u3", 3, false},  {"main.u2.u3.u4", 4, false},    {"main.n.n1", -1, false},
               {"main.z.z1", 0, false},    {"main.dyn", 0, true},       {"main.dyn.inherit", 0, true},
               {"main.dyn.forced", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TestView* v = tree.view(c.path);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->viewArea->unclipLevel, c.unclip);
    EXPECT_EQ(v->dynamic, c.dynamic);
  }
}

// Children of the root fall in bands of 100000 by creation order; below any
// other parent the static and dynamic bands start at the parent's z-order
// (or its "z-index-*-childs"); "topmost N" lies above all; sums saturate.
TEST(CViewBasePlacement, ZOrderTable) {
  ViewTree tree;
  test::ConsoleCapture console;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true">
      <test:view name="a"/>
      <test:view name="b" z-index="topmost 5"/>
      <test:view name="c" z-index="topmost"/>
      <test:view name="d" z-index="5 ui.main.a"/>
      <test:view name="e" z-index="3 ui.main.missing"/>
      <test:view name="f" z-index="-101002 ui.main.a"/>
      <test:view name="g" is-dynamic="true"/>
      <test:view name="h" z-index="7"/>
      <test:view name="p" z-index-static-childs="50" z-index-dynamic-childs="70">
        <test:view name="s"/><test:view name="dy" is-dynamic="true"/></test:view>
      <test:view name="q" z-index="topmost 0"><test:view name="s"/><test:view name="dy" is-dynamic="true"/></test:view>
      <test:view name="big" z-index-static-childs="2147483000">
        <test:view name="plus" z-index="2147483000"/><test:view name="minus" z-index="-2147483648"/></test:view>
      <test:view name="top" z-index="topmost 2147483647"/>
      <test:view name="sum" z-index="2147483000 ui.main.b"/>
      <test:view name="low" z-index="-2147483648 ui.main.neg"/>
      <test:view name="neg" z-index="topmost -30000"/>
      <test:view name="low2" z-index="-2147483648 ui.main.neg"/>
    </test:view>)"),
            "");
  const struct {
    const char* path;
    int64_t z;
  } cases[] = {
      {"main.a", 1 + 1000 + 100000},
      {"main.b", 5 * 100000 + 900000000},
      {"main.c", 3 + 1000 + 300000},  // no blank: no topmost rule, the text counts 0
      {"main.d", 5 + 101001},
      {"main.e", 5 + 1000 + 500000},  // missing target: the default rule, offset 0
      {"main.f", 6 + 1000 + 600000},  // a sum of exactly -1 is undecided
      {"main.g", 7 + 1500 + 700000},
      {"main.h", 8 + 1000 + 800000 + 7},
      {"main.p.s", 50 + 1 + 1000},
      {"main.p.dy", 70 + 2 + 1500},
      {"main.q.s", 900000000 + 1 + 1000},
      {"main.q.dy", 900000000 + 2 + 1500},
      {"main.big.plus", kMax},
      {"main.big.minus", int64_t(2147483000) + 2 + 1000 - 2147483648LL},
      {"main.top", kMax},
      {"main.sum", kMax},
      {"main.neg", -30000LL * 100000 + 900000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TestView* v = tree.view(c.path);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->zOrder, c.z);
  }
  // low names neg before neg exists (default rule); low2 after: clamped low.
  EXPECT_EQ(tree.view("main.low")->zOrder, 14 + 1000 + 1400000);
  EXPECT_EQ(tree.view("main.low2")->zOrder, std::numeric_limits<int32_t>::min());
  const std::vector<std::string> lines = console.lines();
  const std::vector<std::string> expected = {"Z-index target not found: ui.main.missing // ui.main.e",
                                             "Z-index target not found: ui.main.neg // ui.main.low"};
  std::vector<std::string> zLines;
  for (const std::string& l : lines)
    if (l.find("Z-index") != std::string::npos) zLines.push_back(l);
  EXPECT_EQ(zLines, expected);
}

TEST(CViewBasePlacement, BorderSyntax) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true"/>)"), "");
  TestView* v = tree.view("main");
  const struct {
    const char* text;
    double l, t, r, b;
    bool logged;
  } cases[] = {
      {"7", 7, 7, 7, 7, false},          {"LR4 T2", 4, 2, 4, 0, false},      {"4 *T2", 4, 6, 4, 4, false},
      {"T2 *T3 *T-1", 0, 4, 0, 0, false}, {"L+3", 3, 0, 0, 0, false},        {"L", 0, 0, 0, 0, false},
      {"l3", 3, 0, 0, 0, false},          {"L3px T2", 0, 0, 0, 0, true},      {"T2 L3px", 0, 2, 0, 0, true},
      {"  B1   r2 ", 0, 0, 2, 1, false},   {"T-", 0, 0, 0, 0, false},          {"L1e999", 0, 0, 0, 0, true},
      {"T99999999999999999999999", 0, 1e23, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::ConsoleCapture console;
    double l = -1, t = -1, r = -1, b = -1;
    v->parseBorders(CString(c.text), l, t, r, b, false, false);
    EXPECT_EQ(l, c.l);
    EXPECT_DOUBLE_EQ(t, c.t);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(b, c.b);
    const std::vector<std::string> lines = console.lines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "Invalid border syntax: '" + std::string(c.text) + "' (2) // ui.main");
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST(CViewBasePlacement, ScaledBordersRoundAndSpreadDoesNot) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" width="100" height="100">
      <test:view name="v" placement="inline" width="10" height="10"/></test:view>)"),
            "");
  TestView* main = tree.view("main");
  main->viewArea->scale->uiScale = 1.5;
  main->viewArea->setUIScale(1.5, 1);
  TestView* v = tree.view("main.v");
  double l, t, r, b;
  v->parseBorders(CString("3"), l, t, r, b, true, true);
  EXPECT_EQ(l, 5);
  v->parseBorders(CString("3"), l, t, r, b, false, true);
  EXPECT_EQ(l, 4.5);
  EXPECT_EQ(setAttr(v, "outer-border", "3"), "");
  EXPECT_EQ(setAttr(v, "spread", "3"), "");
  EXPECT_EQ(setAttr(v, "inner-border", "L2"), "");
  EXPECT_EQ(tree.update(), "");
  EXPECT_EQ(v->viewArea->getQuantity(A::qOuterBorderLeft), 5);
  EXPECT_EQ(v->viewArea->getQuantity(A::qOuterBorderBottom), 5);
  EXPECT_EQ(v->viewArea->getSpreadLeft(), 4.5);
  EXPECT_EQ(v->viewArea->getQuantity(A::qInnerBorderLeft), 3);  // scaled by the area
  EXPECT_EQ(setAttr(v, "opaque-border", ""), "");
  EXPECT_FALSE(v->viewArea->hasOpaqueBorder);
  EXPECT_EQ(setAttr(v, "opaque-border", "0"), "");
  EXPECT_TRUE(v->viewArea->hasOpaqueBorder);
  EXPECT_EQ(v->viewArea->opaqueBorder[1], 0);
}

TEST(CViewBasePlacement, SizeSyntax) {
  const struct {
    const char* attr;
    const char* text;
    int32_t form;     // the width or height form afterwards
    double quantity;  // of qWidth/qHeight or the min/max quantity, NaN: not checked
    const char* error;
  } cases[] = {
      {"width", "compact 50%", A::sfCompactPercent, NAN, ""},
      {"width", "compact  50%", A::sfNumber, NAN, "Invalid compact width syntax 'compact  50%'."},
      {"height", "compact  50%", A::sfNumber, NAN, "Invalid compact height syntax 'compact  50%'."},
      {"width", "compactX", A::sfNumber, NAN, "Invalid width syntax 'compactX'."},
      {"width", "full", A::sfNumber, NAN, "Invalid width syntax 'full'."},
      {"width", "fill", A::sfNumber, NAN, "Invalid width syntax 'fill'."},
      {"height", "fill", A::sfNumber, NAN, "Invalid height syntax 'fill'."},
      {"width", "", A::sfNumber, NAN, "Width cannot be empty."},
      {"height", "", A::sfNumber, NAN, "Height cannot be empty."},
      {"width", "abc", A::sfNumber, 0, ""},
      {"width", "1e999", A::sfNumber, 0, ""},
      {"width", "balanced", A::sfBalanced, NAN, ""},
      {"width", "compact", A::sfCompact, NAN, ""},
      {"height", "25%", A::sfPercent, NAN, ""},
      {"width", "33", A::sfNumber, 33, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attr) + "=" + c.text);
    ViewTree tree;
    ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" width="200" height="200">
        <test:view name="v" placement="top" width="10" height="10"/></test:view>)"),
              "");
    TestView* v = tree.view("main.v");
    EXPECT_EQ(setAttr(v, c.attr, c.text), c.error);
    const bool height = c.attr[0] == 'h';
    EXPECT_EQ(height ? v->viewArea->heightForm : v->viewArea->widthForm, c.form);
    if (c.quantity == c.quantity) {
      EXPECT_EQ(tree.update(), "");
      EXPECT_EQ(v->viewArea->getQuantity(height ? A::qHeight : A::qWidth), c.quantity);
    }
  }
}

TEST(CViewBasePlacement, MinMaxAndPlacementSwitch) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" width="200" height="200">
      <test:view name="w" placement="inline"/><test:view name="h" placement="inline"/>
      <test:view name="c" placement="inline"/>
      <test:view name="m" placement="match" placement-match="ui.main.w" width="10"/></test:view>)"),
            "");
  TestView* w = tree.view("main.w");
  EXPECT_EQ(setAttr(w, "width", "full-simple"), "");
  EXPECT_EQ(w->viewArea->placement, A::placeTop);
  EXPECT_EQ(w->viewArea->widthForm, A::sfFullSimple);
  TestView* h = tree.view("main.h");
  EXPECT_EQ(setAttr(h, "height", "full-simple"), "");
  EXPECT_EQ(h->viewArea->placement, A::placeLeft);
  TestView* c = tree.view("main.c");
  EXPECT_EQ(setAttr(c, "width", "compact  5%"), "Invalid compact width syntax 'compact  5%'.");
  EXPECT_EQ(c->viewArea->placement, A::placeTop);  // the switch that succeeded stays
  TestView* m = tree.view("main.m");
  EXPECT_EQ(m->viewArea->placement, A::placeMatch);
  EXPECT_EQ(m->viewArea->matchTarget, w->viewArea);
  EXPECT_EQ(setAttr(m, "width", "bogus"), "");  // ignored under "match"
  EXPECT_EQ(setAttr(w, "min-width", "50%"), "");
  EXPECT_EQ(w->viewArea->minWidthForm, A::sfPercent);
  EXPECT_EQ(setAttr(w, "max-width", "nope"), "");
  EXPECT_EQ(setAttr(w, "min-height", "compact"), "");
  EXPECT_EQ(w->viewArea->minHeightForm, A::sfCompact);
  EXPECT_EQ(tree.update(), "");
  EXPECT_EQ(w->viewArea->getQuantity(A::qMaxWidth), 0);
}

TEST(CViewBasePlacement, KeywordHandlersAndErrors) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" placement="bogus">
      <test:view name="v" placement="inline"/><test:view name="s" is-scrollable="true" placement="inline"/>
      </test:view>)"),
            "");
  TestView* main = tree.view("main");
  EXPECT_EQ(setAttr(main, "placement", "bogus"), "");  // ignored on a root
  TestView* v = tree.view("main.v");
  const struct {
    const char* attr;
    const char* text;
    const char* error;
  } errors[] = {
      {"alignment-h", "Left", "Invalid alignment-h 'Left'."},
      {"alignment-v", "middle", "Invalid alignment-v 'middle'."},
      {"inline-alignment-h", "top", "Invalid inline-alignment-h 'top'."},
      {"inline-alignment-v", "left", "Invalid inline-alignment-v 'left'."},
      {"placement", "Top", "Invalid placement 'Top'."},
  };
  for (const auto& e : errors) EXPECT_EQ(setAttr(v, e.attr, e.text), e.error) << e.attr;
  EXPECT_EQ(setAttr(v, "placement-match", "ui.main.nothing"), "");
  EXPECT_EQ(setAttr(v, "placement", "match"), "Invalid match 'ui.main.nothing'.");
  EXPECT_EQ(v->viewArea->placement, A::placeInline);
  EXPECT_EQ(setAttr(v, "alignment-h", "right"), "");
  EXPECT_EQ(v->viewArea->alignmentH, 1);
  EXPECT_EQ(setAttr(v, "inline-alignment-v", "bottom"), "");
  EXPECT_EQ(v->viewArea->inlineAlignmentV, 1);
  EXPECT_EQ(setAttr(v, "compact-width", "12"), "");
  EXPECT_EQ(setAttr(v, "compact-width", "auto"), "");
  EXPECT_FALSE(v->viewArea->autoCompactWidth);
  EXPECT_EQ(setAttr(v, "is-inline-vertical", "true"), "");
  EXPECT_TRUE(v->viewArea->inlineVertical);
  EXPECT_EQ(setAttr(v, "min-ratio-x", "x"), "");
  EXPECT_EQ(v->viewArea->minRatioX, 0.0001);
  // Opacities: a percentage only for "opacity"; no number and non-finite
  // numbers take the attribute's default.
  const struct {
    const char* attr;
    const char* text;
    double opacity, drawOpacity;
  } opacities[] = {{"opacity", "50%", 0.5, 1}, {"opacity", "abc", 0, 1},       {"opacity", "7", 1, 1},
                   {"opacity", "1e999", 0, 1}, {"draw-opacity", "50%", 0, 1}, {"draw-opacity", "0.25", 0, 0.25},
                   {"draw-opacity", "-3", 0, 0}, {"draw-opacity", "1e999", 0, 1}};
  for (const auto& o : opacities) {
    EXPECT_EQ(setAttr(v, o.attr, o.text), "");
    EXPECT_EQ(v->opacity, o.opacity) << o.attr << "=" << o.text;
    EXPECT_EQ(v->drawOpacity, o.drawOpacity) << o.attr << "=" << o.text;
  }
  // Scroll attributes change only a scrollable area.
  TestView* s = tree.view("main.s");
  EXPECT_EQ(setAttr(v, "ratio-x", "0.5"), "");
  EXPECT_EQ(setAttr(v, "scroller-width", "9"), "");
  EXPECT_EQ(setAttr(s, "scroller-width", "9"), "");
  EXPECT_EQ(setAttr(s, "offset-x", "1e999"), "");
  EXPECT_EQ(tree.update(), "");
  EXPECT_EQ(s->viewArea->getQuantity(A::qScrollerWidth), 9);
  EXPECT_EQ(s->viewArea->getQuantity(A::qOffsetX), 0);
}

// The layout fixture's window written as attributes gives its rectangles.
TEST(CViewBasePlacement, GoldenWindowFromAttributes) {
  ViewTree tree;
  ASSERT_EQ(tree.load(R"(<test:view name="main" is-root-view="true" width="400" height="300" inner-border="10">
      <test:view name="top" placement="top" width="full-simple" height="40"/>
      <test:view name="left" placement="left" width="100" height="full-simple">
        <test:view name="list" is-scrollable="true" placement="full" width="100" height="full-simple"
                   scroller-width="12" ratio-y="0.5" offset-y="0.25" inline-alignment-h="left" inline-alignment-v="top">
          <test:view name="bar" placement="scroller-v" width="12" height="full-simple"/>
          <test:view name="item" placement="inline" width="60" height="200"/>
        </test:view>
      </test:view>
      <test:view name="right" placement="right" width="80" height="full-simple"/>
      <test:view name="c1" placement="inline" width="50" height="20" outer-border="2"/>
      <test:view name="c2" placement="inline" width="50" height="20" outer-border="2"/>
      <test:view name="c3" placement="inline" width="50" height="20" outer-border="2" alignment-v="center"/>
      <test:view name="c4" placement="inline" width="50" height="20" outer-border="2" is-new-inline-row="true"/>
      <test:view name="c5" placement="inline" width="50" height="20" outer-border="2"/>
      <test:view name="c6" placement="inline" width="50" height="20" outer-border="2"/>
      <test:view name="overlay" placement="overlay" width="50%" height="50%"/>
      <test:view name="match" placement="match" placement-match="ui.main.c5"/>
    </test:view>)"),
            "");
  ASSERT_EQ(tree.update(), "");
  const char* const expected[][2] = {
      {"main", "root (0 0; 400 x 300) (0 0; 400 x 300)"},
      {"main.top", "top (10 10; 380 x 40) (10 10; 380 x 40)"},
      {"main.left", "left (10 50; 100 x 240) (10 50; 100 x 240)"},
      {"main.right", "right (310 50; 80 x 240) (310 50; 80 x 240)"},
      {"main.c1", "c1 (131 148; 50 x 20) (131 148; 50 x 20)"},
      {"main.c3", "c3 (239 148; 50 x 20) (239 148; 50 x 20)"},
      {"main.c4", "c4 (131 172; 50 x 20) (131 172; 50 x 20)"},
      {"main.c6", "c6 (239 172; 50 x 20) (239 172; 50 x 20)"},
      {"main.overlay", "overlay (0 0; 200 x 150) (0 0; 200 x 150)"},
      {"main.left.list", "list (10 -70; 88 x 480) (10 50; 88 x 240)"},
      {"main.left.list.bar", "bar (98 50; 12 x 240) (98 50; 12 x 240)"},
      {"main.left.list.item", "item (10 -70; 60 x 200) (10 50; 60 x 80)"},
      {"main.match", "match (185 172; 50 x 20) (185 172; 50 x 20)"},
  };
  for (const auto& e : expected) {
    TestView* v = tree.view(e[0]);
    ASSERT_NE(v, nullptr);
    std::string id = e[1];
    id = id.substr(0, id.find(' '));
    EXPECT_EQ(id + " " + test::rectString(v->viewArea->totalRect) + " " + test::rectString(v->viewArea->clipRect), e[1]);
  }
}

} // namespace
} // namespace zel

namespace zel {
namespace {

using test::setAttr;
using test::TestView;
using test::ViewTree;

bool queued(TestView* v) {
  auto* set = v->viewArea->graph->getRepaintSet();
  return set && set->contains(v->viewArea);
}

void drainRepaints(TestView* v) { delete v->viewArea->graph->takeRepaintSet(); }

const char* const kInvalidationTree = R"(<test:view name="main" is-root-view="true" width="200" height="100">
    <test:view name="p" placement="overlay" width="100" height="50">
      <test:view name="v" placement="overlay" width="50" height="20" outer-border="L10 T20">
        <test:view name="w" placement="overlay" opacity="0.5"/></test:view>
      <test:view name="dyn" placement="overlay" is-dynamic="true"/>
      <test:view name="weak" placement="overlay" is-weak-hide="true"/>
    </test:view></test:view>)";

TEST(CViewBasePlacement, InvalidateAndInvalidateRect) {
  ViewTree tree;
  ASSERT_EQ(tree.load(kInvalidationTree), "");
  ASSERT_EQ(tree.update(), "");
  TestView* v = tree.view("main.p.v");
  ASSERT_EQ(v->viewArea->totalRect.x, 10);
  ASSERT_EQ(v->viewArea->totalRect.y, 20);
  drainRepaints(v);
  v->paintStamp = 3;
  v->invalidateRect(CViewAreaRect{1, 2, 3, 4});
  v->invalidateRect(CViewAreaRect{1, 2, 3, 0.000001});
  ASSERT_EQ(v->dirtyRects.count, 1);
  EXPECT_EQ(test::rectString(v->dirtyRects[0]), "(11 22; 3 x 4)");
  EXPECT_EQ(v->paintStamp, 0);
  EXPECT_TRUE(queued(v));
  v->invalidate();
  EXPECT_TRUE(v->fullRepaint);
  v->invalidateRect(CViewAreaRect{5, 5, 5, 5});
  EXPECT_EQ(v->dirtyRects.count, 1);  // fully dirty collects nothing more

  // While the paint pass prepares the view nothing is queued.
  drainRepaints(v);
  v->fullRepaint = false;
  v->dirtyRects.count = 0;
  v->paintStamp = -1;
  v->invalidate();
  v->invalidateRect(CViewAreaRect{1, 1, 1, 1});
  EXPECT_FALSE(queued(v));
  EXPECT_EQ(v->dirtyRects.count, 0);
  EXPECT_FALSE(v->fullRepaint);

  // A hidden ancestor stops invalidate but not invalidateRect.
  v->paintStamp = 1;
  TestView* w = tree.view("main.p.v.w");
  EXPECT_EQ(setAttr(v, "is-hidden", "true"), "");
  drainRepaints(v);
  w->fullRepaint = false;
  w->invalidate();
  EXPECT_FALSE(queued(w));
  w->invalidateRect(CViewAreaRect{0, 0, 2, 2});
  EXPECT_TRUE(queued(w));
}

TEST(CViewBasePlacement, OpacityProductsQueueTheParentOnly) {
  ViewTree tree;
  ASSERT_EQ(tree.load(kInvalidationTree), "");
  ASSERT_EQ(tree.update(), "");
  TestView* p = tree.view("main.p");
  TestView* v = tree.view("main.p.v");
  TestView* w = tree.view("main.p.v.w");
  EXPECT_EQ(w->effectiveOpacity, 0.5);
  drainRepaints(p);
  EXPECT_EQ(setAttr(p, "opacity", "0.5"), "");
  EXPECT_EQ(v->effectiveOpacity, 0.5);
  EXPECT_EQ(w->effectiveOpacity, 0.25);
  EXPECT_TRUE(queued(p));
  EXPECT_FALSE(queued(v));
  EXPECT_FALSE(queued(w));
  drainRepaints(p);
  p->setOpacity(0.5 * (1 + 1e-17));
  EXPECT_FALSE(queued(p));
  EXPECT_EQ(setAttr(p, "draw-opacity", "0.5"), "");
  EXPECT_EQ(w->effectiveDrawOpacity, 0.5);
}

TEST(CViewBasePlacement, HidingShowingAndDisabling) {
  ViewTree tree;
  ASSERT_EQ(tree.load(kInvalidationTree + std::string()), "");
  ASSERT_EQ(tree.update(), "");
  TestView* main = tree.view("main");
  TestView* v = tree.view("main.p.v");
  EXPECT_EQ(setAttr(v, "is-hidden", "true"), "");
  EXPECT_FALSE(v->viewArea->shown);
  EXPECT_EQ(main->sectorCalls, std::vector<std::string>{"v 10.000000 20.000000 50.000000 20.000000"});
  EXPECT_EQ(v->hoverUpdates, 1);
  EXPECT_EQ(setAttr(v, "is-hidden", "true"), "");  // already hidden: nothing
  EXPECT_EQ(v->hoverUpdates, 1);
  EXPECT_EQ(setAttr(v, "is-visible", "true"), "");
  EXPECT_TRUE(v->viewArea->shown);
  EXPECT_EQ(setAttr(v, "is-visible", "maybe"), "");  // no bool: hides
  EXPECT_FALSE(v->viewArea->shown);
  EXPECT_EQ(main->sectorCalls.size(), 2u);

  TestView* dyn = tree.view("main.p.dyn");
  EXPECT_EQ(setAttr(dyn, "is-hidden", "1"), "");
  EXPECT_EQ(main->sectorCalls.size(), 2u);  // a dynamic view marks no sectors
  TestView* weak = tree.view("main.p.weak");
  EXPECT_EQ(setAttr(weak, "is-hidden", "true"), "");
  EXPECT_EQ(weak->hoverUpdates, 0);
  EXPECT_EQ(setAttr(main, "is-hidden", "true"), "");
  EXPECT_TRUE(main->viewArea->shown);

  // Disabling: "mouse-exit" first, the children keep their own flag but
  // refresh; the same value again does nothing.
  TestView* p = tree.view("main.p");
  CObject* command = nullptr;
  ASSERT_EQ(test::takeAllLines(p->addChild(&command, CString("ui:view-command"), CString("exit"), 0)), "");
  test::setText(command, "on-event", "mouse-exit");
  test::setText(command, "set-attr", "exited");
  test::setText(command, "set-attr-value", "yes");
  ASSERT_EQ(test::takeAllLines(command->init()), "");
  EXPECT_EQ(setAttr(p, "is-disabled", "true"), "");
  EXPECT_TRUE(p->disabled);
  EXPECT_EQ(test::text(p->getAttrString("exited")), "yes");
  EXPECT_FALSE(v->disabled);
  EXPECT_EQ(v->disabledUpdates, 1);
  EXPECT_EQ(setAttr(p, "exited", ""), "");
  EXPECT_EQ(setAttr(p, "is-disabled", "true"), "");
  EXPECT_EQ(test::text(p->getAttrString("exited")), "");
  EXPECT_EQ(v->disabledUpdates, 1);
  EXPECT_EQ(setAttr(p, "is-disabled", "false"), "");
  EXPECT_EQ(test::text(p->getAttrString("exited")), "yes");
}

} // namespace
} // namespace zel
