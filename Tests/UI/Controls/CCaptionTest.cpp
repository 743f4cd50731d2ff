// The caption: the tag grammar, glyph 164, advances, alignment, the outline
// and shadow passes, the natural size, "title-changed", a malformed text
// logged once, and the colours a drawing takes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CDynamicPalette.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CShadeRamp.h"
#include "Support/ConsoleCapture.h"
#include "Support/ControlBed.h"
#include "Support/ObjectTree.h"
#include "Support/PngSnapshot.h"
#include "Support/SyntheticFont.h"
#include "UI/Controls/CCaption.h"

namespace zel {
namespace {

using test::takeAllLines;

// A glyph: an opaque alpha image, its top yOffset from the pen on the baseline.
CImage* makeImage(int32_t width, int32_t height, int32_t yOffset, double advance) {
  std::vector<uint8_t> raw(size_t(width) * size_t(height), 255);
  auto* layer = new CImageLayer();
  layer->setup(0, width, height, 0, yOffset, 0, 0, 0, 1, 0, raw.data(), 8, 1.0, advance);
  EXPECT_TRUE(layer->encodePixels(raw.data(), 8));
  auto* image = new CImage();
  image->layers.add(layer);
  return image;
}

// Ascent 8, descent 2; 'A' advances 6.5, 'B' 5 and glyph 164 4 units.
void makeFont(CFont& font, bool withStandIn) {
  font.setImage('A', makeImage(4, 8, -8, 6.5));
  font.setImage('B', makeImage(4, 8, -8, 5.0));
  if (withStandIn) font.setImage(164, makeImage(3, 8, -8, 4.0));
  font.ascent = 8;
  font.descent = 2;
}

struct CaptionBed : test::ControlBed {
  CaptionBed() {
    CFont font, small;
    makeFont(font, true);
    makeFont(small, false);
    loadFont("testfont", font);
    loadFont("smallfont", small);
    CImageSet icons;
    icons.setImage(0, test::syntheticImage(8, 12, 1.0, 0.0));
    icons.ranges.findOrInsert(CString("Star"))->value = {0, 0};
    loadImageSet("icons", icons);
  }
  CCaption* caption(const char* title, test::Attributes more = {}, const CViewAreaRect& r = {10, 20, 100, 30}) {
    test::Attributes attributes = {{"font-name", "testfont"}, {"title", title}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    CCaption* c = add<CCaption>("ui:caption", ("c" + std::to_string(count++)).c_str(), attributes);
    place(c, r);
    return c;
  }
  // "x,y x,y ..." of the runs laid out for a paint.
  static std::string runs(CCaption* c) {
    EXPECT_TRUE(c->isDrawable());
    std::string out;
    for (int32_t i = 0; i < c->renderer.getRunCount(); ++i) {
      const CCaptionRun& run = c->renderer.getRun(i);
      out += (i ? " " : "") + std::to_string(run.x) + "," + std::to_string(run.y);
    }
    return out;
  }
  static std::string size(CCaption* c) {
    double w = 0, h = 0;
    c->measureText(w, h, false);
    return std::to_string(int(w)) + "x" + std::to_string(int(h));
  }
  int count = 0;
};

std::vector<std::string> captionLogs(const test::ConsoleCapture& capture) {
  std::vector<std::string> out;
  for (const std::string& line : capture.lines())
    if (line.find("caption") != std::string::npos) out.push_back(line);
  return out;
}

TEST(CCaption, TagGrammar) {
  CaptionBed bed;
  // At scale 1 in (10, 20, 100, 30): the font line is 10 high with its
  // baseline 8 down; a 12-high image adds a leading of 1 and sits centred.
  struct Case {
    const char* text;
    const char* runs;
    const char* size;
    bool logged;
  } cases[] = {
      {"AB", "10,28 16,28", "11x10", false},
      {"[IMG=icons#Star]", "10,29", "8x12", false},
      {"[IMG=icons#Star][IMG=icons#Star]", "10,29 18,29", "16x12", false},
      {"A[IMG=icons#Star:Panel]B", "10,29 16,29 24,29", "19x12", false},
      // A ':' of a later tag does not stretch an earlier one.
      {"[IMG=icons#Star][IMG=icons#Star:Panel]", "10,29 18,29", "16x12", false},
      {"[IMG=icons#Nowhere]", "10,29", "8x12", false}, // an unknown range falls back to the set's first image
      {"[IMG=nothere#Star]", "", "0x10", false},
      {"A[word]B", "10,28 16,28", "11x10", true},
      {"A[IMG=icons", "10,28", "6x10", true},      // no '#': to the end
      {"A[IMG=icons#Star B", "10,28", "6x10", true}, // no ']': to the end
      {"A[B]", "10,28", "6x10", true},
      {"AC", "10,28 16,28", "10x10", false}, // 'C' is glyph 164
      {"", "", "0x0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::ConsoleCapture capture;
    CCaption* caption = bed.caption(c.text);
    EXPECT_EQ(CaptionBed::runs(caption), c.runs);
    EXPECT_EQ(CaptionBed::size(caption), c.size);
    const std::vector<std::string> logs = captionLogs(capture);
    if (c.logged) {
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0], std::string("Errors in caption: ") + c.text);
    } else {
      EXPECT_TRUE(logs.empty()) << logs.size();
    }
  }
}

// Without a glyph 164 a missing character draws nothing and moves nothing;
// the last character that is drawn is then not the text's last, so 'A'
// advances by the floor.
TEST(CCaption, FontOfFewerGlyphs) {
  CaptionBed bed;
  CCaption* c = bed.caption("AC", {{"font-name", "smallfont"}});
  EXPECT_EQ(CaptionBed::runs(c), "10,28");
  EXPECT_EQ(CaptionBed::size(c), "6x10");
  CCaption* wide = bed.caption("", {{"font-name", "smallfont"}});
  CString title("A");
  title.appendCodePoint(0x263A);
  ASSERT_EQ(takeAllLines(wide->setAttrString(CString("title"), title, 1)), "");
  EXPECT_EQ(CaptionBed::runs(wide), "10,28");
}

TEST(CCaption, OutlineAndShadowPasses) {
  struct Case {
    double scale;
    const char* runs;
  } cases[] = {
      // Outline (-1, 0), (0, -1), (1, 0), (0, 1); shadow (0.75, 0.75); text.
      {1, "9,28 10,27 11,28 10,29 11,29 10,28"},
      // The shadow at (0.75, 0.75) and (1.5, 1.5); the baseline 16 down.
      {2, "9,36 10,35 11,36 10,37 11,37 12,38 10,36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    CaptionBed bed;
    bed.setScale(c.scale);
    CCaption* caption = bed.caption("A", {{"shadow-color", "/Disabled"}});
    ASSERT_EQ(takeAllLines(caption->remeasure()), "");
    EXPECT_EQ(CaptionBed::runs(caption), c.runs);
  }
}

TEST(CCaption, Alignment) {
  CaptionBed bed;
  struct Case {
    const char* h;
    const char* v;
    CViewAreaRect area;
    const char* runs;
  } cases[] = {
      // The right-side gap of 2 units stays free: 10 + 100 - 11 - 2.
      {"right", "top", {10, 20, 100, 30}, "97,28 103,28"},
      {"center", "bottom", {10, 20, 101, 30}, "55,48 61,48"},
      // Narrower than the text: centring starts at the left edge, while
      // vertically it starts above the top (20 + (6 - 10) / 2).
      {"center", "center", {10, 20, 5, 6}, "10,26 16,26"},
      {"Right", "Bottom", {10, 20, 100, 30}, "10,28 16,28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h) + "/" + c.v);
    CCaption* caption = bed.caption("AB", {{"text-alignment", c.h}, {"text-alignment-v", c.v}, {"right-side-gap", "2"}},
                                    c.area);
    EXPECT_EQ(CaptionBed::runs(caption), c.runs);
  }
}

TEST(CCaption, CompactSize) {
  CaptionBed bed;
  CCaption* compact = bed.caption("AB", {{"width", "compact"}, {"height", "compact"}});
  EXPECT_EQ(compact->getAttrDouble("compact-width"), 11.0);
  EXPECT_EQ(compact->getAttrDouble("compact-height"), 10.0);
  // At scale 2: 'A' floor(13) and 'B' 10 pixels, 23 / 2 units.
  bed.setScale(2);
  ASSERT_EQ(takeAllLines(compact->remeasure()), "");
  EXPECT_EQ(compact->getAttrDouble("compact-width"), 11.5);
  EXPECT_EQ(compact->getAttrDouble("compact-height"), 10.0);
  CCaption* fixed = bed.caption("AB", {{"width", "80"}, {"height", "100%"}});
  EXPECT_EQ(test::text(fixed->getAttrString("compact-width")), "80");
  EXPECT_EQ(fixed->getAttributes().find(CString("compact-height")), nullptr);
}

TEST(CCaption, TitleChangedOnlyOnAChange) {
  CaptionBed bed;
  CCaption* c = bed.caption("AB");
  bed.root->listenObject(c->getFullName(), CString("title-changed"), CString("mouse-enter"));
  for (const char* title : {"AB", "A", "A", "", ""}) test::setText(c, "title", title);
  EXPECT_EQ(bed.editor.takeEvents(), (test::EventLog{"main mouse-enter", "main mouse-enter"}));
}

TEST(CCaption, MalformedTextLogsOncePerText) {
  CaptionBed bed;
  test::ConsoleCapture capture;
  CCaption* c = bed.caption("A[B");
  double w, h;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(c->isDrawable());
    c->measureText(w, h, true);
  }
  EXPECT_EQ(captionLogs(capture), (std::vector<std::string>{"Errors in caption: A[B"}));
  test::setText(c, "title", "[x]");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(c->isDrawable());
  EXPECT_EQ(captionLogs(capture).size(), 2u);
}

TEST(CCaption, FontErrors) {
  CaptionBed bed;
  CCaption* c = bed.caption("AB");
  test::ConsoleCapture capture;
  CAttrValue empty, missing;
  empty.setFromText("");
  missing.setFromText("nofont");
  EXPECT_NE(takeAllLines(c->attrFontName(empty)).find("Attribute 'font-name' is empty"), std::string::npos);
  EXPECT_NE(takeAllLines(c->attrFontName(missing)).find("Font 'nofont' not found."), std::string::npos);
  // The font stays.
  EXPECT_EQ(CaptionBed::runs(c), "10,28 16,28");
  // Without a font nothing is drawn and nothing measures.
  CCaption* none = bed.add<CCaption>("ui:caption", "none", {{"title", "AB"}});
  EXPECT_FALSE(none->isDrawable());
  EXPECT_EQ(CaptionBed::size(none), "0x0");
}

// Glyphs in the text colour, an image tag's colour from the palette.
TEST(CCaption, ColoursSnapshot) {
  CaptionBed bed;
  CCaption* c = bed.caption("A[IMG=icons#Star:Panel]", {{"text-color", "/Disabled"}});
  ASSERT_TRUE(bed.paint({c}));
  CDynamicPalette* palette = bed.editor.find<CDynamicPalette>("ui.palette");
  ASSERT_NE(palette, nullptr);
  auto shade = [](const CShadeRamp* ramp) {
    const uint8_t* p = ramp->shades + 4 * 255;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  EXPECT_EQ(bed.rgb(11, 24), shade(palette->findColor(CString("Disabled"), 0.0)));
  EXPECT_EQ(bed.rgb(20, 35), shade(palette->findColor(CString("Panel"), 0.0)));
  EXPECT_EQ(bed.rgb(15, 24), "0,0,0");
  test::writePngSnapshot("CCaption_colours", bed.bitmap.pixelAt(0, 0), bed.bitmap.getWidth(), bed.bitmap.getHeight(),
                         bed.bitmap.getStride());
}

} // namespace
} // namespace zel
