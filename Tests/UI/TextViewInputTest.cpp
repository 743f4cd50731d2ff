// The text view's input, as scripted events: double clicks the view does
// not honour, releases over unavailable rows, the results of a click, the
// remove glyph, the Tab walk, Return and the wheel.

#include <gtest/gtest.h>

#include "Support/ObjectTree.h"
#include "Support/TextViewBed.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

namespace zel {
namespace {

using test::TextViewBed;
using test::takeAllLines;

// Rows are 14 pixels (ascent 10, descent 4) at scale 1, no spacing.
std::string rowYText(int32_t row) { return std::to_string(row * 14 + 5); }

// The view writes its verdict back into the event's arguments, so the press keeps its own map and
// reads "is-double-click" after the event. Any error text comes before "dbl=", so comparing with
// "dbl=0" or "dbl=1" also checks that the event ran without errors.
std::string press(CTextView* v, int32_t row, bool doubleClick, double x = 3) {
  CAttrMap args;
  TextViewBed::fillArgs(args, {{"x", std::to_string(x)}, {"y", rowYText(row)}, {"is-double-click", doubleClick ? "1" : "0"}});
  std::string e = takeAllLines(v->runEvent(CString("mouse-press"), args));
  // The node is used without a null check because fillArgs has just put that argument in, as 0 or
  // 1.
  auto* node = args.find(CString("is-double-click"));
  return e + "dbl=" + std::to_string(node->value.getInt());
}

std::string release(CTextView* v, int32_t row, double x = 3) {
  return TextViewBed::run(v, "mouse-release", {{"x", std::to_string(x)}, {"y", rowYText(row)}});
}

std::string move(CTextView* v, int32_t row, double x = 3) {
  return TextViewBed::run(v, "mouse-move", {{"x", std::to_string(x)}, {"y", rowYText(row)}});
}

struct InputListBed : TextViewBed {
  // A selectable, hoverable list of value list items.
  CTextView* list(const std::vector<std::string>& items, test::Attributes more = {}) {
    valueList("items", items);
    test::Attributes attributes = {{"text-source", "ui.items"}, {"is-paragraph-selectable", "1"},
                                   {"is-paragraph-hoverable", "1"}, {"paragraph-spacing", "0"}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    CTextView* v = view("list", attributes, {0, 0, 100, 90});
    // Rows get their positions in the layout; without it the y values of press, release and move
    // would not meet the rows meant.
    relayout(v);
    return v;
  }
};

TEST(CTextViewInput, DoubleClicksThatAreNotHonoured) {
  InputListBed bed;
  CTextView* v = bed.list({"a", "b", "[N/A]c"});
  test::TextViewProbe* probe = bed.probe("p");
  probe->listenObject(v->getFullName(), CString("paragraph-dbl-clicked"), CString("close-window"));
  // Below the last line and over an unavailable row: a single click.
  EXPECT_EQ(press(v, 5, true), "dbl=0");
  // The "[N/A]" prefix marks an item as unavailable.
  EXPECT_EQ(press(v, 2, true), "dbl=0");
  EXPECT_TRUE(probe->lines.empty());
  // Nothing selected: no event, but the next release starts no edit.
  EXPECT_EQ(press(v, 0, true), "dbl=1");
  EXPECT_TRUE(probe->lines.empty());
  EXPECT_TRUE(v->skipNextClickEdit);
  // With a selection the list reports the double click.
  v->textModel->selectParagraph(0);
  EXPECT_EQ(press(v, 0, true), "dbl=1");
  EXPECT_EQ(probe->lines, std::vector<std::string>({"close-window"}));
}

TEST(CTextViewInput, ReleaseOverAnUnavailableRowDoesNothing) {
  InputListBed bed;
  CTextView* v = bed.list({"a", "[N/A]b"});
  test::TextViewProbe* probe = bed.probe("p");
  probe->listenObject(v->getFullName(), CString("selected-paragraph-changed"), CString("close-window"));
  // The release is sent without a press before it, as selecting a row needs only the release.
  ASSERT_EQ(release(v, 1), "");
  EXPECT_EQ(v->textModel->selectedParagraph, -1);
  EXPECT_TRUE(probe->lines.empty());
  // The available row shows that the listener works, so the empty list above means that no event
  // was sent, not that nobody heard it.
  ASSERT_EQ(release(v, 0), "");
  EXPECT_EQ(v->textModel->selectedParagraph, 0);
  EXPECT_EQ(probe->lines.size(), 1u);
}

TEST(CTextViewInput, SameClickRules) {
  for (const char* same : {"0", "1"}) {
    SCOPED_TRACE(same);
    InputListBed bed;
    // is-selected-paragraph-click-cancels stays on in both runs, so only do-send-same-result makes
    // the difference.
    CTextView* v = bed.list({"a", "b"}, {{"do-send-same-result", same}, {"is-selected-paragraph-click-cancels", "1"}});
    test::TextViewProbe* probe = bed.probe("p");
    probe->listenObject(v->getFullName(), CString("selected-paragraph-changed"), CString("rename-check"));
    ASSERT_EQ(release(v, 1), "");
    ASSERT_EQ(release(v, 1), "");
    // The first release selects row 1 and reports it. The second finds it selected already and
    // reports again only with do-send-same-result at 1.
    EXPECT_EQ(probe->lines.size(), same[0] == '1' ? 2u : 1u);
  }
}

TEST(CTextViewInput, ResultByIndexAttributeAndByRedirect) {
  InputListBed bed;
  test::TextViewProbe* target = bed.probe("target");
  test::TextViewProbe* redirect = bed.probe("redirect");
  // The attribute starts at -1, so that the index 1 written by the click can be seen as a change.
  test::setText(target, "chosen", "-1");
  test::setText(target, "opener", "ui.redirect");
  bed.valueList("full", {"one;1", "two;2"}, ";");
  CTextView* v = bed.view("list", {{"text-source", "ui.full"}, {"separator-char", ";"},
                                  {"is-paragraph-selectable", "1"}, {"result-target", "ui.target"},
                                  {"result-target-index-attr", "chosen"}});
  TextViewBed::relayout(v);
  ASSERT_EQ(release(v, 1), "");
  // The value is the row's index, counted from 0, and not the item's part after the separator,
  // which is 2 for "two;2". It is written straight into the attribute, and neither probe gets an
  // event.
  EXPECT_EQ(target->getAttrInt("chosen"), 1);
  EXPECT_TRUE(redirect->lines.empty());
  EXPECT_TRUE(target->lines.empty());

  // The attribute names another attribute, to be read on the result target: the target's "opener"
  // holds "ui.redirect", so the result goes there as an event.
  test::setText(v, "result-target-redirect-attr", "opener");
  ASSERT_EQ(release(v, 0), "");
  ASSERT_EQ(redirect->lines.size(), 1u);
  // The text is the whole item with its separator and second part. A plain value list has no list
  // id, so -1 is sent; the dynamic list in the next test sends 0.
  EXPECT_EQ(redirect->lines[0], "popup-result index=0 list-id=-1 source-popup=" + test::text(bed.root->getFullName()) +
                                    " text=one;1");
}

TEST(CTextViewInput, RedirectedResultOfADynamicListCarriesItsParameters) {
  InputListBed bed;
  test::TextViewProbe* target = bed.probe("target");
  test::TextViewProbe* redirect = bed.probe("redirect");
  test::setText(target, "opener", "ui.redirect");
  test::TextViewDynList* list = bed.dynList("dyn");
  list->items = {"a", "b"};
  CTextView* v = bed.view("list", {{"text-source", "ui.dyn"}, {"is-paragraph-selectable", "1"},
                                  {"result-target", "ui.target"}, {"result-target-redirect-attr", "opener"}});
  TextViewBed::relayout(v);
  ASSERT_EQ(release(v, 1), "");
  ASSERT_EQ(redirect->lines.size(), 1u);
  // Compared with a value list's result, a dynamic list adds item-param and its own list id. Both
  // rows' parameters come from the list object, so the receiver can tell which list the pick came
  // from.
  EXPECT_EQ(redirect->lines[0], "popup-result index=1 item-param=1 list-id=0 source-popup=" +
                                    test::text(bed.root->getFullName()) + " text=b");
}

struct RemovableBed : InputListBed {
  CTextView* removable(const std::vector<std::string>& items) { return list(items, removableWithMarks()); }
};

// The remove glyph of a 100-pixel row sits at x 88 to 96.
constexpr double kGlyphX = 90;

TEST(CTextViewInput, RemovingRowsFixesTheSelection) {
  // Removing row 0 moves the selected "c" from index 2 to 1, so the selection follows its item.
  // Removing the selected row itself leaves no selection, -1, instead of passing it on to a
  // neighbour.
  const struct {
    int32_t removed;
    std::vector<std::string> left;
    int32_t selected;
  } cases[] = {{0, {"b", "c"}, 1}, {2, {"a", "b"}, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    RemovableBed bed;
    CTextView* v = bed.removable({"a", "b", "c"});
    v->textModel->selectParagraph(2);
    // The move comes first because it is what sets overRemoveGlyph, as the check before the press
    // shows.
    ASSERT_EQ(move(v, c.removed, kGlyphX), "");
    EXPECT_TRUE(v->overRemoveGlyph);
    ASSERT_EQ(press(v, c.removed, false, kGlyphX), "dbl=0");
    // The rows are compared only after the release, which ends the gesture and must also clear
    // removeGlyphPressed.
    ASSERT_EQ(release(v, c.removed, kGlyphX), "");
    EXPECT_EQ(TextViewBed::texts(v), c.left);
    EXPECT_EQ(v->textModel->selectedParagraph, c.selected);
    EXPECT_FALSE(v->removeGlyphPressed);
  }
}

// The scroll position in pixels stays, limited so that the last line does
// not leave the bottom.
TEST(CTextViewInput, RemovalKeepsTheScrollPosition) {
  TextViewBed bed;
  bed.valueList("items", {"a", "b", "c", "d", "e"});
  test::Attributes attributes = {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "1"}, {"paragraph-spacing", "0"},
                                 {"is-scrollable", "1"}};
  for (const auto& a : bed.removableWithMarks()) attributes.push_back(a);
  CTextView* v = bed.view("list", attributes, {0, 0, 100, 30});
  TextViewBed::relayout(v);
  // Brings the scroll ratio and offset up to date with the five rows before the first offset is
  // set.
  ASSERT_EQ(takeAllLines(v->updateCompactSize()), "");
  // Both cases use the same view, so their order matters. The first starts with 5 rows, 70 pixels
  // high, at 10; 4 rows leave 56, where the limit is 56 - 30 = 26, so 10 stays. The second starts
  // from those 56 at 28; 3 rows leave 42 and a limit of 42 - 30 = 12, so the position is pulled
  // back to 12.
  const struct {
    double offset;
    double pixelsAfter;
  } cases[] = {{10.0 / 70.0, 10.0}, {28.0 / 56.0, 12.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // offset-y is a fraction of the text's height, not a pixel count. The same pixel position
    // therefore needs a new fraction once a row is gone.
    test::setText(v, "offset-y", std::to_string(c.offset).c_str());
    ASSERT_EQ(move(v, 0, kGlyphX), "");
    ASSERT_EQ(press(v, 0, false, kGlyphX), "dbl=0");
    ASSERT_EQ(release(v, 0, kGlyphX), "");
    double widest = 0.0, h = 0.0;
    // The height is read after the removal, to turn the new fraction back into pixels. Rounding to
    // six decimals shifts the position by at most 0.0000005 * 70, well within the 1e-4 allowed.
    v->textModel->getTextSize(widest, h);
    // The offset went in as text of six decimals.
    EXPECT_NEAR(v->getAttrDouble("offset-y") * h, c.pixelsAfter, 1e-4);
  }
}

// A press on a glyph, dragged off and released elsewhere, removes nothing,
// and the next ordinary click removes nothing either.
TEST(CTextViewInput, AbandonedRemoveGlyphPressRemovesNothing) {
  RemovableBed bed;
  CTextView* v = bed.removable({"a", "b", "c"});
  ASSERT_EQ(move(v, 0, kGlyphX), "");
  ASSERT_EQ(press(v, 0, false, kGlyphX), "dbl=0");
  // Released over empty space: the release ends early.
  ASSERT_EQ(release(v, 6, kGlyphX), "");
  EXPECT_FALSE(v->removeGlyphPressed);
  ASSERT_EQ(move(v, 1, 3), "");
  ASSERT_EQ(release(v, 1, 3), "");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"a", "b", "c"}));
  // Pressed on row 0's glyph, released on row 1's: nothing goes either.
  ASSERT_EQ(move(v, 0, kGlyphX), "");
  ASSERT_EQ(press(v, 0, false, kGlyphX), "dbl=0");
  ASSERT_EQ(move(v, 1, kGlyphX), "");
  // Both ends of the gesture are on a remove glyph, but on different rows. Checking only that the
  // release is over some glyph would wrongly remove a row here.
  ASSERT_EQ(release(v, 1, kGlyphX), "");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"a", "b", "c"}));
}

TEST(CTextViewInput, TabWalksTheGroupSkippingHiddenAndDisabledFields) {
  TextViewBed bed;
  test::TextViewProbe* window = bed.probe("win");
  // The root view's "window" attribute leads the fields to the probe, which records the focus
  // requests but moves no focus. Each key press below is therefore sent directly to the field it
  // is meant for.
  test::setText(bed.root, "window", "ui.win");
  CTextView* a = bed.view("a", {{"tab-group", "g"}, {"is-read-only", "0"}});
  CTextView* b = bed.view("b", {{"tab-group", "g"}, {"is-read-only", "0"}});
  CTextView* c = bed.view("c", {{"tab-group", "g"}, {"is-read-only", "0"}});
  CTextView* d = bed.view("d", {{"tab-group", "g"}, {"is-read-only", "0"}});
  // The last two fields of the group drop out for different reasons: c is disabled, d is not
  // shown. Only a and b can take the focus.
  test::setText(c, "is-disabled", "1");
  d->viewArea->shown = false;
  const std::string tab = std::to_string(CTextWrapper::kKeyTab);
  auto focusOf = [&](CTextView* to) {
    return "change-key-focus is-tab=1 key-focus-view=" + test::text(to->getFullName());
  };
  ASSERT_EQ(TextViewBed::run(a, "key-press", {{"keycode", tab}}), "");
  // From b the walk passes c and d and wraps round to a.
  ASSERT_EQ(TextViewBed::run(b, "key-press", {{"keycode", tab}}), "");
  // With Shift the walk goes backwards: from a it wraps to the end, passes d and c and stops at b.
  ASSERT_EQ(TextViewBed::run(a, "key-press", {{"keycode", tab}, {"is-shift", "1"}}), "");
  EXPECT_EQ(window->lines, std::vector<std::string>({focusOf(b), focusOf(a), focusOf(b)}));
  // The Tab never reaches the text.
  EXPECT_EQ(TextViewBed::texts(a), std::vector<std::string>({""}));
}

TEST(CTextViewInput, ReturnWithAndWithoutAcceptEnter) {
  TextViewBed bed;
  test::TextViewProbe* window = bed.probe("win");
  test::setText(bed.root, "window", "ui.win");
  CTextView* accepting = bed.view("a", {{"is-read-only", "0"}, {"is-accept-enter", "1"}, {"title", "x"}});
  CTextView* plain = bed.view("b", {{"is-read-only", "0"}, {"title", "x"}});
  const std::string enter = std::to_string(CTextWrapper::kKeyEnter);
  ASSERT_EQ(TextViewBed::run(plain, "focus", {{"is-tab", "1"}}), "");
  ASSERT_EQ(TextViewBed::run(plain, "key-press", {{"keycode", enter}}), "");
  // The Tab focus selected "x", so Return replaces it with a line break, which leaves two
  // paragraphs.
  EXPECT_EQ(plain->textModel->getParagraphCount(), 2);
  EXPECT_TRUE(window->lines.empty());
  ASSERT_EQ(TextViewBed::run(accepting, "key-press", {{"keycode", enter}}), "");
  // An empty key-focus-view gives the focus to no view, which ends the edit. The text keeps its
  // single paragraph, so the key is not typed as well.
  EXPECT_EQ(window->lines, std::vector<std::string>({"change-key-focus is-tab=0 key-focus-view="}));
  EXPECT_EQ(accepting->textModel->getParagraphCount(), 1);
}

TEST(CTextViewInput, WheelEndsKeyFocus) {
  TextViewBed bed;
  test::TextViewProbe* window = bed.probe("win");
  test::setText(bed.root, "window", "ui.win");
  CTextView* v = bed.view("v", {{"is-read-only", "0"}});
  ASSERT_EQ(TextViewBed::run(v, "mouse-wheel", {{"delta", "-1"}}), "");
  // The wheel sends "focus-lost" to the window, not the "change-key-focus" that Return uses. The
  // field was never given the focus here, so the event does not depend on that.
  EXPECT_EQ(window->lines, std::vector<std::string>({"focus-lost"}));
}

} // namespace
} // namespace zel
