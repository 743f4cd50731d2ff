// The text view after the layout: growing up to a maximum height, scroll
// ratios and offsets, keeping a paragraph in view, the edit box and the
// virtual keyboard.

#include <gtest/gtest.h>

#include <cmath>

#include "Support/ObjectTree.h"
#include "Support/TextViewBed.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

namespace zel {
namespace {

using test::TextViewBed;
using test::takeAllLines;

// Two 14-pixel paragraphs whose spacing makes the text h pixels high.
void twoParagraphs(CTextView* v, double h) {
  // Two paragraphs have one gap between them, so the spacing supplies what their 28 pixels lack: h
  // = 50 needs 22, h = 400 needs 372.
  v->textModel->setParagraphSpacing(h - 28.0);
  v->textModel->clearParagraphs();
  v->textModel->addParagraph(CString("a"));
  v->textModel->addParagraph(CString("b"));
  double widest = 0.0, height = 0.0;
  v->textModel->getTextSize(widest, height);
  // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
  ASSERT_EQ(height, h);
}

TEST(CTextViewLayout, GrowsWithItsTextUpToTheMaximum) {
  // A text that fits gets its height plus 0.3. The maximum is not a hard edge: 107 is over 100 and
  // still gets its full 107.3, while 120 is cut to 100.
  const struct {
    double text;
    double height;
  } cases[] = {{50, 50.3}, {107, 107.3}, {120, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextViewBed bed;
    CTextView* v = bed.view("v", {{"max-text-height", "100"}});
    twoParagraphs(v, c.text);
    TextViewBed::relayout(v);
    EXPECT_DOUBLE_EQ(v->getAttrDouble("height"), c.height);
  }
}

TEST(CTextViewLayout, ScrollRatiosSnapAndPullTheOffsetBack) {
  // The ratio is the view's height over the text's. For 101 it would be about 0.99 and snaps to 1,
  // so one pixel too many does not scroll. For 400 it is 0.25, which limits the offset to 1 - 0.25
  // = 0.75: 0.9 is pulled back to that, 0.5 stays.
  const struct {
    double text;
    const char* offset;
    double ratio;
    double offsetAfter;
  } cases[] = {{101, "0", 1.0, 0.0}, {400, "0.9", 0.25, 0.75}, {400, "0.5", 0.25, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextViewBed bed;
    CTextView* v = bed.view("v", {{"is-scrollable", "1"}}, {0, 0, 100, 100});
    twoParagraphs(v, c.text);
    test::setText(v, "offset-y", c.offset);
    // The offset is set before this call because this is the step that computes the ratio and
    // corrects the offset.
    ASSERT_EQ(takeAllLines(v->updateCompactSize()), "");
    EXPECT_DOUBLE_EQ(v->getAttrDouble("ratio-y"), c.ratio);
    EXPECT_DOUBLE_EQ(v->getAttrDouble("offset-y"), c.offsetAfter);
  }
}

TEST(CTextViewLayout, NoFontNoScrolling) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-scrollable", "1"}}, {0, 0, 100, 30}, nullptr, "ui:textview");
  v->textModel->addParagraph(CString("a"));
  v->textModel->addParagraph(CString("b"));
  // Set by hand, as no row has been clicked in this test.
  v->lastSelectedParagraph = 1;
  ASSERT_EQ(takeAllLines(v->scrollToParagraph(0.0)), "");
  // The offset is a fraction of the text's height, so a height of zero would make it NaN. The
  // check of its own names that cause, where the comparison with 0 would only show a mismatch.
  EXPECT_FALSE(std::isnan(v->getAttrDouble("offset-y")));
  EXPECT_EQ(v->getAttrDouble("offset-y"), 0.0);
}

struct EditBed : TextViewBed {
  EditBed() {
    // The probe stands in as the window of the root view, so focus and keyboard requests from the
    // views end up in its lines.
    window = probe("win");
    test::setText(root, "window", "ui.win");
  }
  // Five paragraphs in a scrollable view 30 pixels high.
  CTextView* list(test::Attributes more = {}) {
    test::Attributes attributes = {{"is-scrollable", "1"}, {"is-paragraph-selectable", "1"}, {"paragraph-spacing", "0"}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    CTextView* v = view("v", attributes, {0, 0, 100, 30});
    v->textModel->clearParagraphs();
    for (const char* t : {"p0", "p1", "p2", "p3", "p4"}) v->textModel->addParagraph(CString(t));
    // EXPECT, because the function returns a value and a gtest ASSERT can only be used where the
    // function returns void.
    EXPECT_EQ(takeAllLines(v->updateCompactSize()), "");
    return v;
  }
  test::TextViewProbe* window;
};

// The strip kept for the scroller bar is the rows' while the text fits: a
// row's highlight then reaches the list's right edge. Wrapped text keeps
// its strip, since its width decides the wrapping and so whether it fits.
TEST(CTextViewLayout, AFittingListGivesItsScrollerStripToTheRows) {
  for (const bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "wrapped" : "one line each");
    EditBed bed;
    CTextView* v = bed.list({{"scroller-width", "10"}, {"is-text-wrapped", wrapped ? "1" : "0"}});
    // Reads the strip anew at each call, since each updateCompactSize below may change it.
    const auto strip = [&] { return v->viewArea->getQuantity(CViewArea::qScrollerWidth); };
    EXPECT_EQ(strip(), 10.0) << "five rows of 14 in 30: the bar's strip";
    v->textModel->clearParagraphs();
    v->textModel->addParagraph(CString("p0"));
    // The strip follows the text only through this call; changing the paragraphs alone is not
    // enough for the checks.
    ASSERT_EQ(takeAllLines(v->updateCompactSize()), "");
    // One row of 14 fits into 30, so the unwrapped list gives up its 10 pixels and the wrapped one
    // keeps them.
    EXPECT_EQ(strip(), wrapped ? 10.0 : 0.0) << "one row";
    for (const char* t : {"p1", "p2", "p3"}) v->textModel->addParagraph(CString(t));
    ASSERT_EQ(takeAllLines(v->updateCompactSize()), "");
    // Four rows take 56 of the 30 available, so giving the strip away is not final: it returns
    // with the need for a scroller.
    EXPECT_EQ(strip(), 10.0) << "four rows: the strip is back";
  }
}

TEST(CTextViewLayout, EditBoxOverAParagraph) {
  EditBed bed;
  CTextView* v = bed.list();
  test::TextViewProbe* probe = bed.probe("p");
  probe->listenObject(v->getFullName(), CString("editbox-shown"), CString("close-window"));
  probe->listenObject(v->getFullName(), CString("paragraph-text-changed"), CString("popup-result"));
  // This only notes the wish to edit. The box itself is made during the next layout, when the
  // row's place is known, and that clears editBoxPending.
  ASSERT_EQ(takeAllLines(v->editParagraph(3, false)), "");
  EXPECT_TRUE(v->editBoxPending);
  TextViewBed::relayout(v);
  EXPECT_FALSE(v->editBoxPending);
  EXPECT_EQ(v->paragraphBeingEdited, 3);
  // Paragraph 3 (42 to 56 of 70) centred: (49 - 15) / 70.
  EXPECT_NEAR(v->getAttrDouble("offset-y"), 34.0 / 70.0, 1e-12);
  CObject* box = v->findObject(CString(".temp-editbox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(test::text(v->editBoxName), test::text(box->getFullName()));
  // The top is 3 * 14 = 42, the paragraph's place in the whole text. The scroll offset of 34
  // pixels is not taken off.
  EXPECT_EQ(test::text(box->getAttrString("outer-border")), "L0.0000 T42.0000");
  EXPECT_EQ(test::text(box->getAttrString("width")), "compact");
  EXPECT_EQ(test::text(box->getAttrString("title")), "p3");
  EXPECT_EQ(box->getAttrInt("paragraph-index"), 3);
  // The box carries its owner's full name, the link from the readout's result back to the list.
  EXPECT_EQ(test::text(box->getAttrString("temp-editbox-owner")), test::text(v->getFullName()));
  EXPECT_EQ(test::text(box->getAttrString("virtual-keyboard-tag")), "ui:virtual-keyboard");
  auto* readout = dynamic_cast<CTextView*>(box->findObject(CString(".readout")));
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(TextViewBed::texts(readout), std::vector<std::string>({"p3"}));
  // The focus is requested with is-tab=1, the form that selects the whole text, so typing replaces
  // the old name.
  EXPECT_EQ(bed.window->lines,
            std::vector<std::string>({"change-key-focus is-tab=1 key-focus-view=" + test::text(readout->getFullName())}));
  EXPECT_EQ(probe->lines, std::vector<std::string>({"close-window"}));

  // The readout ends the edit: the owner takes the text and closes the box.
  test::setText(readout, "title", "new");
  // The blur goes to the readout and not to the list; the list changes only through the result it
  // receives from there.
  ASSERT_EQ(TextViewBed::run(readout, "blur"), "");
  EXPECT_EQ(TextViewBed::texts(v)[3], "new");
  EXPECT_TRUE(v->editBoxName.isEmpty());
  EXPECT_EQ(v->paragraphBeingEdited, -1);
  // Only the last line is checked, because "close-window" from the shown edit box is still in
  // front of it.
  EXPECT_EQ(probe->lines.back(), "popup-result paragraph-index=3");
  // The owner forgets the box at once, but the object goes away only when the loop's pending work
  // runs, so it is looked up after that.
  bed.editor.loop().runPending();
  EXPECT_EQ(v->findObject(CString(".temp-editbox")), nullptr);
}

TEST(CTextViewLayout, FullEditBox) {
  EditBed bed;
  CTextView* v = bed.list({{"is-editbox-full", "1"}});
  ASSERT_EQ(takeAllLines(v->editParagraph(1, false)), "");
  TextViewBed::relayout(v);
  CObject* box = v->findObject(CString(".temp-editbox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(test::text(box->getAttrString("width")), "100%");
  EXPECT_EQ(test::text(box->getAttrString("height")), "100%");
  // A full edit box covers the view and is not placed over its row, so the border that would
  // position it must be missing altogether.
  EXPECT_FALSE(box->getAttributes().find(CString("outer-border")));
}

TEST(CTextViewLayout, VirtualKeyboardCaptions) {
  EditBed bed;
  test::TextViewProbe* caps = bed.probe("caps");
  // Caps starts off, which is why the caption "B" types a small "b" in the table below.
  test::setText(caps, "is-active", "0");
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"is-accept-enter", "1"}});
  ASSERT_EQ(TextViewBed::run(v, "focus", {{"is-tab", "1"}}), "");
  // The texts build on each other, so the rows depend on their order. "Bkspace" takes back the "-"
  // typed just before it, and an empty caption types nothing.
  const struct {
    const char* key;
    const char* text;
  } keys[] = {{"a", "a"}, {"B", "ab"}, {"7", "ab7"}, {".", "ab7."}, {"-", "ab7.-"}, {"Bkspace", "ab7."}, {"", "ab7."}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    ASSERT_EQ(TextViewBed::run(v, "virtual-keyboard-press", {{"key", k.key}, {"caps-button", "ui.caps"}}), "");
    EXPECT_EQ(TextViewBed::texts(v)[0], k.text);
  }
  // Caps: "CAPS" toggles the button and types nothing; twice leaves it.
  ASSERT_EQ(TextViewBed::run(v, "virtual-keyboard-press", {{"key", "CAPS"}, {"caps-button", "ui.caps"}}), "");
  EXPECT_TRUE(caps->getAttrBool("is-active"));
  ASSERT_EQ(TextViewBed::run(v, "virtual-keyboard-press", {{"key", "C"}, {"caps-button", "ui.caps"}}), "");
  // The same kind of caption as "B" now keeps its capital, as the button's is-active is on.
  EXPECT_EQ(TextViewBed::texts(v)[0], "ab7.C");
  ASSERT_EQ(TextViewBed::run(v, "virtual-keyboard-press", {{"key", "CAPS"}, {"caps-button", "ui.caps"}}), "");
  EXPECT_FALSE(caps->getAttrBool("is-active"));
  // "OK" is Return: this field ends the edit.
  ASSERT_EQ(TextViewBed::run(v, "virtual-keyboard-press", {{"key", "OK"}, {"caps-button", "ui.caps"}}), "");
  // The window's only line in the whole test, so neither the focus nor the keys before "OK" asked
  // it for anything.
  EXPECT_EQ(bed.window->lines, std::vector<std::string>({"change-key-focus is-tab=0 key-focus-view="}));
}

TEST(CTextViewLayout, SecondFieldClosesTheFirstKeyboard) {
  EditBed bed;
  test::TextViewProbe* first = bed.probe("kb1");
  // The window remembers the open keyboard by name, which is how a field finds one that another
  // field has opened.
  test::setText(bed.window, "last-virtual-keyboard", "ui.kb1");
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"virtual-keyboard-tag", "ui:virtual-keyboard"}});
  ASSERT_EQ(takeAllLines(v->openVirtualKeyboard()), "");
  EXPECT_EQ(first->lines, std::vector<std::string>({"close-window"}));
  // The old name is cleared as well, so a later field does not try to close "ui.kb1" a second
  // time.
  EXPECT_EQ(test::text(bed.window->getAttrString("last-virtual-keyboard")), "");
}

} // namespace
} // namespace zel
