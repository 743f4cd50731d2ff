/*
 * Keeps a list of paragraphs and turns pointer positions and text indices into carets, selections
 * and a hovered or selected row for the owning view. Edits to the list queue paragraph indices in
 * the dirty list and raise flags, and lookups call updateLayout before they read lines, so
 * measured geometry is brought up to date on demand. A caret position holds a character index plus
 * the y of its line, and the line is found again from that y. Changes to the caret, selection or
 * row are repainted through invalidateViewRect, which has the view place its highlight layers
 * first.
 */
#include "UI/CTextWrapper.h"

#include <cstring>
#include <utility>

#include "UI/CTextView.h"
#include "UI/CViewAreaGraph.h"

namespace zel {

CTextWrapper::CTextWrapper(CTextView* owner) : view(owner) {}

CTextWrapper::~CTextWrapper() {
  acceptSet.clear();
  resizeUndoList(0);
  dirtyList.count = 0;
  for (int32_t i = paragraphs.count - 1; i >= 0; --i) delete paragraphs[i];
  paragraphs.count = 0;
  lineMap.clear();
}

// ---- paragraph list

void CTextWrapper::newParagraph() {
  // The record is not queued for layout here; addParagraph gets that from setParagraphText, which
  // adds the index to the dirty list.
  paragraphs.add(new CTextParagraph);
  positionsDirty = true;
}

int32_t CTextWrapper::addParagraph(const CString& text) {
  newParagraph();
  const int32_t index = paragraphs.count - 1;
  setParagraphText(index, text);
  return index;
}

// An index outside the list yields the shared default paragraph, so callers can read the text or
// flags of index -1 without a range check. What is written through that reference does not reach
// the list.
CTextParagraph& CTextWrapper::getParagraph(int32_t index) {
  return index >= 0 && index < paragraphs.count ? *paragraphs[index] : defaultParagraph;
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text) {
  // Indexes come from events and stale selections: one out of range is no
  // paragraph to change.
  if (index < 0 || index >= paragraphs.count) return;
  CTextParagraph& p = *paragraphs[index];
  p.unavailable = false;
  // The given text is kept whole, while text loses the unavailable mark and is then cut to the
  // length limit. The mark therefore does not use up any of the allowed length.
  p.givenText = text;
  const int32_t markLength = int32_t(std::strlen(kUnavailableMark));
  if (text.getLength() >= markLength && text.mid(0, markLength).equals(kUnavailableMark)) {
    p.unavailable = true;
    p.text = text.mid(markLength);
  } else {
    p.text = text;
  }
  if (maxParagraphLength > 0 && p.text.getLength() > maxParagraphLength) p.text = p.text.mid(0, maxParagraphLength);
  dirtyList.add(index);
}

// Compares with the stored text, that is after the mark was taken off and the length cut. An equal
// text queues no layout; the result tells whether the paragraph was set.
bool CTextWrapper::updateParagraphText(int32_t index, const CString& text) {
  if (index < 0 || index >= paragraphs.count) return false;
  if (paragraphs[index]->text.compare(text) == 0) return false;
  setParagraphText(index, text);
  return true;
}

void CTextWrapper::insertParagraphRecord(int32_t index) {
  if (index < 0) index = 0;
  if (index > paragraphs.count) index = paragraphs.count;
  // The empty slot only makes room: the records from index on move up by one, last first so that
  // none is overwritten, and the new record takes the gap. With dirty indices 1, 2 and 5, an
  // insert at 2 leaves 1, 3 and 6 waiting.
  paragraphs.add(nullptr);
  for (int32_t i = paragraphs.count - 1; i > index; --i) paragraphs[i] = paragraphs[i - 1];
  paragraphs[index] = new CTextParagraph;
  // A paragraph waiting for its layout keeps waiting where it moved to.
  for (int32_t& dirty : dirtyList)
    if (dirty >= index) ++dirty;
  // The active index stays: the paragraph that moved off it loses the prefix,
  // the one now on it gains it.
  if (activeParagraph >= index) {
    // With paragraph 3 active, an insert at 1 moves the old active paragraph to 4 and puts another
    // on 3, so both 3 and 4 need a new layout.
    dirtyList.add(activeParagraph);
    dirtyList.add(activeParagraph + 1);
  }
  positionsDirty = true;
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text) {
  // Limited here as well as in insertParagraphRecord, because setParagraphText ignores an index
  // out of range and the renumbering below starts from the same value.
  if (index < 0) index = 0;
  if (index > paragraphs.count) index = paragraphs.count;
  insertParagraphRecord(index);
  setParagraphText(index, text);
  // Lines carry the number of their paragraph, which hit tests read back. Those behind the
  // insertion have moved up by one and would otherwise report their predecessor.
  for (int32_t i = index + 1; i < paragraphs.count; ++i)
    for (CTextLine* line : paragraphs[i]->lines) line->paragraph = uint32_t(i);
  positionsDirty = true;
}

void CTextWrapper::removeParagraph(int32_t index) {
  if (index < 0 || index >= paragraphs.count) return;
  // The map must not hand out the lines going now; the next pass refills it.
  lineMap.clear();
  delete paragraphs[index];
  // A paragraph waiting for its layout keeps waiting where it moved to.
  int32_t kept = 0;
  // Compacts the list in place: removing paragraph 2 from the waiting indices 1, 2 and 5 leaves 1
  // and 4.
  for (int32_t dirty : dirtyList)
    if (dirty != index) dirtyList[kept++] = dirty > index ? dirty - 1 : dirty;
  dirtyList.count = kept;
  // The active index stays while paragraphs move down. With 5 active and 2 removed, the formerly
  // active paragraph is now 4 and a new one sits on 5, so both are queued. When the active
  // paragraph itself goes, only its successor on the same index changes.
  if (activeParagraph > index) {
    dirtyList.add(activeParagraph - 1);
    dirtyList.add(activeParagraph);
  } else if (activeParagraph == index) {
    dirtyList.add(activeParagraph);
  }
  for (int32_t i = index; i + 1 < paragraphs.count; ++i) paragraphs[i] = paragraphs[i + 1];
  --paragraphs.count;
  for (int32_t i = index; i < paragraphs.count; ++i)
    for (CTextLine* line : paragraphs[i]->lines) line->paragraph = uint32_t(i);
  positionsDirty = true;
}

void CTextWrapper::clearParagraphs() {
  // Emptied before the paragraphs are deleted, so that no lookup can reach their lines. The
  // waiting indices are dropped too, since they name paragraphs that no longer exist.
  lineMap.clear();
  for (int32_t i = paragraphs.count - 1; i >= 0; --i) delete paragraphs[i];
  paragraphs.count = 0;
  dirtyList.count = 0;
  positionsDirty = true;
  relayoutAll = true;
}

void CTextWrapper::setActiveParagraph(int32_t index) {
  if (index == activeParagraph) return;
  // Both the paragraph losing the active prefix and the one gaining it must be laid out again. The
  // forced area update makes the view take part in the next layout.
  dirtyList.add(activeParagraph);
  dirtyList.add(index);
  activeParagraph = index;
  if (view && view->viewArea && view->viewArea->graph) {
    view->viewArea->forceUpdate = true;
    view->viewArea->graph->addChangedArea(view->viewArea);
  }
}

bool CTextWrapper::selectParagraph(int32_t index) {
  // Choosing an unavailable paragraph keeps the current selection, unless that one has become
  // unavailable too, which clears it. With 2 selected, choosing unavailable 5 gives 2 again and
  // returns false; if 2 is unavailable as well, the selection becomes -1.
  if (index >= 0 && index < paragraphs.count && paragraphs[index]->unavailable)
    index = getParagraph(selectedParagraph).unavailable ? -1 : selectedParagraph;
  if (!selectable || index == selectedParagraph) return false;
  // The row is repainted once under the old index and once under the new one, so the old highlight
  // is removed as well as the new one drawn.
  invalidateParagraph(selectedParagraph);
  selectedParagraph = index;
  invalidateParagraph(selectedParagraph);
  return true;
}

CTextLine* CTextWrapper::findLineAtY(double y, bool allowSeparator) {
  updateLayout();
  // A single line answers for every y above its bottom edge, negative ones included, and the
  // separator test is not applied to it.
  if (lineMap.count == 1) {
    CTextLine* line = lineMap.first()->value;
    return y < line->y + line->height ? line : nullptr;
  }
  if (y < 0.0) return nullptr;
  auto* node = lineMap.firstAfter(y);
  // Steps back from the line after y to the one that may contain it; with nothing after y that is
  // the last line. The range test below then rejects gaps: for lines at 0 and 20, each 16 high, y
  // 18 finds the first line but returns null.
  node = node ? lineMap.prev(node) : lineMap.last();
  if (!node) node = lineMap.first();
  if (!node) return nullptr;
  CTextLine* line = node->value;
  if (!(line->y <= y && y < line->y + line->height)) return nullptr;
  if (!allowSeparator && getParagraph(int32_t(line->paragraph)).text.equals(kSeparatorItem)) return nullptr;
  return line;
}

// Empty space and separators count as unavailable too, so the press and release handlers ignore
// them. The x coordinate plays no part.
bool CTextWrapper::isUnavailableAt(double, double y) {
  CTextLine* line = findLineAtY(y, false);
  return !line || getParagraph(int32_t(line->paragraph)).unavailable;
}

void CTextWrapper::invalidateParagraph(int32_t index) {
  if (!view || index < 0 || index >= paragraphs.count) return;
  updateLayout();
  const CTextParagraph& p = *paragraphs[index];
  // Reaches 4 units past the text width on both sides and one below the row. The layout is updated
  // first because the rectangle uses the paragraph's measured y and height.
  invalidateViewRect({-4.0, p.y, width + 8.0, p.height + 1.0});
}

void CTextWrapper::invalidateViewRect(const CViewAreaRect& rect) {
  if (!view) return;
  view->updateHighlightLayers();
  view->invalidateRect(rect);
}

// ---- caret and selection

CTextLine* CTextWrapper::getPositionLine(const CTextPosition& position, bool allowSeparator) {
  // The two marker values stand for no line and are no coordinates, so they must not reach the
  // lookup by y.
  if (position.lineY == CTextPosition::kNoLine || position.lineY == CTextPosition::kNoCaret) return nullptr;
  return findLineAtY(position.lineY, allowSeparator);
}

void CTextWrapper::invalidateCaret(const CTextPosition& position) {
  if (!view) return;
  if (CTextLine* line = getPositionLine(position, true)) invalidateViewRect({position.x, line->y, 2.0, line->height});
}

void CTextWrapper::invalidateSelection() {
  if (!view) return;
  for (const CViewAreaRect& r : selectionRects) invalidateViewRect(r);
}

void CTextWrapper::showCaret(bool selectAllText, bool pending) {
  // The hold makes the next blinkCaret call only clear it, so a caret just shown stays visible for
  // one extra tick.
  caretVisible = caretHold = true;
  escapeFlag = false;
  invalidateCaret(caret);
  if (selectAllText && !readOnly) {
    // While pending, the press that follows selects everything again and drags leave the selection
    // alone; mouseRelease ends this state.
    selectAllPending = pending;
    selectAll(true);
  }
}

void CTextWrapper::hideCaret() {
  caretVisible = caretHold = false;
  // Must come before the reset below, since the rectangle to repaint is found from the old caret
  // position.
  invalidateCaret(caret);
  caret = CTextPosition();
  collapseSelection(true);
}

void CTextWrapper::blinkCaret() {
  if (caretHold) {
    caretHold = false;
    return;
  }
  caretVisible = !caretVisible;
  invalidateCaret(caret);
}

void CTextWrapper::refreshCaret() {
  const int32_t p = caretParagraph();
  if (p < 0) return;
  // Works out x and line y again from the character index, for use after the geometry has changed.
  // The remembered x is left as it was.
  setPositionFromIndex(p, int32_t(caret.index), caret, true, false, false);
}

int32_t CTextWrapper::caretParagraph() {
  CTextLine* line = getPositionLine(caret, true);
  return line ? int32_t(line->paragraph) : -1;
}

void CTextWrapper::collapseSelection(bool invalidateOld) {
  if (invalidateOld) invalidateSelection();
  // With both ends on the caret the rectangles come out empty. Passing false for invalidateOld
  // leaves out the repaint of the area they covered before.
  selectionAnchor = selectionEnd = caret;
  updateSelectionRects();
  invalidateSelection();
}

void CTextWrapper::setSelectionEnd(const CTextPosition& position) {
  invalidateSelection();
  selectionEnd = position;
  updateSelectionRects();
  invalidateSelection();
}

void CTextWrapper::updateSelectionRects() {
  for (CViewAreaRect& r : selectionRects) r = CViewAreaRect();
  if (readOnly) return;
  CTextLine* anchorLine = getPositionLine(selectionAnchor, true);
  CTextLine* endLine = getPositionLine(selectionEnd, true);
  if (!anchorLine || !endLine || isSamePosition(selectionAnchor, selectionEnd)) return;
  // The anchor may lie behind the end after a backward drag, so the ends are ordered by paragraph,
  // then by character index, before the rectangles are built.
  const bool anchorFirst = anchorLine->paragraph < endLine->paragraph ||
                           (anchorLine->paragraph == endLine->paragraph && selectionAnchor.index <= selectionEnd.index);
  const CTextPosition& first = anchorFirst ? selectionAnchor : selectionEnd;
  const CTextPosition& last = anchorFirst ? selectionEnd : selectionAnchor;
  const CTextLine* firstLine = anchorFirst ? anchorLine : endLine;
  const CTextLine* lastLine = anchorFirst ? endLine : anchorLine;
  if (firstLine == lastLine) {
    selectionRects[0] = {first.x, firstLine->y, last.x - first.x + 1.0, firstLine->height};
    return;
  }
  // Across lines the selection is the rest of the first line, a full-width block and the start of
  // the last line. With width 200, 16-high lines at 0, 16 and 32, and a selection from x 50 to x
  // 30, this gives {50, 0, 150, 16}, {0, 16, 200, 16} and {0, 32, 31, 16}.
  selectionRects[0] = {first.x, firstLine->y, width - first.x, firstLine->height};
  selectionRects[2] = {0.0, lastLine->y, last.x + 1.0, lastLine->height};
  const double bottom = firstLine->y + firstLine->height;
  if (lastLine->y - bottom >= 0.0) selectionRects[1] = {0.0, bottom, width, lastLine->y - bottom};
}

void CTextWrapper::selectAll(bool moveCaret) {
  if (moveCaret) {
    // The end of the first line. Lines sit half their height's rounding below
    // the top of their slot, so the first line is taken as such rather than
    // looked up at y 0, where it is not found.
    updateLayout();
    CTextLine* first = lineMap.first() ? lineMap.first()->value : nullptr;
    while (first && first->previous) first = first->previous;
    CTextPosition end = caret;
    // The large x is meant to lie beyond the last glyph, which makes the walk end behind it.
    setPositionFromLineX(first, end, false, true, 9999.0);
    if (!isSamePosition(end, caret)) {
      invalidateCaret(caret);
      caret = end;
      invalidateCaret(caret);
      collapseSelection(true);
    }
  }
  invalidateSelection();
  const int32_t last = paragraphs.count - 1;
  setPositionFromIndex(0, 0, selectionAnchor, false, false, false);
  // An empty list gives last as -1; the default paragraph then supplies the length, and
  // normalizePosition turns the result into paragraph 0, index 0.
  setPositionFromIndex(last < 0 ? 0 : last, getParagraph(last).text.getLength(), selectionEnd, false, false, false);
  updateSelectionRects();
  invalidateSelection();
}

// Places a position at the glyph boundary nearest to x. Without a line only the line y is changed,
// to the no-line marker; index and x keep their values.
void CTextWrapper::setPositionFromLineX(CTextLine* line, CTextPosition& position, bool invalidate, bool setRemembered,
                                        double x) {
  if (invalidate) invalidateCaret(position);
  if (line) {
    position.lineY = line->y;
    double pen = line->x;
    const int32_t n = line->glyphs.count;
    int32_t passed = 0;
    for (; passed < n; ++passed) {
      const CTextGlyph& g = line->glyphs[passed];
      // A glyph's middle decides the side. With glyphs 10 wide starting at 0, x 14 stops before
      // the second glyph at pen 10, while x 16 passes it and ends at pen 20.
      if (pen + g.advance * 0.5 > x) break;
      pen += g.advance;
      if (pen > x) {
        ++passed;
        break;
      }
      if (g.isBlank) pen += line->extraPerBlank;
    }
    if (n == 0)
      position.index = line->startIndex;
    else if (passed < n)
      position.index = line->glyphs[passed].index;
    else
      position.index = line->glyphs[n - 1].index + 1;
    position.x = pen > 0.0 ? pen : 0.0;
  } else {
    position.lineY = CTextPosition::kNoLine;
  }
  if (setRemembered) position.rememberedX = position.x;
  if (invalidate) invalidateCaret(position);
}

void CTextWrapper::setPositionFromIndex(int32_t paragraph, int32_t index, CTextPosition& position, bool invalidate,
                                        bool setRemembered, bool after) {
  if (invalidate) invalidateCaret(position);
  // Brings the pair into range first, so that an index past either end of its paragraph moves into
  // a neighbouring one.
  normalizePosition(paragraph, index);
  updateLayout();
  const CTextParagraph& p = getParagraph(paragraph);
  const CTextLine* used = nullptr;
  double pen = 0.0;
  const uint32_t target = uint32_t(index);
  for (int32_t l = 0; l < p.lines.count; ++l) {
    const CTextLine* line = p.lines[l];
    if (line->startIndex > target) break;
    used = line;
    pen = line->x;
    // With after, a line's last glyph holds the position only when no later
    // line of the paragraph starts at or before it.
    const bool lastLineHere = l + 1 >= p.lines.count || p.lines[l + 1]->startIndex > target;
    const int32_t n = line->glyphs.count;
    int32_t stop = -1;
    for (int32_t g = 0; g < n && stop < 0; ++g) {
      const CTextGlyph& glyph = line->glyphs[g];
      // The two modes differ where an index has no glyph. With glyph indices 0, 1 and 4 and target
      // 2, the plain mode goes forward to 4, while after goes back to 1. The position is the left
      // edge of the chosen glyph.
      const bool stops = after ? (g + 1 == n ? lastLineHere : line->glyphs[g + 1].index > target) : glyph.index >= target;
      if (stops) {
        stop = g;
        break;
      }
      pen += glyph.advance;
      if (glyph.isBlank) pen += line->extraPerBlank;
    }
    if (stop >= 0) {
      index = int32_t(line->glyphs[stop].index);
      break;
    }
  }
  position.index = uint32_t(index);
  // If no glyph stops the search, as at the end of the text, the pen is left at the end of the
  // last line reached. A paragraph without lines gives the no-line marker.
  position.lineY = used ? used->y : CTextPosition::kNoLine;
  position.x = pen;
  if (setRemembered) position.rememberedX = position.x;
  if (invalidate) invalidateCaret(position);
}

// Treats the paragraphs as one text with a single break between neighbours. For lengths 3 and 5,
// (0, 4) becomes (1, 0) and (1, -1) becomes (0, 3). Beyond the first or last paragraph the
// position is held at the start or end of the text.
void CTextWrapper::normalizePosition(int32_t& paragraph, int32_t& index) {
  const int32_t count = paragraphs.count;
  if (count == 0 || paragraph < 0) {
    paragraph = 0;
    index = 0;
    return;
  }
  if (paragraph >= count) {
    paragraph = count - 1;
    index = paragraphs[paragraph]->text.getLength();
    return;
  }
  for (;;) {
    const int32_t length = paragraphs[paragraph]->text.getLength();
    if (index < 0) {
      if (paragraph == 0) {
        index = 0;
        return;
      }
      --paragraph;
      index += paragraphs[paragraph]->text.getLength() + 1;
    } else if (index > length) {
      if (paragraph + 1 >= count) {
        index = length;
        return;
      }
      index -= length + 1;
      ++paragraph;
    } else {
      return;
    }
  }
}

void CTextWrapper::orderPositions(int32_t& p1, int32_t& i1, int32_t& p2, int32_t& i2) {
  // Both pairs are normalized before the comparison, since one place can be written in two ways:
  // with a first paragraph of length 3, (0, 4) and (1, 0) are equal.
  normalizePosition(p1, i1);
  normalizePosition(p2, i2);
  if (p1 > p2 || (p1 == p2 && i1 > i2)) {
    std::swap(p1, p2);
    std::swap(i1, i2);
  }
}

bool CTextWrapper::isSamePosition(const CTextPosition& a, const CTextPosition& b) {
  // The index counts within one paragraph, so the line y is needed to tell paragraphs apart.
  // Coordinates are computed doubles and are compared with a tolerance; the remembered x is
  // ignored.
  return a.index == b.index && CViewAreaGraph::nearlyEqual(a.lineY, b.lineY) && CViewAreaGraph::nearlyEqual(a.x, b.x);
}

// Positive n moves down and negative n up, stopping at the first or last line when there are
// fewer. A null line stays null.
CTextLine* CTextWrapper::moveLines(CTextLine* line, int32_t n) {
  for (; line && n > 0 && line->next; --n) line = line->next;
  for (; line && n < 0 && line->previous; ++n) line = line->previous;
  return line;
}

// ---- pointer input

void CTextWrapper::mouseMove(bool dragging, double x, double y) {
  if (hoverable) {
    int32_t hovered = -1;
    if (x >= 0.0 && x <= width)
      if (CTextLine* line = findLineAtY(y, false); line && !getParagraph(int32_t(line->paragraph)).unavailable)
        hovered = int32_t(line->paragraph);
    // Both rows are repainted only when the hovered paragraph changes. An old index that is now
    // out of range is ignored by invalidateParagraph.
    if (hovered != hoveredParagraph) {
      invalidateParagraph(hoveredParagraph);
      hoveredParagraph = hovered;
      invalidateParagraph(hoveredParagraph);
    }
  }
  if (dragging && !selectAllPending) {
    CTextPosition end;
    end.rememberedX = 0.0;
    setPositionFromLineX(findLineAtY(y, false), end, false, false, x);
    // A drag over empty space or a separator finds no line and keeps the last selection end.
    if (end.lineY != CTextPosition::kNoLine) setSelectionEnd(end);
  }
}

void CTextWrapper::mousePress(bool doubleClick, double x, double y) {
  if (isUnavailableAt(x, y)) return;
  if (!readOnly) {
    if (doubleClick) {
      selectAll(true);
    } else {
      setPositionFromLineX(findLineAtY(y, false), caret, true, true, x);
      collapseSelection(true);
    }
  }
  // The click above has just collapsed the selection, so a pending select-all is applied again. It
  // leaves the caret where the click put it.
  if (selectAllPending) selectAll(false);
}

void CTextWrapper::mouseRelease(double x, double y) {
  if (isUnavailableAt(x, y)) return;
  if (CTextLine* line = findLineAtY(y, false)) selectParagraph(int32_t(line->paragraph));
  // The pending state lasts until the first release over an available paragraph; a release
  // elsewhere returns above and keeps it.
  if (selectAllPending) {
    selectAllPending = false;
    selectAll(false);
  }
}

} // namespace zel
