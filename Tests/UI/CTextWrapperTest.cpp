// The text model: paragraphs and their "[N/A]" mark, finding lines, positions
// and their normalisation, selection rectangles, select all, pointer input
// and the renumbering of lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/HeadlessEditor.h"
#include "Support/TextModel.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace zel {
namespace {

using test::TextModel;

// Paragraph and index of a position.
std::pair<int32_t, uint32_t> where(CTextWrapper& model, const CTextPosition& p) {
  CTextLine* line = model.getPositionLine(p, true);
  return {line ? int32_t(line->paragraph) : -1, p.index};
}

// The rectangle as {x, y, width, height}, within 1e-9.
void expectRect(const CViewAreaRect& r, std::vector<double> want) {
  const std::vector<double> got = {r.x, r.y, r.width, r.height};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

void placeCaret(CTextWrapper& model, int32_t paragraph, int32_t index) {
  model.setPositionFromIndex(paragraph, index, model.caret, false, true, false);
  model.collapseSelection(false);
}

TEST(CTextWrapper, UnavailableParagraphs) {
  TextModel t;
  t.model.hoverable = t.model.selectable = true;
  t.set({U"first", U"[N/A]Name", U"[N/A]", U"[N/A"});
  const CTextParagraph& p = t.model.getParagraph(1);
  EXPECT_TRUE(p.unavailable);
  EXPECT_EQ(TextModel::utf8(p.text), "Name");
  EXPECT_EQ(TextModel::utf8(p.givenText), "[N/A]Name");
  EXPECT_TRUE(t.model.getParagraph(2).unavailable);
  EXPECT_EQ(TextModel::utf8(t.model.getParagraph(2).text), "");
  EXPECT_FALSE(t.model.getParagraph(3).unavailable);
  t.model.updateLayout();
  const double y1 = t.model.getParagraph(1).lines[0]->y + 1.0;

  // Neither hovered, selected nor given the caret by the pointer.
  t.model.mouseMove(false, 5.0, y1);
  EXPECT_EQ(t.model.hoveredParagraph, -1);
  EXPECT_TRUE(t.model.isUnavailableAt(5.0, y1));
  t.model.mousePress(false, 5.0, y1);
  EXPECT_EQ(t.model.caret.lineY, CTextPosition::kNoCaret);
  t.model.mouseRelease(5.0, y1);
  EXPECT_EQ(t.model.selectedParagraph, -1);

  // Selecting it keeps an available selection, or gives none.
  EXPECT_TRUE(t.model.selectParagraph(0));
  EXPECT_FALSE(t.model.selectParagraph(1));
  EXPECT_EQ(t.model.selectedParagraph, 0);
  t.model.selectedParagraph = 2;
  EXPECT_TRUE(t.model.selectParagraph(1));
  EXPECT_EQ(t.model.selectedParagraph, -1);
  // Out of range is stored as it is.
  EXPECT_TRUE(t.model.selectParagraph(7));
  EXPECT_EQ(t.model.selectedParagraph, 7);
}

TEST(CTextWrapper, FindLineAtY) {
  TextModel one;
  one.set({U"a"});
  for (double y : {-50.0, -0.0, 0.0, 13.9}) EXPECT_NE(one.model.findLineAtY(y, false), nullptr) << y;
  EXPECT_EQ(one.model.findLineAtY(14.5, false), nullptr);

  TextModel several;
  several.set({U"a", U"b"});
  EXPECT_EQ(several.model.findLineAtY(-0.5, false), nullptr);
  // A line lies half its slot's rounding (0.001) below the slot's top.
  EXPECT_EQ(several.model.findLineAtY(-0.0, false), nullptr);
  EXPECT_EQ(several.model.findLineAtY(0.0005, false), nullptr);
  EXPECT_EQ(several.model.findLineAtY(0.5, false), several.model.getParagraph(0).lines[0]);
  EXPECT_EQ(several.model.findLineAtY(13.9, false), several.model.getParagraph(0).lines[0]);
  EXPECT_EQ(several.model.findLineAtY(20.0, false), several.model.getParagraph(1).lines[0]);
  EXPECT_EQ(several.model.findLineAtY(1000.0, false), nullptr);
}

TEST(CTextWrapper, NormalizeAndOrder) {
  TextModel t;
  t.set({U"abc", U"", U"de"});
  struct Case {
    int32_t p, i, wantP, wantI;
  } cases[] = {
      {0, 2, 0, 2},  {0, -1, 0, 0}, {0, 4, 1, 0}, {0, 5, 2, 0}, {0, 6, 2, 1}, {0, 99, 2, 2}, {2, -1, 1, 0},
      {2, -2, 0, 3}, {1, 1, 2, 0},  {5, 1, 2, 2}, {-1, 3, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t p = c.p, i = c.i;
    t.model.normalizePosition(p, i);
    EXPECT_EQ(std::make_pair(p, i), std::make_pair(c.wantP, c.wantI)) << c.p << "," << c.i;
  }
  struct Order {
    int32_t p1, i1, p2, i2, want[4];
  } orders[] = {
      {0, 1, 2, 1, {0, 1, 2, 1}},
      {2, 1, 0, 2, {0, 2, 2, 1}},
      {0, 3, 0, 1, {0, 1, 0, 3}},
      {0, 4, 1, 0, {1, 0, 1, 0}}, // one place, written two ways
  };
  for (const Order& o : orders) {
    int32_t p1 = o.p1, i1 = o.i1, p2 = o.p2, i2 = o.i2;
    t.model.orderPositions(p1, i1, p2, i2);
    EXPECT_EQ((std::vector<int32_t>{p1, i1, p2, i2}), (std::vector<int32_t>(o.want, o.want + 4)));
  }
}

// c and d are bold (7 pixels). An index inside mark-up snaps forward to the next glyph, or with after
// back to the glyph before it; the x walk lands between glyphs.
TEST(CTextWrapper, PositionsAroundTags) {
  TextModel t;
  t.set({U"ab[B]cd"});
  struct Case {
    int32_t index;
    bool after;
    uint32_t wantIndex;
    double wantX;
  } cases[] = {
      {0, false, 0, 0}, {1, false, 1, 6},  {3, false, 5, 12}, {5, false, 5, 12}, {7, false, 7, 26},
      {3, true, 1, 6},  {5, true, 5, 12},  {1, true, 1, 6},   {6, true, 6, 19},
  };
  for (const Case& c : cases) {
    CTextPosition p;
    t.model.setPositionFromIndex(0, c.index, p, false, true, c.after);
    EXPECT_EQ(p.index, c.wantIndex) << c.index << " " << c.after;
    EXPECT_EQ(p.x, c.wantX) << c.index << " " << c.after;
    EXPECT_EQ(p.rememberedX, c.wantX);
  }
  struct Hit {
    double x;
    uint32_t wantIndex;
    double wantX;
  } hits[] = {{-5, 0, 0}, {2.9, 0, 0}, {3.0, 1, 6}, {14, 5, 12}, {16, 6, 19}, {500, 7, 26}};
  CTextLine* line = t.model.findLineAtY(0, false);
  for (const Hit& h : hits) {
    CTextPosition p;
    t.model.setPositionFromLineX(line, p, false, false, h.x);
    EXPECT_EQ(p.index, h.wantIndex) << h.x;
    EXPECT_EQ(p.x, h.wantX) << h.x;
  }
  CTextPosition none;
  t.model.setPositionFromLineX(nullptr, none, false, false, 3.0);
  EXPECT_EQ(none.lineY, CTextPosition::kNoLine);
}

// After a wrap, a position at the end of a line's text moves back within
// that line, and one on the next line stays there.
TEST(CTextWrapper, PositionsOnWrappedLines) {
  TextModel t(40.0);
  t.set({U"aaaa bbbb"});
  t.model.updateLayout();
  const CTextParagraph& p = t.model.getParagraph(0);
  ASSERT_EQ(p.lines.count, 2);
  CTextPosition pos;
  t.model.setPositionFromIndex(0, 4, pos, false, false, false);
  EXPECT_EQ(pos.lineY, p.lines[0]->y);
  EXPECT_EQ(pos.x, 24.0);
  t.model.setPositionFromIndex(0, 6, pos, false, false, true);
  EXPECT_EQ(pos.lineY, p.lines[1]->y);
  EXPECT_EQ(pos.index, 6u);
  EXPECT_EQ(pos.x, 6.0);
  t.model.setPositionFromIndex(0, 4, pos, false, false, true);
  EXPECT_EQ(pos.lineY, p.lines[0]->y);
  EXPECT_EQ(pos.index, 3u);
}

TEST(CTextWrapper, SelectionRectangles) {
  TextModel t(40.0);
  t.set({U"aaaa bbbb", U"cc"});
  // One line.
  placeCaret(t.model, 0, 1);
  CTextPosition end;
  t.model.setPositionFromIndex(0, 3, end, false, false, false);
  t.model.setSelectionEnd(end);
  expectRect(t.model.selectionRects[0], {6, 0.001, 13, 14});
  EXPECT_TRUE(t.model.selectionRects[1].isEmpty());
  EXPECT_TRUE(t.model.selectionRects[2].isEmpty());
  // Across lines, the end before the anchor.
  placeCaret(t.model, 1, 1);
  t.model.setPositionFromIndex(0, 2, end, false, false, false);
  t.model.setSelectionEnd(end);
  expectRect(t.model.selectionRects[0], {12, 0.001, 28, 14});
  expectRect(t.model.selectionRects[1], {0, 14.001, 40, 14});
  expectRect(t.model.selectionRects[2], {0, 28.001, 7, 14});
  // Read-only text shows no selection.
  t.model.readOnly = true;
  t.model.updateSelectionRects();
  for (const CViewAreaRect& z : t.model.selectionRects) EXPECT_TRUE(z.isEmpty());
}

TEST(CTextWrapper, SelectAll) {
  for (bool moveCaret : {false, true}) {
    SCOPED_TRACE(moveCaret);
    TextModel t(40.0);
    t.set({U"aaaa bbbb", U"cc"});
    placeCaret(t.model, 1, 1);
    t.model.selectAll(moveCaret);
    EXPECT_EQ(where(t.model, t.model.selectionAnchor), std::make_pair(0, 0u));
    EXPECT_EQ(where(t.model, t.model.selectionEnd), std::make_pair(1, 2u));
    // With the move flag the caret goes to the end of the first line.
    EXPECT_EQ(where(t.model, t.model.caret), moveCaret ? std::make_pair(0, 4u) : std::make_pair(1, 1u));
    EXPECT_FALSE(t.model.selectionRects[0].isEmpty());
  }
}

TEST(CTextWrapper, PointerInput) {
  TextModel t(40.0);
  t.model.hoverable = t.model.selectable = true;
  t.set({U"aaaa bbbb", U"cc"});
  t.model.updateLayout();
  const double y0 = 5.0, y2 = 33.0;
  // Hover within the view's width only.
  struct Hover {
    double x, y;
    int32_t want;
  } hovers[] = {{10, y0, 0}, {-0.5, y0, -1}, {40.5, y0, -1}, {40, y2, 1}, {0, 500, -1}};
  for (const Hover& h : hovers) {
    t.model.mouseMove(false, h.x, h.y);
    EXPECT_EQ(t.model.hoveredParagraph, h.want) << h.x << "," << h.y;
  }
  // A click places the caret; a drag moves the selection end; a release
  // selects the paragraph.
  t.model.mousePress(false, 7.0, y0);
  EXPECT_EQ(where(t.model, t.model.caret), std::make_pair(0, 1u));
  t.model.mouseMove(true, 7.0, y2);
  EXPECT_EQ(where(t.model, t.model.selectionEnd), std::make_pair(1, 1u));
  t.model.mouseRelease(7.0, y2);
  EXPECT_EQ(t.model.selectedParagraph, 1);
  // A double click selects everything.
  t.model.mousePress(true, 7.0, y0);
  EXPECT_EQ(where(t.model, t.model.selectionAnchor), std::make_pair(0, 0u));
  EXPECT_EQ(where(t.model, t.model.selectionEnd), std::make_pair(1, 2u));
  // Focused with select-all pending: the first click keeps everything
  // selected, and its release ends the pending state.
  t.model.hideCaret();
  t.model.showCaret(true, true);
  EXPECT_TRUE(t.model.selectAllPending);
  t.model.mousePress(false, 7.0, y0);
  t.model.mouseMove(true, 7.0, y0);
  EXPECT_EQ(where(t.model, t.model.selectionAnchor), std::make_pair(0, 0u));
  EXPECT_EQ(where(t.model, t.model.selectionEnd), std::make_pair(1, 2u));
  t.model.mouseRelease(7.0, y0);
  EXPECT_FALSE(t.model.selectAllPending);
  EXPECT_EQ(where(t.model, t.model.selectionEnd), std::make_pair(1, 2u));
}

TEST(CTextWrapper, CaretBlinkAndHide) {
  TextModel t;
  t.set({U"ab"});
  placeCaret(t.model, 0, 1);
  t.model.showCaret(false, false);
  EXPECT_TRUE(t.model.caretVisible);
  t.model.blinkCaret(); // the hold passes
  EXPECT_TRUE(t.model.caretVisible);
  t.model.blinkCaret();
  EXPECT_FALSE(t.model.caretVisible);
  t.model.hideCaret();
  EXPECT_EQ(t.model.caret.lineY, CTextPosition::kNoCaret);
  EXPECT_EQ(t.model.selectionEnd.lineY, CTextPosition::kNoCaret);
}

// Inserting or removing a paragraph renumbers the lines after it; the
// selected, hovered and active indices stay. Indexes out of range change
// nothing.
TEST(CTextWrapper, InsertAndRemoveRenumberLines) {
  TextModel t;
  t.model.selectable = true;
  t.set({U"a", U"b", U"c"});
  t.model.updateLayout();
  t.model.selectParagraph(1);
  t.model.hoveredParagraph = 2;
  t.model.setActiveParagraph(0);
  t.model.insertParagraph(1, CString("z"));
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"a", "z", "b", "c"}));
  EXPECT_EQ(t.model.getParagraph(2).lines[0]->paragraph, 2u);
  EXPECT_EQ(t.model.getParagraph(3).lines[0]->paragraph, 3u);
  t.model.removeParagraph(0);
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"z", "b", "c"}));
  EXPECT_EQ(t.model.getParagraph(1).lines[0]->paragraph, 1u);
  EXPECT_EQ(t.model.selectedParagraph, 1);
  EXPECT_EQ(t.model.hoveredParagraph, 2);
  EXPECT_EQ(t.model.activeParagraph, 0);
  t.model.updateLayout();
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(t.model.getParagraph(p).lines[0]->paragraph, uint32_t(p));
  EXPECT_EQ(t.model.lineMap.count, 3u);

  t.model.setParagraphText(3, CString("x"));
  t.model.setParagraphText(-1, CString("x"));
  t.model.removeParagraph(3);
  t.model.removeParagraph(-1);
  EXPECT_FALSE(t.model.updateParagraphText(9, CString("x")));
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"z", "b", "c"}));
  EXPECT_EQ(TextModel::utf8(t.model.getParagraph(9).text), "");
  // The last paragraph removed: an empty one comes back for the layout.
  for (int32_t i = 0; i < 3; ++i) t.model.removeParagraph(0);
  EXPECT_NE(t.model.findLineAtY(0.0, false), nullptr);
  EXPECT_EQ(t.texts(), (std::vector<std::string>{""}));
}

// A paragraph changed before a removal or an insertion in front of it is
// still laid out where it moved to.
TEST(CTextWrapper, DirtyParagraphsFollowTheirPlace) {
  TextModel t;
  t.set({U"a", U"b", U"c"});
  t.model.updateLayout();
  t.model.updateParagraphText(2, CString("ccc"));
  t.model.removeParagraph(0);
  t.model.updateParagraphText(0, CString("bb"));
  t.model.insertParagraph(0, CString("z"));
  EXPECT_EQ(t.lines(1), (std::vector<std::string>{"0:12:0,1"}));
  EXPECT_EQ(t.lines(2), (std::vector<std::string>{"0:18:0,1,2"}));
}

// The active index stays where it is: the prefix goes with the index, not
// with the paragraph.
TEST(CTextWrapper, ActivePrefixStaysWithItsIndex) {
  TextModel t;
  t.model.activePrefix = CString("> ");
  t.set({U"a", U"b", U"c"});
  t.model.setActiveParagraph(1);
  t.model.updateLayout();
  t.model.insertParagraph(0, CString("z"));
  EXPECT_EQ(t.lines(1), (std::vector<std::string>{"0:16:0,1,2"}));
  EXPECT_EQ(t.lines(2), (std::vector<std::string>{"0:6:0"}));
  t.model.removeParagraph(0);
  EXPECT_EQ(t.lines(0), (std::vector<std::string>{"0:6:0"}));
  EXPECT_EQ(t.lines(1), (std::vector<std::string>{"0:16:0,1,2"}));
}

TEST(CTextWrapper, MaxParagraphLengthCutsStoredText) {
  TextModel t;
  t.model.maxParagraphLength = 3;
  t.set({U"[N/A]abcdef", U"ab"});
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"abc", "ab"}));
  EXPECT_EQ(TextModel::utf8(t.model.getParagraph(0).givenText), "[N/A]abcdef");
}

// A text view of its own, for a model that lives in a view tree.
class ProbeTextView : public CTextView {
public:
  static CObject* create() { return createObject<ProbeTextView>(); }

protected:
  ~ProbeTextView() override = default;
};

const CCreatorRecord kProbeCreators[] = {
    {"test:text-view", &ProbeTextView::create, &CView::registerHandlers},
    {"", nullptr, nullptr},
};

// With a view, the layout works at the user-interface scale of the view's
// root, and a new active paragraph queues the view's area.
TEST(CTextWrapper, ViewScaleAndArea) {
  test::HeadlessEditor editor;
  test::registerOnce(kProbeCreators);
  CAttrMap pending;
  pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
  ProbeTextView* view = nullptr;
  ASSERT_EQ(test::takeAllLines(editor.root()->findObject(CString("ui"))->createChild(
                &view, CString("test:text-view"), CString("text"), false, &pending)),
            "");
  test::SyntheticFonts fonts;
  CTextWrapper model(view);
  fonts.applyTo(model);
  model.addParagraph(CString("ab"));
  view->viewArea->scale->uiScale = 2.0;
  EXPECT_EQ(model.getScale(), 2.0);
  model.updateLayout();
  EXPECT_EQ(model.getParagraph(0).lines[0]->height, 28.0);
  EXPECT_EQ(model.getParagraph(0).lines[0]->width, 24.0);
  // Invalidation reaches the view without harm while it is not drawn.
  model.setPositionFromIndex(0, 1, model.caret, true, true, false);
  model.showCaret(true, false);
  delete view->viewArea->graph->takeChangedSet();
  model.setActiveParagraph(0);
  ASSERT_NE(view->viewArea->graph->getChangedSet(), nullptr);
  EXPECT_TRUE(view->viewArea->graph->getChangedSet()->contains(view->viewArea));
  EXPECT_TRUE(view->viewArea->forceUpdate);
}

TEST(CTextWrapper, SamePosition) {
  CTextPosition a{10.0, 3, 5.0, 0.0}, b{10.0, 3, 5.0, 7.0};
  EXPECT_TRUE(CTextWrapper::isSamePosition(a, b));
  b.x = 5.0000001;
  EXPECT_FALSE(CTextWrapper::isSamePosition(a, b));
  b = a;
  b.index = 4;
  EXPECT_FALSE(CTextWrapper::isSamePosition(a, b));
  CTextPosition zero{0.0, 0, 0.0, 0.0};
  EXPECT_TRUE(CTextWrapper::isSamePosition(zero, zero));
}

} // namespace
} // namespace zel
