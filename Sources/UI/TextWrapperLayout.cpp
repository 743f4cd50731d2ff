// CTextWrapper: the mark-up, fonts and metrics, and the lazy line layout.

#include <cmath>
#include <cstring>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewAreaGraph.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

namespace {

// The glyph a font draws for characters it lacks, when it has that many images.
constexpr int32_t kMissingGlyph = 164;

// The layout's tolerance for equal values, and its rounding.
bool nearlyEqual(double a, double b) { return CViewAreaGraph::nearlyEqual(a, b); }
double roundHalfAway(double x) { return CViewAreaGraph::roundHalfAway(x); }

// Whether the characters of t from start to end (exclusive) are exactly name.
bool tagIs(const CString& t, int32_t start, int32_t end, const char* name) {
  // The comparison is exact in length and case, so "b" or "B " does not match "B".
  const int32_t n = int32_t(std::strlen(name));
  if (end - start != n) return false;
  for (int32_t i = 0; i < n; ++i)
    if (t.charAt(start + i) != uint32_t(uint8_t(name[i]))) return false;
  return true;
}

// v rounded half away from zero to hundredths, with two decimals.
CString hundredths(double v) {
  // Infinities and NaN are spelled out, since converting them to an integer is undefined. A finite
  // 12.346 becomes 1235 and is written as 12.35.
  if (!std::isfinite(v)) return CString(std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
  return CString::fromFixedPoint(int64_t(roundHalfAway(v * 100.0)), 2);
}

// An inline image found for an IMG tag's name (the text after "IMG=").
struct InlineImage {
  CImage* image = nullptr;
  bool isRule = false;
  CString color;
};

// Reads "set#range:color", with the range and color optional. "is.button#HR:red" looks up range HR
// of set is.button, marks it as a rule and keeps "red" as the color. A null image in the result
// means nothing was found.
InlineImage findInlineImage(const CString& rest) {
  InlineImage found;
  CStringArray parts;
  rest.split(parts, ':', true, true);
  if (parts.count == 0) return found;
  CStringArray names;
  parts[0]->split(names, '#', true, true);
  const CString setName = names.count > 0 ? *names[0] : CString();
  const CString range = names.count > 1 ? *names[1] : CString();
  CImage* image = findImageSetImage(setName, range, true);
  // An image without layers is no image to lay out.
  if (!image || image->layers.count == 0 || !image->layers[0]) return found;
  found.image = image;
  found.isRule = setName.equals("is.button") && range.equals("HR");
  if (parts.count > 1) found.color = *parts[1];
  return found;
}

} // namespace

double CTextWrapper::getScale() const { return view ? view->getUIScale() : fallbackScale; }

CError* CTextWrapper::setFontObject(CFontObject* object) {
  if (!object)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
  CFont* styleFonts[kFontSlots];
  for (int32_t i = 0; i < kFontSlots; ++i) styleFonts[i] = object->getFont(i);
  setFonts(styleFonts);
  return nullptr;
}

// An empty slot takes the regular font, so styled text still draws. Setting the same fonts again
// costs no layout.
void CTextWrapper::setFonts(CFont* const (&styleFonts)[kFontSlots]) {
  CFont* regular = styleFonts[kRegular];
  for (int32_t i = 0; i < kFontSlots; ++i) {
    CFont* font = styleFonts[i] ? styleFonts[i] : regular;
    if (fonts[i] == font) continue;
    fonts[i] = font;
    relayoutAll = true;
  }
}

void CTextWrapper::setTextWrapped(bool flag) {
  if (flag == textWrapped) return;
  textWrapped = flag;
  relayoutAll = true;
}

// Puts kLiteralMark after each '[', so the layout finds no known tag name there and draws the
// bracket as text. "[B]" then no longer switches to bold.
CString CTextWrapper::literalText(const CString& text) {
  if (text.find(CString("[")) < 0) return text;
  CString out;
  for (int32_t i = 0; i < text.getLength(); ++i) {
    out.appendCodePoint(text.charAt(i));
    if (text.charAt(i) == '[') out.appendCodePoint(kLiteralMark);
  }
  return out;
}

// Reverses literalText: a mark is dropped only directly after a '[', and one anywhere else is kept
// as text.
CString CTextWrapper::plainText(const CString& shown) {
  CString mark;
  mark.appendCodePoint(kLiteralMark);
  if (shown.find(mark) < 0) return shown;
  CString out;
  for (int32_t i = 0; i < shown.getLength(); ++i)
    if (shown.charAt(i) != kLiteralMark || i == 0 || shown.charAt(i - 1) != '[') out.appendCodePoint(shown.charAt(i));
  return out;
}

void CTextWrapper::setAlignment(uint32_t value) {
  if (value == alignment) return;
  alignment = value;
  // Line positions and the justified blanks are computed in layoutParagraph, so every paragraph
  // has to be laid out again.
  relayoutAll = true;
}

void CTextWrapper::setVerticalAlignment(uint32_t value) {
  if (value == verticalAlignment) return;
  verticalAlignment = value;
  relayoutAll = true;
}

void CTextWrapper::setWidth(double value) {
  // The tolerance keeps tiny rounding differences from causing a full layout.
  if (nearlyEqual(value, width)) return;
  width = value;
  relayoutAll = true;
}

void CTextWrapper::setAvailableHeight(double value) {
  if (value == availableHeight) return;
  availableHeight = value;
  // The height matters only for centring; with other alignments no line depends on it.
  if (verticalAlignment == kAlignVCenter) relayoutAll = true;
}

void CTextWrapper::setLineHeightModifier(double value) {
  if (value == lineHeightModifier) return;
  lineHeightModifier = value;
  positionsDirty = true;
}

void CTextWrapper::setParagraphSpacing(double value) {
  if (value == paragraphSpacing) return;
  paragraphSpacing = value;
  // The spacing moves paragraphs but changes no line break, so only positionLines has to run.
  positionsDirty = true;
}

void CTextWrapper::invalidateLayout() { relayoutAll = true; }

void CTextWrapper::updateLayout() {
  // Through addParagraph, so that the new paragraph is laid out.
  while (paragraphs.count == 0 && !allowNoParagraphs) addParagraph(CString());
  const double s = getScale();
  const bool scaleChanged = !nearlyEqual(s, layoutScale);
  // Without a regular font relayoutAll stays set, and the full layout happens in the first call
  // after a font arrives.
  if ((relayoutAll || scaleChanged) && fonts[kRegular]) {
    relayoutAll = false;
    const CFont& font = *fonts[kRegular];
    // The metrics are set before the loop because layoutParagraph reads them for each line.
    lineHeight = font.ascent * s * 0.9998;
    descent = font.descent * s;
    fontHeight = font.height * s;
    for (int32_t i = 0; i < paragraphs.count; ++i) layoutParagraph(i);
  } else {
    // An index that no longer exists is ignored by layoutParagraph.
    for (int32_t k = 0; k < dirtyList.count; ++k) layoutParagraph(dirtyList[k]);
  }
  dirtyList.count = 0;
  // layoutParagraph sets positionsDirty, so one changed paragraph is enough to place all the lines
  // again.
  if (!positionsDirty && !scaleChanged) return;
  positionLines(s);
}

// Stacks all lines from the top, links them across paragraphs and keys the map by the top of each
// line's slot. Centring is applied at the end, as one offset on everything.
void CTextWrapper::positionLines(double s) {
  positionsDirty = false;
  layoutScale = s;
  widestLine = 0.0;
  double y = 0.0;
  // The margin on each side of a line: a modifier of 3 at scale 1 gives 1.5, rounded to 2, so a
  // line grows by 4.
  const double m = roundHalfAway(lineHeightModifier * 0.5 * s);
  // Most passes (a key typed, a paragraph changed in place) leave every slot
  // where it was: the map's nodes then only take the new lines, in order.
  // The first slot that differs sends the pass on to rebuild the map.
  const bool centred = verticalAlignment == kAlignVCenter && paragraphs.count > 0;
  // After a centred pass the keys still contain the offset and cannot match tops counted from 0,
  // so the map is rebuilt.
  bool reuse = !centred && alignOffsetY == 0.0;
  auto* node = reuse ? lineMap.first() : nullptr;
  decltype(node) lastNode = nullptr;
  double lastKey = 0.0;
  // The tops are kept apart from line->y, which lies a fraction lower, so that a rebuild uses the
  // same keys as the comparison.
  slotTops.count = 0;
  CTextLine* previous = nullptr;
  for (int32_t i = 0; i < paragraphs.count; ++i) {
    CTextParagraph& p = *paragraphs[i];
    // A paragraph's row starts at its first line, below the spacing: the
    // highlight, the remove glyph, the edit box and the repaint of a
    // paragraph all take its rectangle, which must cover its text.
    if (i > 0) y += paragraphSpacing * s;
    p.y = y;
    p.height = 0.0;
    for (CTextLine* line : p.lines) {
      line->previous = previous;
      if (previous) previous->next = line;
      const double h = line->naturalHeight + 2.0 * m;
      // Slots have whole heights, and the remainder is shared above and below: a natural height of
      // 14.5 with m = 1 gives 16.5, a slot of 17 and a shift of 0.25.
      const double slot = std::ceil(h);
      line->height = slot;
      line->y = y + (slot - h) * 0.5;
      slotTops.add(y);
      if (reuse) {
        // A later line of the same key (one of no height before it) replaces it.
        if (lastNode && lastKey == y) {
          lastNode->value = line;
        } else if (node && node->key == y) {
          node->value = line;
          lastNode = node;
          lastKey = y;
          node = lineMap.next(node);
        } else {
          reuse = false;
        }
      }
      y += slot;
      p.height += slot;
      if (line->width > widestLine) widestLine = line->width;
      previous = line;
    }
  }
  if (previous) previous->next = nullptr;
  // A node left over means there are fewer slots than before, and stale entries would stay in the
  // map.
  if (!reuse || node) {
    lineMap.clear();
    int32_t k = 0;
    for (CTextParagraph* p : paragraphs)
      for (CTextLine* line : p->lines) lineMap.findOrInsert(slotTops[k++])->value = line;
  }
  // Without any line, the text counts as one empty line high.
  textHeight = previous ? y : lineHeight + descent;
  alignOffsetY = 0.0;
  if (!centred) return;
  // Negative when the text is taller than the space: 100 available and 140 of text give -20, so it
  // sticks out equally at both ends.
  const double offset = (availableHeight - textHeight) * 0.5;
  alignOffsetY = offset;
  for (CTextParagraph* p : paragraphs) {
    p->y += offset;
    for (CTextLine* line : p->lines) line->y += offset;
  }
  // Every key moves alike, so the order stays.
  for (auto* n = lineMap.first(); n; n = lineMap.next(n)) n->key += offset;
}

// Scans the text once, collecting glyphs into a line until a line feed, a BR tag or the width ends
// it. Style flags live outside the lines, so bold runs on across a break until its closing tag or
// the paragraph's end.
void CTextWrapper::layoutParagraph(int32_t index) {
  if (index < 0 || index >= paragraphs.count) return;
  CTextParagraph& p = *paragraphs[index];
  // Glyphs refer to the colors by index, so colors and lines have to be cleared together.
  p.colors.clear();
  p.clearLines();
  positionsDirty = true;
  const double s = getScale();
  const double avail = width - borderLeft - borderRight;
  // Too narrow to wrap in: the paragraph is left without lines, as the old ones are already gone.
  if (textWrapped && avail < 1.0) return;

  CString shown;
  const CString* t = &p.text;
  if (password) {
    // One star for each character, so indexes in the shown text match those in the real text.
    auto* stars = static_cast<uint8_t*>(shown.setLength(p.text.getLength(), false));
    std::memset(stars, '*', size_t(p.text.getLength()));
    t = &shown;
  }
  if (index == activeParagraph) {
    // The right side is finished before the assignment, so this also works when t already points
    // to shown. Glyph and line indexes then count the prefix as well.
    shown = activePrefix + *t;
    t = &shown;
  }
  const int32_t length = t->getLength();
  const double A = lineHeight, D = descent, H = fontHeight;
  const double m = roundHalfAway(lineHeightModifier * 0.5 * s);
  // Right alignment keeps the border and two scaled units free. Centring ignores the borders: a
  // line of 80 in a width of 200 starts at 60.
  auto alignedX = [&](double lineWidth) {
    switch (alignment) {
    case kAlignLeft:
    case kAlignJustify:
      return borderLeft;
    case kAlignRight:
      return width - lineWidth - 2.0 * s - borderRight;
    default:
      return (width - lineWidth) * 0.5;
    }
  };

  CTextLine* line = new CTextLine;
  line->paragraph = uint32_t(index);
  // An empty paragraph still gets a line, which gives it a height and a place for the caret.
  if (length == 0) {
    line->naturalHeight = A + D;
    line->x = alignedX(0.0);
    p.lines.add(line);
    return;
  }

  double L = t->equals(kSeparatorItem) ? 0.0 : A + D;
  double pen = 0.0, shift = 0.0;
  int32_t blanks = 0, lineStart = 0;
  bool bold = false, italic = false, color1 = false, color2 = false, superscript = false, rule = false;
  bool previousWasGlyph = false;
  // The last blank scanned: where a wrapped line breaks.
  int32_t breakIndex = 0;
  double breakL = L, breakShift = 0.0, breakPen = 0.0;
  // The next ']' at or after the last search; -2 when there is none left.
  int32_t closeAt = -1;
  const double textShift = m + std::ceil(A + D) - std::ceil(D);

  // Goes one past the end, where an imaginary line feed closes the last line like the others.
  // "a\n" therefore yields two lines, the second one empty.
  for (int32_t k = 0; k <= length;) {
    const uint32_t c = k < length ? t->charAt(k) : uint32_t('\n');
    int32_t next = k + 1;
    // Saves the state in front of the blank, for the case that a later character overflows and the
    // line has to end here.
    if (c == ' ') {
      ++blanks;
      breakIndex = k;
      breakL = L;
      breakShift = shift;
      breakPen = previousWasGlyph ? pen + 1.0 : pen;
    }
    bool isTag = false, lineFeed = c == '\n', isInline = false, isRuleImage = false;
    CImage* image = nullptr;
    double hi = 0.0;
    int32_t colorIndex = -1;
    if (c == '[' && k + 1 < length) {
      // The position found is reused until passed, so a text with many '[' is not searched to its
      // end for each of them.
      if (closeAt != -2 && closeAt <= k) {
        closeAt = -2;
        for (int32_t j = k + 1; j < length; ++j)
          if (t->charAt(j) == ']') {
            closeAt = j;
            break;
          }
      }
      if (closeAt > k) {
        const int32_t a = k + 1, b = closeAt;
        isTag = true;
        if (tagIs(*t, a, b, "B"))
          bold = true;
        else if (tagIs(*t, a, b, "/B"))
          bold = false;
        else if (tagIs(*t, a, b, "I"))
          italic = true;
        else if (tagIs(*t, a, b, "/I"))
          italic = false;
        else if (tagIs(*t, a, b, "C1"))
          color1 = true;
        else if (tagIs(*t, a, b, "/C1"))
          color1 = false;
        else if (tagIs(*t, a, b, "C2"))
          color2 = true;
        else if (tagIs(*t, a, b, "/C2"))
          color2 = false;
        else if (tagIs(*t, a, b, "SUP"))
          superscript = true;
        else if (tagIs(*t, a, b, "/SUP"))
          superscript = false;
        else if (tagIs(*t, a, b, "BR"))
          lineFeed = true;
        else if (b - a >= 4 && tagIs(*t, a, a + 4, "IMG=")) {
          // The name lies between "IMG=" and the bracket: for "[IMG=x]" at 0, a is 1 and b is 6,
          // which gives mid(5, 1), "x".
          InlineImage found = findInlineImage(t->mid(a + 4, b - a - 4));
          if (found.image) {
            const CImageLayer& layer = *found.image->layers[0];
            image = found.image;
            isInline = true;
            isRuleImage = found.isRule;
            hi = (layer.height + layer.extraHeight) * s / layer.scale;
            // An image taller than the line raises the line and moves the text to its middle: hi
            // 40, H 16 and A 12 give a shift of 20 + 8 - 12 = 16.
            if (hi > L) {
              shift = hi * 0.5 + H * 0.5 - A;
              L = hi;
            }
            // The flag holds until the line ends: such a line is not aligned, and the glyphs after
            // the image are marked as well.
            if (isRuleImage) {
              shift = 0.0;
              rule = true;
            }
            if (!found.color.isEmpty()) {
              p.colors.add(found.color);
              colorIndex = p.colors.count - 1;
            }
          } else {
            isTag = false;
          }
        } else {
          // An unknown tag is ordinary text: its '[' is drawn and the scan continues with the next
          // character.
          isTag = false;
        }
        if (isTag) next = b + 1;
      }
    }
    if (!isTag) {
      // Superscript wins over bold and italic, and bold with italic has a font slot of its own.
      const int32_t slot = superscript           ? kSuperscript
                           : bold && italic      ? kBoldItalic
                           : bold                ? kBold
                           : italic              ? kItalic
                                                 : kRegular;
      // Control characters get no image and so take no room; codes above kMaxSlot go straight to
      // the missing glyph.
      if (const CFont* font = fonts[slot]; font && c >= 32) {
        if (c <= CImageSet::kMaxSlot) image = font->getImage(int32_t(c));
        if (!image && font->images.count > kMissingGlyph) image = font->getImage(kMissingGlyph);
      }
    }

    double a = 0.0;
    if (image) {
      const CImageLayer& layer = *image->layers[0];
      if (isInline) {
        a = isRuleImage ? 0.0 : std::trunc((layer.width + layer.extraWidth) * s / layer.scale);
      } else {
        const double v = layer.advance * s / layer.scale;
        // Advances are rounded down inside a line and to the nearest at its end: 7.6 counts as 7
        // between letters but as 8 for the last one.
        const bool atLineEnd = k + 1 >= length || t->charAt(k + 1) == '\n';
        a = atLineEnd ? roundHalfAway(v) : std::floor(v);
      }
    }

    double right = pen + a;
    bool broke = false;
    // With advances of 10 and a width of 45, "aa bbb" overflows at the second b. The line is cut
    // to "aa", its width is 21, and the scan resumes at the first b.
    if (textWrapped && right > avail) {
      int32_t at = -1;
      if (c == ' ' && !isTag) {
        if (line->glyphs.count > 0) at = line->glyphs.count;
      } else {
        // Stops at 1, so a break never leaves an empty line. A word without a blank before it is
        // not broken and runs past the edge.
        for (int32_t g = line->glyphs.count - 1; g >= 1 && at < 0; --g)
          if (line->glyphs[g].isBlank) at = g;
      }
      if (at >= 0) {
        line->glyphs.count = at;
        next = breakIndex + 1;
        // The blank at the break is not drawn, so it must not share in the justification.
        --blanks;
        // Height and shift go back too, or a tall image behind the blank would still raise the
        // line it has left.
        L = breakL;
        shift = breakShift;
        pen = right = breakPen;
        broke = true;
        // The scan goes back: a ']' found ahead may not be the first after it.
        closeAt = -1;
      }
    }

    if (lineFeed || broke) {
      line->naturalHeight = L;
      line->startIndex = uint32_t(lineStart);
      line->shift = shift;
      line->width = pen > right ? pen : right;
      if (!rule) {
        line->x = alignedX(line->width);
        // Only wrapped lines are stretched, not the last one or those ended by a line feed. With
        // 100 available, a width of 91 and 3 blanks, each blank gets 3 more.
        if (alignment == kAlignJustify && broke && blanks > 0) line->extraPerBlank = (avail - line->width) / blanks;
      }
      p.lines.add(line);
      // The paragraph owns the line now; clearing the pointer keeps the final delete from freeing
      // it.
      line = nullptr;
      if (next <= length) {
        line = new CTextLine;
        line->paragraph = uint32_t(index);
      }
      L = A + D;
      shift = 0.0;
      rule = false;
      lineStart = next;
      blanks = 0;
      pen = 0.0;
      previousWasGlyph = false;
    } else if (image) {
      CTextGlyph glyph;
      // C2 wins while both color tags are open.
      glyph.colorChoice = color2 ? 2 : color1 ? 1 : 0;
      glyph.image = image;
      glyph.colorIndex = colorIndex;
      glyph.noColor = colorIndex < 0;
      glyph.advance = a;
      glyph.isText = !isInline;
      glyph.isRule = rule;
      glyph.isBlank = c == ' ' && !isTag;
      // The index in the shown text, which differs from the glyph's number in the line once tags
      // have been skipped.
      glyph.index = uint32_t(k);
      // Superscript sits half a font height higher, and an inline image is centred on the height
      // of a text line.
      if (!isInline)
        glyph.shiftY = textShift - (superscript ? H * 0.5 : 0.0);
      else
        glyph.shiftY = isRuleImage ? m : m + (A + D) * 0.5 - hi * 0.5;
      line->glyphs.add(glyph);
      pen = right;
      previousWasGlyph = true;
    } else {
      previousWasGlyph = false;
    }
    k = next;
  }
  delete line;
}

void CTextWrapper::getTextSize(double& outWidth, double& outHeight) {
  // Pending changes are laid out first, so a caller need not call updateLayout itself.
  updateLayout();
  outWidth = widestLine;
  outHeight = textHeight;
}

void CTextWrapper::dumpLayout(CStringArray& out) {
  if (!fonts[kRegular]) return;
  const double s = getScale();
  const double m = roundHalfAway(lineHeightModifier * 0.5 * s);
  out.add(CString("FontAscent ") + hundredths(lineHeight));
  out.add(CString("FontDescent ") + hundredths(descent));
  out.add(CString("FontHeight ") + hundredths(fontHeight));
  out.add(CString("LineHeightModifier ") + hundredths(2.0 * m) + " (original " + hundredths(lineHeightModifier) +
          ", winscale " + hundredths(s) + ")");
  // The paragraphs and lines are read only after this, since a layout replaces the line objects.
  updateLayout();
  out.add(CString("TextSize ") + hundredths(widestLine) + " x " + hundredths(textHeight));
  out.add(CString("AvailableHeight ") + hundredths(availableHeight));
  out.add(CString("AlignOffsetY ") + hundredths(alignOffsetY));
  for (int32_t p = 0; p < paragraphs.count; ++p) {
    const CString name = CString("Paragraph[") + CString::fromInt(p) + "]";
    out.add(name + ".StartY " + hundredths(paragraphs[p]->y));
    for (int32_t l = 0; l < paragraphs[p]->lines.count; ++l) {
      const CTextLine& line = *paragraphs[p]->lines[l];
      const CString lineName = name + ".Line[" + CString::fromInt(l) + "]";
      out.add(lineName + ".StartY " + hundredths(line.y));
      out.add(lineName + ".Height " + hundredths(line.height));
      // Numbers the glyphs of the line, not the characters of the text: tags have no entry.
      for (int32_t g = 0; g < line.glyphs.count; ++g)
        out.add(lineName + ".Char[" + CString::fromInt(g) + "].ShiftY " + hundredths(line.glyphs[g].shiftY));
    }
  }
}

} // namespace zel
