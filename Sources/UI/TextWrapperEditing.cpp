// CTextWrapper: the key dispatcher, insertion and deletion, the clipboard,
// the accept set and the undo history.

#include "Core/Clipboard.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace zel {

namespace {

// The highest code typed as a character.
constexpr uint32_t kLastTyped = 0xDFFF;
// Room when there is no max paragraph length.
constexpr int32_t kNoLimit = 999999999;

// A UTF-16 unit of a pair on its own (a key beyond the Basic Multilingual
// Plane arrives as its first unit): stored, it would become invalid UTF-8 in
// names and files.
bool isSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

} // namespace

// ---- accept set

void CTextWrapper::setAcceptChars(const CString& text) {
  // An empty text leaves the set empty, which isCharAccepted takes as no restriction rather than
  // as nothing allowed.
  acceptSet.clear();
  for (int32_t i = 0; i < text.getLength(); ++i) {
    const uint32_t c = text.charAt(i);
    if (c >= 1 && c <= kLastTyped && !isSurrogate(c)) acceptSet.findOrInsert(int32_t(c))->value = true;
  }
}

// Only codes from 1 to 0xD7FF can pass, because the surrogates fill the range just below 0xE000.
// An empty set accepts all of them.
bool CTextWrapper::isCharAccepted(uint32_t codePoint) const {
  if (codePoint < 1 || codePoint >= 0xE000 || isSurrogate(codePoint)) return false;
  return acceptSet.count == 0 || acceptSet.find(int32_t(codePoint));
}

// ---- insertion and deletion

void CTextWrapper::replaceParagraphText(int32_t paragraph, const CString& text) {
  // Invalidated before and after the change, since the old and the new text may cover different
  // areas.
  invalidateParagraph(paragraph);
  updateParagraphText(paragraph, text);
  invalidateParagraph(paragraph);
}

// Goes through insertText, so a single character obeys the same length limit and history rules as
// longer text.
void CTextWrapper::insertChar(uint32_t codePoint, bool advance) {
  CString text;
  text.appendCodePoint(codePoint);
  insertText(text, advance);
}

// Inserts at the caret and cuts the text to the room left: with a limit of 10 and 8 characters
// stored, "abcde" goes in as "ab". A full paragraph returns before beginEdit, so the history is
// not touched either.
void CTextWrapper::insertText(const CString& text, bool advance) {
  const int32_t p = caretParagraph();
  if (p < 0 || p >= paragraphs.count) return;
  // A reference into the paragraph: the new string must be fully built from it before the
  // paragraph's text is replaced, and it is not read after that.
  const CString& stored = paragraphs[p]->text;
  const int32_t limit = maxParagraphLength > 0 ? maxParagraphLength : kNoLimit;
  if (stored.getLength() >= limit) return;
  const int32_t room = limit - stored.getLength();
  const CString inserted = text.getLength() > room ? text.mid(0, room) : text;
  const int32_t at = int32_t(caret.index);
  beginEdit();
  replaceParagraphText(p, stored.mid(0, at) + inserted + stored.mid(at));
  if (advance) setPositionFromIndex(p, at + inserted.getLength(), caret, true, true, false);
}

void CTextWrapper::splitParagraph() {
  const int32_t p = caretParagraph();
  if (p < 0 || p >= paragraphs.count) return;
  const int32_t at = int32_t(caret.index);
  // Both halves are copied before the paragraphs shift. With the caret at 2, "abcd" becomes "ab"
  // and "cd".
  const CString head = paragraphs[p]->text.mid(0, at), tail = paragraphs[p]->text.mid(at);
  beginEdit();
  invalidateParagraph(p);
  // The empty paragraph goes in at p and pushes the old one to p + 1, where the tail then replaces
  // its text.
  insertParagraph(p, CString());
  setParagraphText(p, head);
  setParagraphText(p + 1, tail);
  invalidateParagraph(p);
  invalidateParagraph(p + 1);
  setPositionFromIndex(p + 1, 0, caret, true, true, false);
}

// Hands back the ordered start in p and i, even when there is nothing to delete, and leaves the
// caret for the caller to place. The start of the first paragraph is joined to the rest of the
// last: "hello", "mid", "world" from (0, 2) to (2, 3) leaves "held".
void CTextWrapper::deleteRange(int32_t p1, int32_t i1, int32_t p2, int32_t i2, int32_t& p, int32_t& i) {
  orderPositions(p1, i1, p2, i2);
  p = p1;
  i = i1;
  if (paragraphs.count == 0 || (p1 == p2 && i1 == i2)) return;
  // Built first, because the loop below removes the paragraph that supplies the second half.
  const CString joined = paragraphs[p1]->text.mid(0, i1) + paragraphs[p2]->text.mid(i2);
  beginEdit();
  invalidateCaret(caret);
  invalidateParagraph(p1);
  // Runs from the last paragraph down, so that a removal does not shift the indexes still to be
  // removed.
  for (int32_t k = p2; k > p1; --k) {
    invalidateParagraph(k);
    removeParagraph(k);
  }
  setParagraphText(p1, joined);
  invalidateParagraph(p1);
}

// The count is signed: at index 5, a count of -1 gives the range 5 to 4, which deleteRange orders
// to 4 and 5, and the caret ends at 4.
void CTextWrapper::deleteChars(const CTextPosition& position, int32_t count) {
  if (count == 0) return;
  CTextLine* line = getPositionLine(position, true);
  if (!line) return;
  // The position may be the caret itself, as handleKey passes it, so its index is read before the
  // caret is moved.
  const int32_t paragraph = int32_t(line->paragraph), index = int32_t(position.index);
  int32_t p = 0, i = 0;
  deleteRange(paragraph, index, paragraph, index + count, p, i);
  setPositionFromIndex(p, i, caret, true, true, false);
  collapseSelection(true);
}

// With snapshot set, the history gets a state even when nothing is selected, because callers such
// as Tab, Enter and Paste insert text right afterwards and need that state for undo.
void CTextWrapper::deleteSelection(bool snapshot) {
  if (snapshot) pushUndoState();
  CTextLine* anchorLine = getPositionLine(selectionAnchor, true);
  CTextLine* endLine = getPositionLine(selectionEnd, true);
  if (anchorLine && endLine && !isSamePosition(selectionAnchor, selectionEnd)) {
    int32_t p = 0, i = 0;
    deleteRange(int32_t(anchorLine->paragraph), int32_t(selectionAnchor.index), int32_t(endLine->paragraph),
                int32_t(selectionEnd.index), p, i);
    setPositionFromIndex(p, i, caret, true, true, false);
  }
  collapseSelection(true);
}

// Returns a signed number of characters up to a blank or the paragraph's edge. In "ab cd", forward
// from 0 gives 2, just before the blank, and from 2 gives 3, the end. Backward from 5 gives -2,
// just after the blank, and from 3 gives -3.
int32_t CTextWrapper::wordDistance(const CTextPosition& position, int32_t direction) {
  if (direction == 0) return 0;
  CTextLine* line = getPositionLine(position, true);
  if (!line) return 0;
  const int32_t d = direction > 0 ? 1 : -1;
  // The loop steps before it tests, so the character next to the caret is skipped. A caret beside
  // a blank therefore moves on past it instead of stopping at once.
  int32_t p = int32_t(line->paragraph), i = int32_t(position.index) - (d < 0 ? 1 : 0), n = 0;
  for (;;) {
    i += d;
    normalizePosition(p, i);
    n += d;
    // The extra step takes in the character at index 0; the forward case below does the same for
    // the last character.
    if (d < 0 && i < 1) return n - 1;
    const CString& text = getParagraph(p).text;
    if (d > 0 && i >= text.getLength() - 1) return n + 1;
    if (text.charAt(i) == ' ') return n;
  }
}

// ---- clipboard

void CTextWrapper::copySelection() {
  CTextLine* anchorLine = getPositionLine(selectionAnchor, true);
  CTextLine* endLine = getPositionLine(selectionEnd, true);
  // An empty selection leaves the clipboard as it was.
  if (!anchorLine || !endLine || isSamePosition(selectionAnchor, selectionEnd)) return;
  int32_t p1 = int32_t(anchorLine->paragraph), i1 = int32_t(selectionAnchor.index);
  int32_t p2 = int32_t(endLine->paragraph), i2 = int32_t(selectionEnd.index);
  orderPositions(p1, i1, p2, i2);
  if (p1 == p2) {
    clipboardPutText(getParagraph(p1).text.mid(i1, i2 - i1));
    return;
  }
  CString joined;
  for (int32_t p = p1; p <= p2; ++p) {
    const CString& text = getParagraph(p).text;
    CString part = p == p1 ? text.mid(i1) : p == p2 ? text.mid(0, i2) : text;
    // Paragraphs are separated by line ends here, so a line break inside one is written as [BR];
    // paste turns it back into a break instead of a new paragraph.
    part.replaceAll("\n", "[BR]");
    if (p > p1) joined += "\r\n";
    joined += part;
  }
  clipboardPutText(joined);
}

void CTextWrapper::paste() {
  CString text;
  clipboardGetText(text);
  // A line feed passes this filter only if the set holds it. Without it, pasted lines run together
  // into one paragraph.
  if (acceptSet.count > 0) {
    CString kept;
    for (int32_t i = 0; i < text.getLength(); ++i)
      if (isCharAccepted(text.charAt(i))) kept.appendCodePoint(text.charAt(i));
    text = kept;
  }
  CStringArray parts;
  // Each line becomes a paragraph: "a\r\nb" inserts "a", splits, then inserts "b". The length
  // limit applies to each paragraph on its own.
  text.split(parts, '\n', true, true);
  for (int32_t k = 0; k < parts.count; ++k) {
    CString part = *parts[k];
    part.replaceAll("\r", "");
    part.replaceAll("[BR]", "\n");
    insertText(part, true);
    // No split after the last part, so the text that followed the caret stays joined to it.
    if (k + 1 < parts.count) splitParagraph();
  }
  collapseSelection(true);
}

// ---- undo history

int32_t CTextWrapper::lineNumberOf(const CTextLine* line) {
  // States keep a line's number instead of its pointer, because restoring rebuilds the lines. -1
  // stands for no line.
  if (!line) return -1;
  int32_t n = 0;
  for (const CTextLine* l = line->previous; l; l = l->previous) ++n;
  return n;
}

void CTextWrapper::resizeUndoList(int32_t count) {
  // The history owns its states: shrinking deletes from the end, growing fills up with empty ones,
  // so no slot is null.
  if (count < 0) count = 0;
  while (undoHistory.count > count) delete undoHistory[--undoHistory.count];
  while (undoHistory.count < count) undoHistory.add(new CTextUndoState);
}

void CTextWrapper::pushUndoState() {
  auto* state = new CTextUndoState;
  state->caret = caret;
  state->lineNumber = lineNumberOf(getPositionLine(caret, true));
  for (const CTextParagraph* p : paragraphs) state->texts.add(p->text);
  // Everything newer than the new position is dropped. At position 2 of 5 states, the position
  // becomes 3, the list is cut to 4, and slot 3 is replaced by this state.
  ++undoPosition;
  resizeUndoList(undoPosition + 1);
  delete undoHistory[undoPosition];
  undoHistory[undoPosition] = state;
  undoTopIsCurrent = false;
}

void CTextWrapper::beginEdit() {
  // Set by undo and cleared by the first edit after it, so the repeated calls of one paste adjust
  // the history once.
  if (!undoTopIsCurrent) return;
  // The snapshot after the undo position holds the text as it is before this
  // edit: it stays as the state to undo to; the newer ones go.
  ++undoPosition;
  // With states 0 to 3 and position 1, the position becomes 2 and state 3 is deleted.
  resizeUndoList(undoPosition + 1);
  undoTopIsCurrent = false;
}

void CTextWrapper::restoreUndoState(int32_t index) {
  if (index < 0 || index >= undoHistory.count) return;
  const CTextUndoState& state = *undoHistory[index];
  clearParagraphs();
  for (const CString* text : state.texts) addParagraph(*text);
  // The lines must exist before the caret can be placed on one of them.
  updateLayout();
  caret.index = state.caret.index;
  caret.x = state.caret.x;
  caret.rememberedX = state.caret.rememberedX;
  CTextLine* line = lineMap.first() ? lineMap.first()->value : nullptr;
  // The first line is the one without a previous link (keys of no-height
  // lines may hide some from the map).
  while (line && line->previous) line = line->previous;
  if (state.lineNumber < 0) line = nullptr;
  // May run off the end when there are fewer lines than the state recorded; the caret then gets
  // kNoLine.
  for (int32_t n = 0; line && n < state.lineNumber; ++n) line = line->next;
  caret.lineY = line ? line->y : CTextPosition::kNoLine;
  selectionAnchor = selectionEnd = caret;
  updateSelectionRects();
  invalidateSelection();
  if (view) view->invalidate();
}

void CTextWrapper::undo() {
  // With states 0 and 1 at position 1, the first undo stores the present text in slot 2, restores
  // slot 1 and leaves position 0. Further undos only step down.
  if (undoPosition < 0) return;
  if (!undoTopIsCurrent) {
    // The text as the newest edit left it, for redo to return to.
    const int32_t position = undoPosition;
    // pushUndoState moves the position and clears the flag, so both are set again below.
    pushUndoState();
    undoPosition = position;
    undoTopIsCurrent = true;
  }
  restoreUndoState(undoPosition);
  --undoPosition;
}

void CTextWrapper::redo() {
  // The snapshot after the undo position is the text as it is now.
  if (!undoTopIsCurrent || undoPosition + 2 >= undoHistory.count) return;
  // Continuing the example of undo, position 0 becomes 1 and slot 2 is restored; then 1 + 2
  // reaches the count of 3 and redo stops.
  ++undoPosition;
  restoreUndoState(undoPosition + 1);
}

// ---- keys

void CTextWrapper::moveVertically(int32_t lines) {
  // Up on the first line goes to its start and Down on the last line to its right edge. Elsewhere
  // the remembered x is the target, so a column survives the passage through a shorter line.
  CTextLine* line = getPositionLine(caret, false);
  if (!line) return;
  if (lines < 0 && !line->previous) {
    setPositionFromLineX(line, caret, true, true, 0.0);
  } else if (lines > 0 && !line->next) {
    setPositionFromLineX(line, caret, true, true, width);
  } else {
    setPositionFromLineX(moveLines(line, lines), caret, true, false, caret.rememberedX);
  }
}

void CTextWrapper::moveHorizontally(int32_t code, bool command) {
  const int32_t p = caretParagraph();
  if (p < 0) return;
  const int32_t direction = code == kKeyLeft ? -1 : 1;
  const int32_t step = command ? wordDistance(caret, direction) : direction;
  setPositionFromIndex(p, int32_t(caret.index) + step, caret, true, true, code == kKeyLeft);
  caretVisible = true;
}

void CTextWrapper::handleKey(int32_t code, bool command, bool shift, bool& done) {
  caretVisible = caretHold = true;
  done = false;
  // Read-only text takes no keys, not even arrows or copying.
  if (code < 1 || readOnly) return;
  const auto c = uint32_t(code);
  // Only the range of typed characters is tested against the accept set; editing keys above it
  // still work.
  if (c <= kLastTyped && (isSurrogate(c) || (acceptSet.count > 0 && !acceptSet.find(code)))) return;
  if (!getPositionLine(caret, false)) return;
  if (code == kKeyUndo) return undo();
  if (code == kKeyRedo) return redo();
  if (isSamePosition(selectionAnchor, selectionEnd)) collapseSelection(false);

  // Everything in this range is inserted and returns, so a key constant must lie above kLastTyped
  // to reach the switch.
  if (c <= kLastTyped) {
    // Typing saves a state only before a blank, which makes undo go back by words: after "ab cd"
    // it returns to "ab".
    if (c == ' ') pushUndoState();
    deleteSelection(false);
    insertChar(c, true);
    collapseSelection(true);
    return;
  }
  bool moved = false;
  switch (code) {
  case kKeyEscape:
    escapeFlag = true;
    done = true;
    collapseSelection(true);
    break;
  case kKeyDelete:
  case kKeyBackspace:
    // Taken once for both branches, which is why deleteSelection gets false.
    pushUndoState();
    if (!isSamePosition(selectionAnchor, selectionEnd)) {
      deleteSelection(false);
    } else {
      const int32_t direction = code == kKeyDelete ? 1 : -1;
      deleteChars(caret, command ? wordDistance(caret, direction) : direction);
    }
    break;
  case kKeyTab:
    deleteSelection(true);
    insertText(CString("    "), true);
    collapseSelection(true);
    break;
  case kKeyEnter:
    // The one snapshot precedes both the deletion and the break, so a single undo reverts both.
    deleteSelection(true);
    if (command)
      insertChar('\n', true);
    else
      splitParagraph();
    collapseSelection(true);
    break;
  case kKeyHome:
  case kKeyEnd: {
    CTextLine* line = getPositionLine(caret, false);
    if (command) {
      // The map's ends are only a starting point: lines sharing a key hide each other there, so
      // the links are followed to the true first or last line.
      line = code == kKeyHome ? lineMap.first()->value : lineMap.last()->value;
      while (code == kKeyHome && line->previous) line = line->previous;
      while (code == kKeyEnd && line->next) line = line->next;
    }
    setPositionFromLineX(line, caret, true, true, code == kKeyHome ? 0.0 : width);
    moved = true;
    break;
  }
  case kKeyPageUp:
  case kKeyPageDown:
    moveVertically(code == kKeyPageUp ? -10 : 10);
    moved = true;
    break;
  case kKeyUp:
  case kKeyDown:
    moveVertically(code == kKeyUp ? -1 : 1);
    moved = true;
    break;
  case kKeyLeft:
  case kKeyRight:
    moveHorizontally(code, command);
    moved = true;
    break;
  case kKeySelectAll:
    selectAll(true);
    break;
  case kKeyCut:
    // Must come before the deletion, which collapses the selection.
    copySelection();
    deleteSelection(true);
    break;
  case kKeyCopy:
    copySelection();
    break;
  case kKeyPaste:
    deleteSelection(true);
    paste();
    if (view) view->invalidate();
    break;
  default:
    break;
  }
  // Keys that do not move the caret stop here, so Select All and Copy keep their selection.
  if (!moved) return;
  if (shift)
    setSelectionEnd(caret);
  else
    collapseSelection(true);
}

} // namespace zel
