// The text model's mark-up and line layout over the synthetic fonts: golden
// layout dumps at three scales, wrapping, alignment, styles, literal tags,
// inline images, line breaks, passwords, line heights and vertical centring.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/SyntheticFont.h"
#include "Support/TextModel.h"
#include "UI/CTextWrapper.h"
#include "UI/Resources/CFontObject.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;
using test::TextModel;

// A shared root holding the synthetic "is.button" set, and the synthetic
// fonts as the font object "font.synthetic".
class SharedResources {
public:
  SharedResources() : root(new CEventRegistry()), m_scope(root.get()) {
    test::registerOnce(g_uiCreatorTable);
    test::registerSyntheticButtonSet();
    test::registerSyntheticResource("synthetic:regular", *fonts.regular());
    test::registerSyntheticResource("synthetic:bold", *fonts.bold());
    const std::string xml = "<data-set><core:object name='is'><imageset name='button' file='synthetic:is.button'/>"
                            "</core:object><core:object name='font'><font name='synthetic'>"
                            "<core:object name='regular' is-font-style='true' file='synthetic:regular'/>"
                            "<core:object name='bold' is-font-style='true' file='synthetic:bold'/>"
                            "</font></core:object></data-set>";
    EXPECT_EQ(test::takeAllLines(test::loadBytes(root.get(), test::compileText(xml), true)), "");
  }

  test::SyntheticFonts fonts;
  test::RootObject root;

private:
  test::SharedRootScope m_scope;
};

// "aaaa bbbb cccc" in 40 pixels: at scale 1 each line breaks at its blank,
// at 1.25 the rounding of the last glyph shows, at 2 every word overflows
// and the blank after it breaks.
TEST(TextLayout, GoldenDumpsAtThreeScales) {
  struct Case {
    double scale;
    Lines lines; // x:width:glyph indices
    Lines dump;
  } cases[] = {
      {1.0,
       {"0:25:0,1,2,3", "0:25:5,6,7,8", "0:24:10,11,12,13"},
       {"FontAscent 10.00", "FontDescent 4.00", "FontHeight 12.00",
        "LineHeightModifier 0.00 (original 0.00, winscale 1.00)", "TextSize 25.00 x 42.00", "AvailableHeight 0.00",
        "AlignOffsetY 0.00", "Paragraph[0].StartY 0.00", "Paragraph[0].Line[0].StartY 0.00",
        "Paragraph[0].Line[0].Height 14.00", "Paragraph[0].Line[0].Char[0].ShiftY 10.00",
        "Paragraph[0].Line[0].Char[1].ShiftY 10.00", "Paragraph[0].Line[0].Char[2].ShiftY 10.00",
        "Paragraph[0].Line[0].Char[3].ShiftY 10.00", "Paragraph[0].Line[1].StartY 14.00",
        "Paragraph[0].Line[1].Height 14.00", "Paragraph[0].Line[1].Char[0].ShiftY 10.00",
        "Paragraph[0].Line[1].Char[1].ShiftY 10.00", "Paragraph[0].Line[1].Char[2].ShiftY 10.00",
        "Paragraph[0].Line[1].Char[3].ShiftY 10.00", "Paragraph[0].Line[2].StartY 28.00",
        "Paragraph[0].Line[2].Height 14.00", "Paragraph[0].Line[2].Char[0].ShiftY 10.00",
        "Paragraph[0].Line[2].Char[1].ShiftY 10.00", "Paragraph[0].Line[2].Char[2].ShiftY 10.00",
        "Paragraph[0].Line[2].Char[3].ShiftY 10.00"}},
      {1.25,
       {"0:29:0,1,2,3", "0:29:5,6,7,8", "0:29:10,11,12,13"},
       {"FontAscent 12.50", "FontDescent 5.00", "FontHeight 15.00",
        "LineHeightModifier 0.00 (original 0.00, winscale 1.25)", "TextSize 29.00 x 54.00", "AvailableHeight 0.00",
        "AlignOffsetY 0.00", "Paragraph[0].StartY 0.00", "Paragraph[0].Line[0].StartY 0.25",
        "Paragraph[0].Line[0].Height 18.00", "Paragraph[0].Line[0].Char[0].ShiftY 13.00",
        "Paragraph[0].Line[0].Char[1].ShiftY 13.00", "Paragraph[0].Line[0].Char[2].ShiftY 13.00",
        "Paragraph[0].Line[0].Char[3].ShiftY 13.00", "Paragraph[0].Line[1].StartY 18.25",
        "Paragraph[0].Line[1].Height 18.00", "Paragraph[0].Line[1].Char[0].ShiftY 13.00",
        "Paragraph[0].Line[1].Char[1].ShiftY 13.00", "Paragraph[0].Line[1].Char[2].ShiftY 13.00",
        "Paragraph[0].Line[1].Char[3].ShiftY 13.00", "Paragraph[0].Line[2].StartY 36.25",
        "Paragraph[0].Line[2].Height 18.00", "Paragraph[0].Line[2].Char[0].ShiftY 13.00",
        "Paragraph[0].Line[2].Char[1].ShiftY 13.00", "Paragraph[0].Line[2].Char[2].ShiftY 13.00",
        "Paragraph[0].Line[2].Char[3].ShiftY 13.00"}},
      {2.0,
       {"0:49:0,1,2,3", "0:49:5,6,7,8", "0:48:10,11,12,13"},
       {"FontAscent 20.00", "FontDescent 8.00", "FontHeight 24.00",
        "LineHeightModifier 0.00 (original 0.00, winscale 2.00)", "TextSize 49.00 x 84.00", "AvailableHeight 0.00",
        "AlignOffsetY 0.00", "Paragraph[0].StartY 0.00", "Paragraph[0].Line[0].StartY 0.00",
        "Paragraph[0].Line[0].Height 28.00", "Paragraph[0].Line[0].Char[0].ShiftY 20.00",
        "Paragraph[0].Line[0].Char[1].ShiftY 20.00", "Paragraph[0].Line[0].Char[2].ShiftY 20.00",
        "Paragraph[0].Line[0].Char[3].ShiftY 20.00", "Paragraph[0].Line[1].StartY 28.00",
        "Paragraph[0].Line[1].Height 28.00", "Paragraph[0].Line[1].Char[0].ShiftY 20.00",
        "Paragraph[0].Line[1].Char[1].ShiftY 20.00", "Paragraph[0].Line[1].Char[2].ShiftY 20.00",
        "Paragraph[0].Line[1].Char[3].ShiftY 20.00", "Paragraph[0].Line[2].StartY 56.00",
        "Paragraph[0].Line[2].Height 28.00", "Paragraph[0].Line[2].Char[0].ShiftY 20.00",
        "Paragraph[0].Line[2].Char[1].ShiftY 20.00", "Paragraph[0].Line[2].Char[2].ShiftY 20.00",
        "Paragraph[0].Line[2].Char[3].ShiftY 20.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    TextModel t(40.0, c.scale);
    t.set({U"aaaa bbbb cccc"});
    EXPECT_EQ(t.lines(0), c.lines);
    EXPECT_EQ(t.dump(), c.dump);
  }
}

// Line by line: x:width:glyph indices, for one paragraph in a view of the
// given width, alignment and scale.
TEST(TextLayout, LinesAndAlignment) {
  struct Case {
    const char* name;
    std::u32string text;
    double width;
    uint32_t alignment;
    double scale;
    double borderRight;
    Lines lines;
  } cases[] = {
      // A word wider than the view overflows; the blank after it breaks the
      // line and is dropped (the line's width counts one pixel past the word).
      {"overflow", U"abcdefgh x", 40, CTextWrapper::kAlignLeft, 1, 0, {"0:49:0,1,2,3,4,5,6,7", "0:6:9"}},
      {"no blank at all", U"abcdefghijkl", 40, CTextWrapper::kAlignLeft, 1, 0, {"0:68:0,1,2,3,4,5,6,7,8,9,10,11"}},
      // Right alignment keeps 2s free, and the right border.
      {"right", U"ab", 100, CTextWrapper::kAlignRight, 1, 0, {"86:12:0,1"}},
      {"right at 2", U"ab", 100, CTextWrapper::kAlignRight, 2, 0, {"72:24:0,1"}},
      {"right with border", U"ab", 100, CTextWrapper::kAlignRight, 1, 5, {"81:12:0,1"}},
      {"centre", U"ab", 100, CTextWrapper::kAlignCenter, 1, 0, {"44:12:0,1"}},
      {"empty centred", U"", 100, CTextWrapper::kAlignCenter, 1, 0, {"50:0:"}},
      {"empty right", U"", 100, CTextWrapper::kAlignRight, 1, 0, {"98:0:"}},
      // Tags take no glyph; [b] is no tag; a '[' without ']' or at the end
      // is a character.
      {"bold", U"[B]ab[/B]cd", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:26:3,4,9,10"}},
      {"lower-case tag", U"[b]x", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:24:0,1,2,3"}},
      {"lone bracket", U"a[b", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:18:0,1,2"}},
      {"bracket last", U"ab[", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:18:0,1,2"}},
      {"unknown image set", U"[IMG=no.set]", 200, CTextWrapper::kAlignLeft, 1, 0,
       {"0:72:0,1,2,3,4,5,6,7,8,9,10,11"}},
      // Breaks: [BR] and U+000A end a line, and at the end leave an empty one.
      {"break tag", U"ab[BR]", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:12:0,1", "0:0:"}},
      {"line feed", U"ab\n", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:12:0,1", "0:0:"}},
      {"line feed inside", U"a\nb", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:6:0", "0:6:2"}},
      // Superscript glyphs; a character the font lacks draws image 164.
      {"superscript", U"[SUP]xy", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:8:5,6"}},
      {"missing glyph", U"\u00e9\u4e00", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:16:0,1"}},
      {"control characters", U"a\tb", 100, CTextWrapper::kAlignLeft, 1, 0, {"0:12:0,2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextModel t(c.width, c.scale);
    t.model.setAlignment(c.alignment);
    t.model.borderRight = c.borderRight;
    t.set({c.text});
    EXPECT_EQ(t.lines(0), c.lines);
  }
}

TEST(TextLayout, GlyphsTakeTheirStyleFont) {
  TextModel t;
  t.set({U"[B]a[I]b[/B]c[/I][SUP]d[B]e[/SUP]f[B][B]g[/B]h"});
  t.model.updateLayout();
  const CTextLine& line = *t.model.getParagraph(0).lines[0];
  ASSERT_EQ(line.glyphs.count, 8);
  // Bold italic and italic are missing: they take the regular font;
  // superscript wins over bold; two [B] are ended by one [/B].
  const CFont* expected[] = {t.fonts.bold(), t.fonts.regular(), t.fonts.regular(), t.fonts.superscript(),
                             t.fonts.superscript(), t.fonts.bold(), t.fonts.bold(), t.fonts.regular()};
  const char chars[] = "abcdefgh";
  for (int32_t g = 0; g < 8; ++g) {
    SCOPED_TRACE(chars[g]);
    EXPECT_EQ(line.glyphs[g].image, expected[g]->getImage(chars[g]));
  }
  EXPECT_EQ(line.glyphs[0].advance, 7.0); // bold at layer scale 2
  EXPECT_EQ(line.glyphs[3].advance, 4.0);
  EXPECT_EQ(line.glyphs[3].shiftY, 4.0); // 10 - H/2
}

// A literal text shows every character it holds: no tag, no unavailable
// mark, no separator; the mark put after each '[' draws nothing, and the
// text it was made from comes back whole.
TEST(TextLayout, LiteralTextShowsAsWritten) {
  const struct {
    const char* text;
    int32_t glyphs;
  } cases[] = {{"[B]x", 4}, {"[N/A]a", 6}, {"[IMG=is.button#HR:Action]", 25}, {"a[b", 3}, {"plain", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CString text(c.text);
    const CString literal = CTextWrapper::literalText(text);
    TextModel t;
    t.model.clearParagraphs();
    t.model.addParagraph(literal);
    t.model.updateLayout();
    const CTextParagraph& p = t.model.getParagraph(0);
    EXPECT_FALSE(p.unavailable);
    ASSERT_EQ(p.lines.count, 1);
    EXPECT_EQ(p.lines[0]->glyphs.count, c.glyphs);
    for (const CTextGlyph& g : p.lines[0]->glyphs)
      EXPECT_EQ(g.image, t.fonts.regular()->getImage(int32_t(literal.charAt(int32_t(g.index)))));
    EXPECT_EQ(CTextWrapper::plainText(literal).compare(text), 0);
  }
  // Typed text, with no mark in it, passes plainText unchanged.
  EXPECT_EQ(test::text(CTextWrapper::plainText(CString("[B]x"))), "[B]x");
}

TEST(TextLayout, ColourTagsChooseColours) {
  TextModel t;
  t.set({U"a[C1]b[C2]c[/C2]d[/C1]e"});
  t.model.updateLayout();
  const CTextLine& line = *t.model.getParagraph(0).lines[0];
  ASSERT_EQ(line.glyphs.count, 5);
  const uint32_t expected[] = {0, 1, 2, 1, 0};
  for (int32_t g = 0; g < 5; ++g) {
    EXPECT_EQ(line.glyphs[g].colorChoice, expected[g]) << g;
    EXPECT_TRUE(line.glyphs[g].noColor);
    EXPECT_EQ(line.glyphs[g].colorIndex, -1);
  }
}

// Justified lines that ended by wrapping share the room left among their
// blanks; the last line and lines ended by a break tag do not.
TEST(TextLayout, JustifyStretchesWrappedLines) {
  TextModel t(40.0);
  t.model.setAlignment(CTextWrapper::kAlignJustify);
  t.set({U"aa bb cc dd", U"aa b[BR]cc dd"});
  t.model.updateLayout();
  const CTextParagraph& wrapped = t.model.getParagraph(0);
  ASSERT_EQ(wrapped.lines.count, 2);
  EXPECT_EQ(wrapped.lines[0]->extraPerBlank, 11.0); // (40 - 29) / 1 blank left
  EXPECT_EQ(wrapped.lines[1]->extraPerBlank, 0.0);
  for (const CTextLine* line : t.model.getParagraph(1).lines) EXPECT_EQ(line->extraPerBlank, 0.0);
  // The caret walk adds the extra after the blank.
  CTextPosition p;
  t.model.setPositionFromIndex(0, 3, p, false, false, false);
  EXPECT_EQ(p.x, 16.0 + 11.0);
}

TEST(TextLayout, LineHeightModifierAndSpacing) {
  TextModel t;
  t.model.setLineHeightModifier(3.0);
  t.model.setParagraphSpacing(5.0);
  t.set({U"a", U"b"});
  const Lines dump = t.dump();
  const Lines expected = {"FontAscent 10.00",
                          "FontDescent 4.00",
                          "FontHeight 12.00",
                          "LineHeightModifier 4.00 (original 3.00, winscale 1.00)",
                          "TextSize 6.00 x 41.00",
                          "AvailableHeight 0.00",
                          "AlignOffsetY 0.00",
                          "Paragraph[0].StartY 0.00",
                          "Paragraph[0].Line[0].StartY 0.00",
                          "Paragraph[0].Line[0].Height 18.00",
                          "Paragraph[0].Line[0].Char[0].ShiftY 12.00",
                          "Paragraph[1].StartY 23.00",
                          "Paragraph[1].Line[0].StartY 23.00",
                          "Paragraph[1].Line[0].Height 18.00",
                          "Paragraph[1].Line[0].Char[0].ShiftY 12.00"};
  EXPECT_EQ(dump, expected);
  // Spacing alone only moves lines.
  CTextLine* first = t.model.getParagraph(0).lines[0];
  t.model.setParagraphSpacing(0.0);
  t.model.updateLayout();
  EXPECT_EQ(t.model.getParagraph(0).lines[0], first);
  EXPECT_NEAR(t.model.getParagraph(1).lines[0]->y, 18.001, 1e-9);
}

TEST(TextLayout, PasswordShowsOneStarPerCharacter) {
  TextModel t;
  t.model.password = true;
  t.set({U"[B]a"});
  EXPECT_EQ(t.lines(0), (Lines{"0:24:0,1,2,3"}));
  EXPECT_EQ(t.model.getParagraph(0).lines[0]->glyphs[0].image, t.fonts.regular()->getImage('*'));
}

TEST(TextLayout, ActiveParagraphShowsItsPrefix) {
  TextModel t;
  t.model.activePrefix = TextModel::of(U"> ");
  t.set({U"a", U"b"});
  t.model.setActiveParagraph(1);
  EXPECT_EQ(t.lines(0), (Lines{"0:6:0"}));
  EXPECT_EQ(t.lines(1), (Lines{"0:16:0,1,2"}));
}

TEST(TextLayout, InlineImagesAndTheSeparator) {
  SharedResources shared;
  TextModel t;
  t.set({U"a[IMG=is.button#Icon]b", U"[IMG=is.button#Small:Tint]", U"[IMG=is.button#HR:Action]",
         U"[IMG=is.button#Nowhere]", U"[IMG=:]"});
  const Lines dump = t.dump();
  const Lines expected = {
      "FontAscent 10.00",
      "FontDescent 4.00",
      "FontHeight 12.00",
      "LineHeightModifier 0.00 (original 0.00, winscale 1.00)",
      "TextSize 42.00 x 64.00",
      "AvailableHeight 0.00",
      "AlignOffsetY 0.00",
      "Paragraph[0].StartY 0.00",
      "Paragraph[0].Line[0].StartY 0.00",
      "Paragraph[0].Line[0].Height 20.00",
      "Paragraph[0].Line[0].Char[0].ShiftY 10.00",
      "Paragraph[0].Line[0].Char[1].ShiftY -3.00", // (A + D) / 2 - 20 / 2
      "Paragraph[0].Line[0].Char[2].ShiftY 10.00",
      "Paragraph[1].StartY 20.00",
      "Paragraph[1].Line[0].StartY 20.00",
      "Paragraph[1].Line[0].Height 14.00",
      "Paragraph[1].Line[0].Char[0].ShiftY 2.50",
      // The separator: the rule's 2 pixels alone set the line.
      "Paragraph[2].StartY 34.00",
      "Paragraph[2].Line[0].StartY 34.00",
      "Paragraph[2].Line[0].Height 2.00",
      "Paragraph[2].Line[0].Char[0].ShiftY 0.00",
      // An unknown range shows the set's first image (the rule); an IMG tag
      // without an image name is text.
      "Paragraph[3].StartY 36.00",
      "Paragraph[3].Line[0].StartY 36.00",
      "Paragraph[3].Line[0].Height 14.00",
      "Paragraph[3].Line[0].Char[0].ShiftY 6.00",
      "Paragraph[4].StartY 50.00",
      "Paragraph[4].Line[0].StartY 50.00",
      "Paragraph[4].Line[0].Height 14.00",
      "Paragraph[4].Line[0].Char[0].ShiftY 10.00",
      "Paragraph[4].Line[0].Char[1].ShiftY 10.00",
      "Paragraph[4].Line[0].Char[2].ShiftY 10.00",
      "Paragraph[4].Line[0].Char[3].ShiftY 10.00",
      "Paragraph[4].Line[0].Char[4].ShiftY 10.00",
      "Paragraph[4].Line[0].Char[5].ShiftY 10.00",
      "Paragraph[4].Line[0].Char[6].ShiftY 10.00",
  };
  EXPECT_EQ(dump, expected);
  EXPECT_EQ(t.lines(0), (Lines{"0:24:0,1,21"}));
  const CTextParagraph& icon = t.model.getParagraph(0);
  EXPECT_NEAR(icon.lines[0]->shift, 6.002, 1e-9); // 20/2 + H/2 - A
  const CTextParagraph& small = t.model.getParagraph(1);
  ASSERT_EQ(small.colors.count, 1);
  EXPECT_EQ(TextModel::utf8(*small.colors[0]), "Tint");
  EXPECT_EQ(small.lines[0]->glyphs[0].colorIndex, 0);
  EXPECT_FALSE(small.lines[0]->glyphs[0].noColor);
  EXPECT_EQ(small.lines[0]->glyphs[0].advance, 10.0); // width 8 + extra 2
  const CTextLine& rule = *t.model.getParagraph(2).lines[0];
  // The model finds the separator only when asked for it.
  EXPECT_EQ(t.model.findLineAtY(35.0, false), nullptr);
  EXPECT_EQ(t.model.findLineAtY(35.0, true), &rule);
  EXPECT_TRUE(rule.glyphs[0].isRule);
  EXPECT_EQ(rule.glyphs[0].advance, 0.0);
  EXPECT_EQ(rule.shift, 0.0);
}

// The rule is never aligned, whatever the alignment.
TEST(TextLayout, SeparatorStaysAtTheLeft) {
  SharedResources shared;
  TextModel t;
  t.model.setAlignment(CTextWrapper::kAlignCenter);
  t.set({U"[IMG=is.button#HR:Action]"});
  EXPECT_EQ(t.lines(0), (Lines{"0:0:0"}));
}

TEST(TextLayout, VerticalCentringKeepsHits) {
  TextModel top(40.0), centred(40.0);
  centred.model.setVerticalAlignment(CTextWrapper::kAlignVCenter);
  centred.model.setAvailableHeight(100.0);
  top.set({U"aaaa bbbb cccc"});
  centred.set({U"aaaa bbbb cccc"});
  const Lines dump = centred.dump();
  EXPECT_EQ(dump[6], "AlignOffsetY 29.00"); // (100 - 42) / 2
  EXPECT_EQ(dump[7], "Paragraph[0].StartY 29.00");
  top.model.updateLayout();
  const CTextParagraph& p = top.model.getParagraph(0);
  for (int32_t l = 0; l < p.lines.count; ++l) {
    SCOPED_TRACE(l);
    const double middle = p.lines[l]->y + p.lines[l]->height * 0.5;
    CTextLine* hit = centred.model.findLineAtY(middle + 29.0, false);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, centred.model.getParagraph(0).lines[l]);
    EXPECT_EQ(top.model.findLineAtY(middle, false), p.lines[l]);
  }
}

// Only dirty paragraphs are laid out again; width and font changes lay out
// everything.
TEST(TextLayout, OnlyDirtyParagraphsAreLaidOutAgain) {
  TextModel t;
  t.set({U"a", U"b", U"c"});
  t.model.updateLayout();
  // Marks that only a new layout of the paragraph takes away.
  auto mark = [&](int32_t p) { t.model.getParagraph(p).lines[0]->shift = -77.0; };
  auto marked = [&](int32_t p) { return t.model.getParagraph(p).lines[0]->shift == -77.0; };
  mark(0);
  mark(1);
  EXPECT_TRUE(t.model.updateParagraphText(1, CString("bb")));
  EXPECT_FALSE(t.model.updateParagraphText(1, CString("bb")));
  t.model.updateLayout();
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));
  EXPECT_EQ(t.model.getParagraph(1).lines[0]->width, 12.0);
  // Spacing only moves lines; width lays out everything.
  t.model.setParagraphSpacing(3.0);
  t.model.updateLayout();
  EXPECT_TRUE(marked(0));
  EXPECT_NEAR(t.model.getParagraph(1).lines[0]->y, 17.001, 1e-9);
  t.model.setWidth(50.0);
  t.model.updateLayout();
  EXPECT_FALSE(marked(0));
}

TEST(TextLayout, NarrowWrappedViewHasNoLines) {
  TextModel t(0.5);
  t.set({U"ab"});
  t.model.updateLayout();
  EXPECT_EQ(t.model.getParagraph(0).lines.count, 0);
  EXPECT_EQ(t.model.findLineAtY(0.0, true), nullptr);
  double w = -1, h = -1;
  t.model.getTextSize(w, h);
  EXPECT_EQ(w, 0.0);
  EXPECT_DOUBLE_EQ(h, 13.998); // A + D without lines
}

TEST(TextLayout, FontObject) {
  CTextWrapper model(nullptr);
  CError* e = model.setFontObject(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(test::takeMessage(e), "Font object is empty.");
  EXPECT_EQ(model.fonts[CTextWrapper::kRegular], nullptr);

  SharedResources shared;
  auto* object = dynamic_cast<CFontObject*>(shared.root->findObject(CString("font.synthetic")));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(model.setFontObject(object), nullptr);
  CFont* regular = object->getFont(CFontObject::kRegular);
  ASSERT_NE(regular, nullptr);
  EXPECT_EQ(model.fonts[CTextWrapper::kBold], object->getFont(CFontObject::kBold));
  for (int32_t slot : {CTextWrapper::kBoldItalic, CTextWrapper::kItalic, CTextWrapper::kRegular,
                       CTextWrapper::kSuperscript})
    EXPECT_EQ(model.fonts[slot], regular) << slot;
  model.addParagraph(CString("a"));
  double w = 0, h = 0;
  model.getTextSize(w, h);
  EXPECT_EQ(w, 6.0);
  EXPECT_EQ(h, 14.0);
}

} // namespace
} // namespace zel
