// Runs arbitrary paragraph texts through the text model: set-up flags from
// the first piece of the input, then paragraphs (UTF-8, or with a leading
// 0xFF byte 16-bit code units, lone surrogates and all), each laid out at
// two widths; lines found at every y, positions placed at every index, and
// the last piece played as keys (16-bit codes, with command and shift from
// their top bits) against the clipboard. Nothing may crash or reach a
// sanitizer, and after every step the lines agree with their paragraphs.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Core/CCreatorTable.h"
#include "Core/Clipboard.h"
#include "Support/FuzzObjects.h"
#include "Support/SyntheticFont.h"
#include "UI/CTextWrapper.h"
#include "UICreatorTable.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

// A shared root with the synthetic "is.button" set, so that IMG tags find
// images, made once.
void ensureSharedRoot() {
  static const bool made = [] {
    delete registerCreatorTable(g_coreCreatorTable);
    delete registerCreatorTable(g_uiCreatorTable);
    test::registerSyntheticButtonSet();
    CObject* shared = CObject::create();
    shared->setupNew(nullptr);
    g_sharedRoot = shared;
    CObject* is = test::addInitialised(shared, "core:object", "is", {});
    test::addInitialised(is, "imageset", "button", {{"file", "synthetic:is.button"}});
    return true;
  }();
  (void)made;
}

CString textOf(const uint8_t* bytes, int32_t size) {
  CString s;
  if (size > 0 && bytes[0] == 0xFF) {
    for (int32_t i = 1; i + 1 < size; i += 2) s.appendCodePoint(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8);
  } else {
    s.fromUTF8(bytes, uint32_t(size));
  }
  return s;
}

// Every line belongs to its paragraph, starts inside its text and holds
// glyphs in text order; the map holds the lines in text order.
void checkLines(CTextWrapper& model) {
  model.updateLayout();
  uint32_t lines = 0;
  auto* node = model.lineMap.first();
  for (int32_t p = 0; p < model.getParagraphCount(); ++p) {
    const CTextParagraph& paragraph = model.getParagraph(p);
    const int64_t shown = int64_t(paragraph.text.getLength()) + (p == model.activeParagraph ? model.activePrefix.getLength() : 0);
    int64_t last = -1;
    for (const CTextLine* line : paragraph.lines) {
      ++lines;
      // Every line has some height here, so the map holds them all in order.
      check(node && node->value == line);
      node = model.lineMap.next(node);
      check(line->paragraph == uint32_t(p));
      check(int64_t(line->startIndex) <= shown);
      for (const CTextGlyph& g : line->glyphs) {
        check(int64_t(g.index) > last && int64_t(g.index) < shown);
        check(g.colorIndex < paragraph.colors.count);
        last = g.index;
      }
    }
  }
  check(model.lineMap.count == lines);
}

void runKey(CTextWrapper& model, uint16_t unit) {
  bool done = false;
  int32_t code = unit & 0x3FFF;
  // 0x3000 and up stand for the special codes, 0x2F00 and up for surrogates.
  if (code >= 0x3000)
    code = 0xE000 + (code & 0x1F);
  else if (code >= 0x2F00)
    code = 0xD800 + ((code & 0xFF) << 3);
  model.handleKey(code, unit & 0x8000, unit & 0x4000, done);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ensureSharedRoot();
  test::SyntheticFonts fonts;
  CTextWrapper model(nullptr);
  fonts.applyTo(model);
  int32_t piece = 0;
  const uint8_t* keys = nullptr;
  int32_t keyBytes = 0;
  test::forEachPiece(data, size, [&](const uint8_t* bytes, int32_t n) {
    if (piece++ == 0) {
      const uint8_t flags = n > 0 ? bytes[0] : 0;
      model.setTextWrapped(flags & 1);
      model.password = flags & 2;
      model.setAlignment((flags >> 2) & 3);
      model.setVerticalAlignment((flags >> 4) & 1);
      model.readOnly = flags & 0x20;
      model.allowNoParagraphs = flags & 0x40;
      model.hoverable = model.selectable = true;
      model.fallbackScale = n > 1 ? 0.5 + (bytes[1] % 8) * 0.25 : 1.0;
      model.setLineHeightModifier(n > 2 ? bytes[2] % 7 : 0);
      model.setParagraphSpacing(n > 3 ? bytes[3] % 5 : 0);
      model.maxParagraphLength = n > 4 ? bytes[4] % 12 : 0;
      if (n > 5 && bytes[5] < 4) {
        model.activePrefix = CString("> ");
        model.setActiveParagraph(bytes[5]);
      }
      if (n > 6 && bytes[6] & 1) model.setAcceptChars(CString("ab [/]\nIMG=is.button#HR"));
      model.setAvailableHeight(60.0);
      return;
    }
    keys = bytes;
    keyBytes = n;
    model.addParagraph(textOf(bytes, n));
  });
  for (double width : {400.0, 23.0}) {
    model.setWidth(width);
    checkLines(model);
    double w = 0, h = 0;
    model.getTextSize(w, h);
    check(!std::isnan(w) && !std::isnan(h));
    for (double y = -20.0; y < h + 20.0; y += 3.0) {
      model.findLineAtY(y, y > 10.0);
      model.mouseMove(y > 30.0, y, y);
      model.isUnavailableAt(0.0, y);
    }
  }
  // Past either end a position moves into the neighbouring paragraph.
  int32_t longest = 0;
  for (int32_t p = 0; p < model.getParagraphCount(); ++p)
    if (model.getParagraph(p).text.getLength() > longest) longest = model.getParagraph(p).text.getLength();
  for (int32_t p = 0; p < model.getParagraphCount(); ++p) {
    const int32_t length = model.getParagraph(p).text.getLength();
    for (int32_t i = -1; i <= length + 1; ++i) {
      CTextPosition position;
      model.setPositionFromIndex(p, i, position, false, true, i & 1);
      check(position.index <= uint32_t(longest) + uint32_t(model.activePrefix.getLength()));
    }
  }
  model.mousePress(false, 5.0, 5.0);
  model.mouseRelease(5.0, 5.0);
  clipboardPutText(CString("x\r\n[BR]y\n\nz"));
  model.showCaret(false, false);
  if (keys) {
    model.setPositionFromIndex(0, 0, model.caret, false, true, false);
    for (int32_t k = 0; k + 1 < keyBytes && k < 400; k += 2) {
      runKey(model, uint16_t(keys[k] | keys[k + 1] << 8));
      checkLines(model);
    }
  }
  return 0;
}
