// The text view's drawing, by pixel values of headless frames: the hover
// and selected rows, text colours, unavailable rows, a rule line left of
// the repaint area, the remove glyph and the highlight of a caret.

#include <gtest/gtest.h>

#include <string>

#include "Other/CDynamicPalette.h"
#include "Support/ObjectTree.h"
#include "Support/TextViewBed.h"
#include "Other/CShadeRamp.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewColors.h"

namespace zel {
namespace {

using test::TextViewBed;

// The colours the tests give the view's table, by colour index.
const char* const kHover = "32,64,160";
const char* const kSelect = "0,192,0";
const char* const kSelectText = "255,0,0";
const char* const kText = "255,255,255";
const char* const kBlack = "0,0,0";

// Rows are 14 pixels high; a point right of any glyph in row r.
int32_t rowY(int32_t row) { return row * 14 + 7; }

// The colours met in a row band, left to right, each once, the background
// left out.
std::string inkOf(const TextViewBed& bed, int32_t row, const std::string& background, int32_t x0 = 0,
                  int32_t x1 = 100) {
  std::string out;
  for (int32_t x = x0; x < x1; ++x)
    for (int32_t y = row * 14; y < row * 14 + 14; ++y) {
      const std::string c = bed.rgb(x, y);
      if (c != background && out.find(c) == std::string::npos) out += (out.empty() ? "" : " ") + c;
    }
  return out;
}

struct ListBed : TextViewBed {
  ListBed() {
    ramps[0].buildLinear(32, 64, 160);
    ramps[1].buildLinear(0, 192, 0);
    ramps[2].buildLinear(255, 0, 0);
    ramps[3].buildLinear(255, 255, 255);
  }
  // Raw colours for the indices whose name the view has (an empty paragraph
  // colour stays empty: no highlight).
  void colour(CTextView* v) {
    for (int32_t i = 0; i < 4; ++i)
      if (!v->colors->getIndexNames()[i]->isEmpty()) v->colors->setRawColor(i, &ramps[i]);
  }
  CShadeRamp ramps[4];
  CTextView* list(const std::vector<std::string>& items, test::Attributes more = {}) {
    valueList("items", items);
    test::Attributes attributes = {{"text-source", "ui.items"}, {"is-paragraph-selectable", "1"},
                                   {"is-paragraph-hoverable", "1"}, {"paragraph-spacing", "0"}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    CTextView* v = view("list", attributes, {0, 0, 100, 60});
    relayout(v);
    colour(v);
    return v;
  }
  void hover(CTextView* v, int32_t row) {
    EXPECT_EQ(run(v, "mouse-move", {{"x", "3"}, {"y", std::to_string(rowY(row))}}), "");
  }
};

TEST(CTextViewDrawing, HoverAndSelectedRows) {
  const test::Attributes colours = {{"paragraph-hover-color", "/Hover"},
                                    {"paragraph-select-color", "/Select"},
                                    {"paragraph-select-text-color", "/SelectText"}};
  const struct {
    const char* name;
    bool coloured;
    int32_t selected;
    int32_t hovered;
    bool disabled;
    const char* row0;
    const char* row1;
  } cases[] = {
      {"no colours", false, 0, 1, false, kBlack, kBlack},
      {"hover", true, -1, 1, false, kBlack, kHover},
      {"hover on the selected row", true, 1, 1, false, kBlack, kSelect},
      {"selected and hovered", true, 0, 1, false, kSelect, kHover},
      {"disabled", true, 0, 1, true, kBlack, "disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListBed bed;
    CTextView* v = bed.list({"ab", "cd", "ef"}, c.coloured ? colours : test::Attributes{});
    if (c.disabled) {
      test::setText(v, "is-disabled", "1");
      // As the paint pass marks it.
      v->drawDisabled = v->isDisabledInTree();
    }
    v->textModel->selectParagraph(c.selected);
    bed.hover(v, c.hovered);
    ASSERT_TRUE(bed.paint({v}));
    EXPECT_EQ(bed.rgb(95, rowY(0)), c.row0);
    std::string row1 = c.row1;
    if (row1 == "disabled") {
      const uint8_t* shade = v->colors->getDisabledColor()->shades + 4 * 255;
      row1 = std::to_string(shade[0]) + "," + std::to_string(shade[1]) + "," + std::to_string(shade[2]);
    }
    EXPECT_EQ(bed.rgb(95, rowY(1)), row1);
    EXPECT_EQ(bed.rgb(95, rowY(2)), kBlack);
  }
}

TEST(CTextViewDrawing, TextColours) {
  ListBed bed;
  CTextView* v = bed.list({"ab", "[N/A]cd", "e[IMG=is.button#Small:Panel]f"},
                          {{"paragraph-select-color", "/Select"}, {"paragraph-select-text-color", "/SelectText"}});
  v->textModel->selectParagraph(2);
  ASSERT_TRUE(bed.paint({v}));
  EXPECT_EQ(inkOf(bed, 0, kBlack), kText);
  // An unavailable row at the data's 0.33.
  EXPECT_EQ(inkOf(bed, 1, kBlack), "84,84,84");
  // The selected row: its text in the selected-text colour, the image that
  // names a colour keeps it (the palette's "Panel").
  const uint8_t* panel = v->rootCView->colors->getPalette()->findColor(CString("Panel"), 0.0)->shades + 4 * 255;
  const std::string panelRgb = std::to_string(panel[0]) + "," + std::to_string(panel[1]) + "," + std::to_string(panel[2]);
  EXPECT_EQ(inkOf(bed, 2, kSelect), std::string(kSelectText) + " " + panelRgb);
}

TEST(CTextViewDrawing, RuleLineLeftOfTheRepaintArea) {
  ListBed bed;
  CTextView* v = bed.list({"[IMG=is.button#HR:Panel]"});
  // Only x 20 and up is repainted: the rule starts left of it.
  bed.sector.drawRect = {20, 0, 180, 100};
  ASSERT_TRUE(bed.paint({v}));
  EXPECT_NE(inkOf(bed, 0, kBlack, 20, 40), "");
  EXPECT_EQ(inkOf(bed, 0, kBlack, 40, 100), "");
}

TEST(CTextViewDrawing, RemoveGlyphHidesTheTextBesideIt) {
  ListBed bed;
  // Ten 'm' of 10 pixels: glyphs at 0, 10, ..., 90.
  CTextView* v = bed.list({"mmmmmmmmmm", "x"}, bed.removableWithMarks());
  bed.hover(v, 0);
  ASSERT_TRUE(bed.paint({v}));
  // The glyph sits 4 pixels inside the row's end, 88 to 96, centred in it.
  EXPECT_EQ(v->removeRect[0], 88);
  EXPECT_EQ(v->removeRect[2], 8);
  EXPECT_EQ(v->removeRect[1], 3);
  EXPECT_EQ(inkOf(bed, 0, kBlack, 88, 96), kText);
  // Glyphs starting more than 16 pixels left of it stay; closer ones go.
  EXPECT_EQ(inkOf(bed, 0, kBlack, 60, 72), kText);
  EXPECT_EQ(inkOf(bed, 0, kBlack, 73, 88), "");
  // Another row hovered: the text comes back.
  bed.hover(v, 1);
  ASSERT_TRUE(bed.paint({v}));
  EXPECT_EQ(inkOf(bed, 0, kBlack, 73, 88), kText);
}

TEST(CTextViewDrawing, FirstCaretTurnsTheHighlightOn) {
  TextViewBed bed;
  CTextView* v = bed.view("v", {{"is-read-only", "0"}, {"title", "ab"}}, {0, 0, 100, 60});
  TextViewBed::relayout(v);
  ASSERT_TRUE(bed.paint({v}));
  EXPECT_FALSE(v->highlightShown);
  // Focus by Tab selects the text: the selection shows, exclusive-ored.
  ASSERT_EQ(TextViewBed::run(v, "focus", {{"is-tab", "1"}}), "");
  EXPECT_TRUE(v->highlightShown);
  // The focus ran the layout, which knows no size for the view: placed again.
  test::ControlBed::place(v, {0, 0, 100, 60});
  ASSERT_TRUE(bed.paint({v}));
  EXPECT_EQ(bed.rgb(int32_t(v->selectionRects[0].x) + 1, 5), "255,255,64");
  // Hidden again, the flag stays.
  ASSERT_EQ(TextViewBed::run(v, "blur"), "");
  EXPECT_TRUE(v->highlightShown);
}

} // namespace
} // namespace zel
