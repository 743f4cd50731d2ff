// The font compiler: the font list read with errors naming file and line,
// fonts drawn to the size their height asks for, the same bytes every time.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "common/ToolError.h"
#include "fontc/FontCompiler.h"

namespace zel::tools {
namespace {

// An accepted list gives an empty string, which matches none of the expected prefixes, so a
// missing error fails the test as a wrong one does.
std::string fontListErrorOf(const std::string& xml) {
  try {
    readFontList("fonts.xml", xml);
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(FontCompiler, ListErrorsNameFileAndLine) {
  const struct {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<fonts>\n<font file='a.fnt'", "fonts.xml:2: "},
      {"<glyphs/>", "fonts.xml:1: <glyphs>: the root must be <fonts>"},
      {"<fonts>\n\n<font face='F.ttf' ascent='1' descent='1' third='1' height='1'/></fonts>",
       "fonts.xml:3: <font>: attribute 'file' missing or empty"},
      {"<fonts>\n<font file='a.fnt' face='F.ttf' ascent='x' descent='1' third='1' height='1'/></fonts>",
       "fonts.xml:2: <font>: 'x' of 'ascent' is not a finite number"},
      {"<fonts>\n<font file='a.fnt' face='F.ttf' ascent='1' descent='-1' third='1' height='1'/></fonts>",
       "fonts.xml:2: <font>: 'descent' is negative"},
      {"<fonts>\n<font file='../a.fnt' face='F.ttf' ascent='1' descent='1' third='1' height='1'/></fonts>",
       "fonts.xml:2: <font>: 'file' must be a plain file name"},
      {"<fonts><font file='a.fnt' face='F.ttf' ascent='1' descent='1' third='1' height='1'/>\n"
       "<font file='a.fnt' face='F.ttf' ascent='1' descent='1' third='1' height='1'/></fonts>",
       "fonts.xml:2: <font>: 'a.fnt' listed twice"},
      {"<fonts>\n<extra code='0x110000'/></fonts>", "fonts.xml:2: <extra>: '0x110000' of 'code' is not a whole number"},
      {"<fonts>\n<glyph/></fonts>", "fonts.xml:2: <glyph>: expected <font> or <extra>"},
      {"<fonts>\n<font file='a.fnt' face='F.ttf' ascent='1' descent='1' third='1' height='1' size='3'/></fonts>",
       "fonts.xml:2: <font>: unknown attribute 'size'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    const std::string error = fontListErrorOf(c.xml);
    // Searching backwards from position 0 can match only at the start, so the text may not turn up
    // later in the message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(FontCompiler, DrawsTheListedCodesAtTheHeightsSize) {
  const std::vector<FontSpec> fonts = readFontList(
      "fonts.xml", "<fonts><font file='t.fnt' face='DejaVuSans.ttf' ascent='9' descent='2' third='1.5' height='7'/>"
                   "<extra code='0x2026'/><extra code='0xE000'/></fonts>");
  ASSERT_EQ(fonts.size(), 1u);
  // The last 2 are the <extra> codes, which count for the font although they follow it in the
  // list. 0xE000 is included even though no image comes of it later.
  EXPECT_EQ(fonts[0].codes.size(), 95u + 96u + 2u);
  const std::vector<uint8_t> bytes = compileFont(fonts[0], ZEL_FONT_FACE_DIR);
  EXPECT_EQ(compileFont(fonts[0], ZEL_FONT_FACE_DIR), bytes); // the same bytes every time

  CByteBuffer stored(int32_t(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), stored.getData());
  CFont font;
  // A null result means success. The assertion stops the test here, as the checks below read the
  // loaded font.
  ASSERT_EQ(font.loadFromMemory(stored), nullptr);
  // Both values are exact in binary, so they can be compared without a tolerance.
  EXPECT_EQ(font.height, 7.0);
  EXPECT_EQ(font.thirdMetric, 1.5);
  EXPECT_NE(font.getImage(0x2026), nullptr);
  EXPECT_EQ(font.getImage(0xE000), nullptr); // the typeface has no glyph there
  const CImageLayer& h = *font.getImage('H')->layers[0];
  // Twice the listed height of 7, give or take one row.
  EXPECT_NEAR(h.height, 14.0, 1.0);
  EXPECT_EQ(h.yOffset, -14); // the flat top sits on a whole row
  EXPECT_GT(h.advance, 10.0);
  EXPECT_NE(h.advance, std::round(h.advance)); // fractional, unhinted
  const CImageLayer& space = *font.getImage(' ')->layers[0];
  // The product is 0 if either side is, so an empty image passes whichever side is empty. The
  // layer must still exist, because it carries the advance.
  EXPECT_EQ(space.width * space.height, 0);
  EXPECT_GT(space.advance, 0.0);

  // Reading the list does not need the typeface; a missing one shows up when the font is compiled.
  // The copy leaves the valid entry as it was.
  FontSpec missing = fonts[0];
  missing.face = "NoSuchFace.ttf";
  EXPECT_THROW(compileFont(missing, ZEL_FONT_FACE_DIR), ToolError);
}

} // namespace
} // namespace zel::tools
