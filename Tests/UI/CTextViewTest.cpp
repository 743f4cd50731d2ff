// The text view's set-up: options, the tab group, alignment, the text
// sources and their refill, "max-item-count", the selection repair, the font
// and the title.

#include <gtest/gtest.h>

#include <string>

#include "Other/CFont.h"
#include "Support/ObjectTree.h"
#include "Support/SyntheticFont.h"
#include "Support/TextViewBed.h"
#include "UI/CTextGlyph.h"
#include "UI/CTextLine.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"

namespace zel {
namespace {

using test::Attributes;
using test::TextViewBed;
using test::takeAllLines;

// With all three options set, double click wins and the other two flags end up false. Without it,
// single click and plain click stay on together, so neither of those two shuts the other out.
TEST(CTextView, DoubleClickEditOptionOverridesTheOtherTwo) {
  TextViewBed bed;
  CTextView* both = bed.view("a", {{"is-editbox-on-dblclick", "1"}, {"is-editbox-on-singleclick", "1"},
                                   {"is-editbox-on-click", "1"}});
  EXPECT_TRUE(both->editBoxOnDoubleClick);
  EXPECT_FALSE(both->editBoxOnSingleClick);
  EXPECT_FALSE(both->editBoxOnClick);
  CTextView* single = bed.view("b", {{"is-editbox-on-singleclick", "1"}, {"is-editbox-on-click", "1"}});
  EXPECT_TRUE(single->editBoxOnSingleClick);
  EXPECT_TRUE(single->editBoxOnClick);
}

TEST(CTextView, TabGroupListHoldsTheViewsInInitialisationOrder) {
  TextViewBed bed;
  // The group name becomes part of an object name, with '.' and '#' each written as "--": "a.b#1"
  // gives "a--b--1" behind the fixed prefix. Both views give the same text and so meet in one
  // list.
  CTextView* a = bed.view("a", {{"tab-group", "a.b#1"}});
  CTextView* b = bed.view("b", {{"tab-group", "a.b#1"}});
  EXPECT_EQ(test::text(a->tabGroupName), ".tab-group-value-list-a--b--1");
  // The object is looked up from the root under the same string that the view keeps in
  // tabGroupName. The list's titles are the full names of the member views, in the order in which
  // the views were made.
  auto* list = dynamic_cast<CValueList*>(bed.root->findObject(CString(".tab-group-value-list-a--b--1")));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getTitles().count, 2);
  EXPECT_EQ(test::text(*list->getTitles()[0]), test::text(a->getFullName()));
  EXPECT_EQ(test::text(*list->getTitles()[1]), test::text(b->getFullName()));
  // Released, a view leaves the group.
  a->release();
  ASSERT_EQ(list->getTitles().count, 1);
  EXPECT_EQ(test::text(*list->getTitles()[0]), test::text(b->getFullName()));
}

TEST(CTextView, AcceptedCharactersNeverIncludeSpecialKeys) {
  TextViewBed bed;
  CString chars("ab");
  chars.appendCodePoint(0xE001);
  // The attributes travel in a pending map handed to createChild, so they arrive with the creation
  // and an error from them would show in its result. The code point 0xE001 lies in Unicode's
  // private use area; it is refused although the accepted set names it, while 'a' from the same
  // set passes.
  CAttrMap pending;
  pending.findOrInsert(CString("accept-chars"))->value.setFromText(chars);
  CTextView* v = nullptr;
  ASSERT_EQ(takeAllLines(bed.root->createChild(&v, CString("test:textview"), CString("v"), false, &pending)), "");
  EXPECT_TRUE(v->textModel->isCharAccepted('a'));
  EXPECT_FALSE(v->textModel->isCharAccepted('c'));
  EXPECT_FALSE(v->textModel->isCharAccepted(0xE001));
}

// Only the exact text "top" ends as kAlignTop here; "bottom" and the capitalised "Top" both end as
// kAlignVCenter. One view serves all the rows, so each row also replaces the alignment left by the
// row before.
TEST(CTextView, AlignmentTexts) {
  TextViewBed bed;
  CTextView* v = bed.view("v");
  const struct {
    const char* h;
    uint32_t alignment;
    const char* v;
    uint32_t vertical;
  } cases[] = {{"left", CTextWrapper::kAlignLeft, "top", CTextWrapper::kAlignTop},
               {"right", CTextWrapper::kAlignRight, "center", CTextWrapper::kAlignVCenter},
               {"justify", CTextWrapper::kAlignJustify, "bottom", CTextWrapper::kAlignVCenter},
               {"center", CTextWrapper::kAlignCenter, "Top", CTextWrapper::kAlignVCenter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    test::setText(v, "text-alignment", c.h);
    test::setText(v, "text-alignment-v", c.v);
    EXPECT_EQ(v->textModel->alignment, c.alignment);
    EXPECT_EQ(v->textModel->verticalAlignment, c.vertical);
  }
}

TEST(CTextView, ValueListSourceSingleValuePastTheEnd) {
  TextViewBed bed;
  bed.valueList("items", {"one", "two", "three"});
  // The single value is an index counted from 0. Index 5 in a list of three gives one empty
  // paragraph and leaves the view enabled, unlike an empty source with a placeholder title; index
  // 1 below gives "two".
  CTextView* v = bed.view("v", {{"text-source", "ui.items"}, {"text-source-single-value", "5"}});
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({""}));
  EXPECT_FALSE(v->disabled);
  CTextView* second = bed.view("w", {{"text-source", "ui.items"}, {"text-source-single-value", "1"}});
  EXPECT_EQ(TextViewBed::texts(second), std::vector<std::string>({"two"}));
}

TEST(CTextView, DynamicListSourceMarksUnavailableItemsAndTheActiveOne) {
  TextViewBed bed;
  test::TextViewDynList* list = bed.dynList("dyn");
  // The separator cuts each item for display, so "a;1" shows as "a". Item 2 is unavailable and
  // gets the "[N/A]" prefix in front of the cut text, which makes "c;3" appear as "[N/A]c". The
  // selected index 1 becomes the active paragraph.
  list->items = {"a;1", "b;2", "c;3"};
  list->unavailable = {2};
  list->selected = 1;
  CTextView* v = bed.view("v", {{"text-source", "ui.dyn"}, {"separator-char", ";"}});
  EXPECT_EQ(v->dynListId, 0);
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"a", "b", "[N/A]c"}));
  EXPECT_TRUE(v->textModel->getParagraph(2).unavailable);
  EXPECT_EQ(v->textModel->activeParagraph, 1);
  EXPECT_EQ(v->sourceItems.count, 3);
  // An announced change refills.
  list->items = {"x"};
  ASSERT_EQ(takeAllLines(list->notifyListUpdated()), "");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"x"}));
}

// A fill serves the list once however many items it has, with or without
// unavailable ones (asking each item's state once rebuilt the whole list).
TEST(CTextView, DynamicListFillServesTheListOnce) {
  for (const bool someUnavailable : {false, true}) {
    SCOPED_TRACE(someUnavailable);
    TextViewBed bed;
    test::TextViewDynList* list = bed.dynList("dyn");
    // With 300 items, a rebuild for each item would push the counter into the hundreds, far beyond
    // the small limits below.
    for (int32_t i = 0; i < 300; ++i) list->items.push_back("item " + std::to_string(i));
    if (someUnavailable) list->unavailable = {7};
    CTextView* v = bed.view("v", {{"text-source", "ui.dyn"}});
    ASSERT_EQ(v->textModel->getParagraphCount(), 300);
    EXPECT_EQ(v->textModel->getParagraph(7).unavailable, someUnavailable);
    // Making the view has already filled it, so this count is the baseline; only the fills caused
    // by the announcement are measured against the limit of 2.
    const int32_t opened = list->fills;
    EXPECT_LE(opened, 4);
    ASSERT_EQ(takeAllLines(list->notifyListUpdated()), "");
    EXPECT_LE(list->fills - opened, 2) << "a change refills once, its states once";
  }
}

TEST(CTextView, RefillKeepsTheParagraphsWhoseTextStayed) {
  TextViewBed bed;
  CValueList* items = bed.valueList("items", {"a", "b", "c", "d", "e"});
  CTextView* v = bed.view("v", {{"text-source", "ui.items"}});
  // The paragraphs need their lines before lines[0] can be read below.
  v->textModel->updateLayout();
  std::vector<const CTextLine*> lines;
  for (int32_t i = 0; i < 3; ++i) lines.push_back(v->textModel->getParagraph(i).lines[0]);
  CStringArray three;
  for (const char* t : {"a", "b", "c"}) three.add(t);
  ASSERT_EQ(takeAllLines(items->setValues(three)), "");
  ASSERT_EQ(v->textModel->getParagraphCount(), 3);
  // The comparison is by address: the same CTextLine objects must still be there after the list
  // shrinks from five to three. Equal text in newly made lines would not pass.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(v->textModel->getParagraph(i).lines[0], lines[size_t(i)]) << i;
}

TEST(CTextView, EmptySourceShowsTheNoItemsTitleAndDisables) {
  // Both values of "allow-no-paragraphs" must give the same result, because the placeholder title
  // is itself a paragraph.
  for (const char* allow : {"0", "1"}) {
    SCOPED_TRACE(allow);
    TextViewBed bed;
    CValueList* items = bed.valueList("items", {});
    CTextView* v = bed.view("v", {{"text-source", "ui.items"}, {"no-items-title", "none"}, {"allow-no-paragraphs", allow}});
    v->textModel->updateLayout();
    EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"none"}));
    EXPECT_TRUE(v->disabled);
    CStringArray back;
    back.add("x");
    back.add("y");
    // Values coming back replace the placeholder and enable the view again, with no call on the
    // view itself: the change of the list is enough.
    ASSERT_EQ(takeAllLines(items->setValues(back)), "");
    EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"x", "y"}));
    EXPECT_FALSE(v->disabled);
    // Empty again: the trimming ends at the placeholder.
    ASSERT_EQ(takeAllLines(items->setValues(CStringArray())), "");
    EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"none"}));
  }
}

TEST(CTextView, InlineParagraphsWithoutASource) {
  TextViewBed bed;
  // This view is made from compiled markup instead of through the bed's helper, so its paragraphs
  // come from child elements. With no "text-source", they are kept in the order in which they are
  // written.
  ASSERT_EQ(takeAllLines(test::loadBytes(bed.root, test::compileText(R"(<data-set>
    <ui:textview name="inline" font-name="tvfont"><ui:textview-p content="first"/><ui:textview-p content="second"/></ui:textview>
  </data-set>)"), false, 0)),
            "");
  auto* v = dynamic_cast<CTextView*>(bed.root->findObject(CString(".inline")));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"first", "second"}));
}

TEST(CTextView, MaxItemCountSetsTheMaximumHeight) {
  TextViewBed bed;
  // A font whose line is 15 pixels: 4 lines and no spacing.
  CFont* font = test::makeSyntheticFont(test::SyntheticStyle::regular);
  font->ascent = 11;
  bed.loadFont("tall", *font);
  // The view made next finds the font by the name "tall", so the local object can go as soon as it
  // has been loaded.
  delete font;
  CTextView* v = bed.view("v", {{"font-name", "tall"}, {"max-item-count", "3"}, {"paragraph-spacing", "0"}});
  // The height covers one line more than the count: (3 + 1) * 15 = 60. The paragraph spacing is
  // set to 0 so that it adds nothing to the sum.
  EXPECT_EQ(v->getAttrDouble("max-text-height"), 60.0);
  EXPECT_EQ(v->maxTextHeight, 60.0);
  bed.setScale(2);
  CTextView* scaled = bed.view("w", {{"font-name", "tall"}, {"max-item-count", "3"}, {"paragraph-spacing", "0"}});
  // The scale of 2 does not show in the attribute: it stays at 60 and not 120, so it is held in
  // unscaled units.
  EXPECT_EQ(scaled->getAttrDouble("max-text-height"), 60.0);
}

TEST(CTextView, FixSelectedParagraph) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-paragraph-selectable", "1"}});
  // The probe counts the notifications through its "close-window" handler.
  test::TextViewProbe* probe = bed.probe("p");
  probe->listenObject(v->getFullName(), CString("selected-paragraph-changed"), CString("close-window"));
  // An index past the end falls back to the last paragraph (7 of 4 gives 3), no paragraphs give
  // -1, and -1 with paragraphs present moves to the first. A valid index stays and sends no
  // notification; the other three rows send exactly one.
  const struct {
    int32_t count;
    int32_t selected;
    int32_t fixed;
    size_t notified;
  } cases[] = {{4, 7, 3, 1}, {0, 2, -1, 1}, {4, 2, 2, 0}, {4, -1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    v->textModel->clearParagraphs();
    for (int32_t i = 0; i < c.count; ++i) v->textModel->addParagraph(CString("p"));
    // The index is written straight into the model, after the paragraphs are in place, so that an
    // out-of-range value reaches fixSelectedParagraph as it stands.
    v->textModel->selectedParagraph = c.selected;
    probe->lines.clear();
    EXPECT_EQ(takeAllLines(v->fixSelectedParagraph(true)), "");
    EXPECT_EQ(v->textModel->selectedParagraph, c.fixed);
    EXPECT_EQ(probe->lines.size(), c.notified);
  }
}

TEST(CTextView, FontNameThatIsNoFontFailsOnce) {
  TextViewBed bed;
  CTextView* v = bed.view("v");
  // An object of this name does exist, but it is not a font. The lookup must check the type as
  // well as the name, and it reports both failures as "not found".
  bed.probe("notfont");
  EXPECT_NE(takeAllLines(v->setAttrString(CString("font-name"), CString("ui.notfont"), 1)).find(
                "Font 'ui.notfont' not found."),
            std::string::npos);
  // Setting the same bad name again gives no second error, so a view that gets the attribute
  // repeatedly does not repeat the message. An empty name is a different value and is reported
  // with its own text.
  EXPECT_EQ(takeAllLines(v->setAttrString(CString("font-name"), CString("ui.notfont"), 1)), "");
  EXPECT_NE(takeAllLines(v->setAttrString(CString("font-name"), CString(), 1)).find("Attribute 'font-name' is empty"),
            std::string::npos);
}

TEST(CTextView, TitleReplacesTheText) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"title", "hello"}});
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"hello"}));
  // The same text with one paragraph: nothing; with two: collapsed.
  test::setText(v, "title", "hello");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"hello"}));
  // The extra paragraph goes into the model directly, so the title attribute still reads "hello"
  // when the same title is set again. Comparing the attribute alone would miss the difference.
  v->textModel->addParagraph(CString("more"));
  test::setText(v, "title", "hello");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"hello"}));
  test::setText(v, "title", "new");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"new"}));
  // A focused field keeps what is being typed, unless told otherwise.
  v->focused = true;
  test::setText(v, "title", "ignored");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"new"}));
  // The view is still focused here, so this flag alone decides that the next title gets through.
  v->updateWhenFocused = true;
  test::setText(v, "title", "taken");
  EXPECT_EQ(TextViewBed::texts(v), std::vector<std::string>({"taken"}));
}

// A one-line title changed in place (a readout following a value) lays out
// and sizes the view as a view made with that title does, whether the
// width changes or not.
TEST(CTextView, TitleChangedInPlaceLaysOutAsAFreshOne) {
  // Writes the layout as text: the model's own dump, then x, width and glyph advances of each
  // line, and last the compact size. Two views can then be compared with one equality, and a
  // failure shows the strings that differ.
  auto layout = [](CTextView* v) {
    std::vector<std::string> out;
    CStringArray lines;
    v->textModel->dumpLayout(lines);
    for (const CString* line : lines) out.push_back(test::text(*line));
    for (int32_t p = 0; p < v->textModel->getParagraphCount(); ++p)
      for (const CTextLine* line : v->textModel->getParagraph(p).lines) {
        std::string glyphs;
        for (const CTextGlyph& g : line->glyphs) glyphs += std::to_string(g.advance) + " ";
        out.push_back(std::to_string(line->x) + " " + std::to_string(line->width) + " : " + glyphs);
      }
    out.push_back("compact " + std::to_string(v->getAttrDouble("compact-width")) + " x " +
                  std::to_string(v->getAttrDouble("compact-height")));
    return out;
  };
  TextViewBed bed;
  // Centring makes a line's x depend on the widths, so a width left over from the previous title
  // would show up in the comparison.
  CTextView* changed = bed.view("changed", {{"title", "1"}, {"text-alignment", "center"}});
  const double narrow = changed->getAttrDouble("compact-width");
  int fresh = 0;
  // The titles first grow from "1" to "1000 Hz", then get shorter, then change one digit at the
  // same length, so that a change in place meets each of these situations.
  for (const char* title : {"1000 Hz", "20 Hz", "90 Hz"}) {
    SCOPED_TRACE(title);
    test::setText(changed, "title", title);
    // Each round needs a view of its own name ("fresh1", "fresh2", "fresh3"), made with the title
    // from the start, as the reference for the view that was changed in place.
    CTextView* made = bed.view(("fresh" + std::to_string(++fresh)).c_str(), {{"title", title}, {"text-alignment", "center"}});
    EXPECT_EQ(TextViewBed::texts(changed), std::vector<std::string>({title}));
    EXPECT_EQ(layout(changed), layout(made));
    EXPECT_GT(changed->getAttrDouble("compact-width"), narrow);
  }
}

} // namespace
} // namespace zel
