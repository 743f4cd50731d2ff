// CReadOutAlt: caret, selection, keys, word moves and the undo history.

#include <algorithm>
#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/Clipboard.h"
#include "Core/CStringArray.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CReadOutAlt.h"

namespace zel {

namespace {

constexpr double kEpsilon = 2.2204461e-16;

bool differs(double a, double b) { return std::fabs(a - b) > kEpsilon * (std::fabs(a) + std::fabs(b)); }
bool differs(const CViewAreaRect& a, const CViewAreaRect& b) {
  return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.width, b.width) || differs(a.height, b.height);
}
double roundHalfAway(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }

enum : uint32_t {
  kEscape = 0xE001,
  kDelete = 0xE003,
  kBackspace = 0xE004,
  kTab = 0xE005,
  kReturn = 0xE006,
  kHome = 0xE007,
  kEnd = 0xE008,
  kPageUp = 0xE009,
  kPageDown = 0xE00A,
  kLeft = 0xE00B,
  kRight = 0xE00C,
  kUp = 0xE00D,
  kDown = 0xE00E,
  kSelectAll = 0xE014,
  kCut = 0xE015,
  kCopy = 0xE016,
  kPaste = 0xE017,
  kUndo = 0xE018,
  kRedo = 0xE019,
};

} // namespace

double CReadOutAlt::entry(int32_t i) const {
  return i >= 0 && size_t(i) < advances.size() ? advances[size_t(i)] : textWidth;
}

double CReadOutAlt::caretX(int32_t position, bool withScroll) const {
  const double origin = textLeft + (withScroll ? scroll : 0.0);
  return position < 0 ? origin : origin + entry(position);
}

int32_t CReadOutAlt::caretIndexAtX(bool withScroll, double x) const {
  const double origin = textLeft + (withScroll ? scroll : 0.0);
  if (x < origin) return 0;
  const int32_t n = text.getLength();
  for (int32_t i = 0; i < n; ++i)
    if (origin + entry(i) + 0.6 * (entry(i + 1) - entry(i)) > x) return i;
  return n;
}

bool CReadOutAlt::isWordBreak(uint32_t c) const {
  for (int32_t i = 0; i < wordBreakChars.getLength(); ++i)
    if (wordBreakChars.charAt(i) == c) return true;
  return false;
}

bool CReadOutAlt::isCharAccepted(uint32_t c) const {
  return c >= 1 && c <= kMaxChar && (acceptedChars.empty() || acceptedChars.count(c));
}

int32_t CReadOutAlt::findWordStart(int32_t p, int32_t d) const {
  const int32_t n = text.getLength();
  std::vector<int32_t> starts;
  bool inWord = false;
  for (int32_t i = 0; i < n; ++i) {
    const bool isBreak = isWordBreak(text.charAt(i));
    if (!isBreak && !inWord) starts.push_back(i);
    inWord = !isBreak;
  }
  int32_t k = -1;
  for (size_t i = 0; i < starts.size(); ++i)
    if (starts[i] <= p) k = int32_t(i);
  if (k < 0) {
    // Before the first word: to the right is that word's start.
    if (d > 0) return starts.empty() ? n : starts[0];
    return 0;
  }
  if (d < 0) return starts[size_t(k)] < p ? starts[size_t(k)] : (k > 0 ? starts[size_t(k) - 1] : 0);
  return size_t(k) + 1 < starts.size() ? starts[size_t(k) + 1] : n;
}

void CReadOutAlt::setCaret(int32_t c, int32_t a, int32_t e, bool keep) {
  if (c != caret) {
    caretPhase = true;
    caretHold = true;
  }
  const double oldX = caret < 0 ? textLeft : textLeft + entry(caret);
  const int32_t n = text.getLength();
  caret = c < -1 ? -1 : std::min(c, n);
  anchor = a < -1 ? -1 : std::min(a, n);
  selectionEnd = e < -1 ? -1 : std::min(e, n);
  if (keep && scroll != 0.0) {
    scroll += (caret < 0 ? textLeft : textLeft + entry(caret)) - oldX;
    invalidate();
  }
  updateCaretRect(false);
  updateSelectionRect();
}

void CReadOutAlt::updateCaretRect(bool forceRepaint) {
  double s = 0.0;
  CViewAreaRect r{};
  if (caret >= 0) {
    const double L = overflowLeft, x0 = textLeft, cw = 2 * uiScale();
    s = L == 0.0 ? 0.0 : scroll;
    const double cx = x0 + entry(caret);
    if (s + cx < L) s = L - cx;
    if (L != 0.0 && s + x0 > L) s = L - x0;
    const double R = (x0 + textWidth) + cx - (x0 + entry(caret + 1)) + cw;
    if (s + cx > R) s = R - cx;
    if (s + cx - 1 >= L - cw) r = {s + cx - 1, textTop, cw, lineHeight};
  }
  if (differs(s, scroll)) {
    scroll = s;
    invalidate();
  }
  if (differs(r, caretRect)) {
    caretRect = r;
    if (caretLayer >= 0) setLayerRect(caretLayer, r);
    invalidate();
  } else if (forceRepaint) {
    invalidate();
  }
}

void CReadOutAlt::updateSelectionRect() {
  CViewAreaRect r{};
  if (hasSelection()) {
    const int32_t low = std::min(anchor, selectionEnd), high = std::max(anchor, selectionEnd);
    const double xl = textLeft + scroll + entry(low), xr = textLeft + scroll + entry(high);
    double x = std::max(xl, overflowLeft), w = xr - x, y = textTop, h = lineHeight;
    if (w >= 1e-5 && h >= 1e-5 && viewArea) {
      const double l = roundHalfAway(viewArea->getQuantity(CViewArea::qInnerBorderLeft));
      const double rt = roundHalfAway(viewArea->getQuantity(CViewArea::qInnerBorderRight));
      const double t = roundHalfAway(viewArea->getQuantity(CViewArea::qInnerBorderTop));
      const double b = roundHalfAway(viewArea->getQuantity(CViewArea::qInnerBorderBottom));
      const double x1 = std::max(x, l), x2 = std::min(x + w, viewArea->totalRect.width - rt);
      const double y1 = std::max(y, t), y2 = std::min(y + h, viewArea->totalRect.height - b);
      x = x1;
      w = x2 - x1;
      y = y1;
      h = y2 - y1;
    }
    r = w > 0 && h > 0 ? CViewAreaRect{x, y, w, h} : CViewAreaRect{x, textTop, 0, 0};
  }
  if (differs(r, selectionRect)) {
    selectionRect = r;
    if (selectionLayer >= 0) setLayerRect(selectionLayer, r);
    invalidate();
  }
}

CError* CReadOutAlt::onCursorTimer() {
  if (caretHold) {
    caretHold = false;
    return nullptr;
  }
  caretPhase = !caretPhase;
  updateCaretRect(true);
  return nullptr;
}

// ---- history

void CReadOutAlt::pushHistory() {
  ++history.index;
  history.states.resize(size_t(history.index) + 1);
  history.states[size_t(history.index)] = {caret, text};
}

void CReadOutAlt::stepHistory(int32_t direction) {
  if (direction < 0 && history.index == int32_t(history.states.size()) - 1) pushHistory();
  int32_t i = history.index + direction;
  const int32_t count = int32_t(history.states.size());
  while (i >= 0 && i < count && history.states[size_t(i)].text.compare(text) == 0 &&
         history.states[size_t(i)].text.getLength() == text.getLength())
    i += direction;
  if (i < 0 || i >= count) return;
  const SEditState state = history.states[size_t(i)];
  dropError(setText(state.text, false));
  setCaret(state.caret, -1, -1, false);
  history.index = i;
}

CError* CReadOutAlt::finishEdit() {
  if (CWindowRenderer* window = getWindowRenderer()) window->focusGuardTime = 0.0;
  if (CError* e = loseFocus()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::moveTabFocus(bool backward) {
  CValueList* list = findTabGroupList();
  if (!list) return nullptr;
  const CStringArray& names = list->getValues();
  int32_t own = -1;
  for (int32_t i = 0; i < names.count && own < 0; ++i)
    if (names[i] && names[i]->compare(getFullName()) == 0) own = i;
  if (own < 0) return nullptr;
  CView* next = nullptr;
  for (int32_t step = 1, i = own; step <= 2 * names.count && !next; ++step) {
    i = (i + (backward ? -1 : 1) + names.count) % names.count;
    auto* view = names[i] ? dynamic_cast<CView*>(findObject(*names[i])) : nullptr;
    if (view && view != this && view->viewArea && view->viewArea->visible && !view->isDisabledInTree()) next = view;
  }
  if (!next) return nullptr;
  CView* root = rootCView ? rootCView : this;
  CObject* window = findObject(root->getAttrString("window"));
  if (!window) return nullptr;
  CAttrMap args;
  args.findOrInsert("key-focus-view")->value.setRawText(next->getFullName());
  args.findOrInsert("is-tab")->value.setInt(1);
  if (CError* e = window->runEvent(CString("change-key-focus"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- mouse

CError* CReadOutAlt::onMousePress(CAttrMap& args) {
  mouseSelecting = true;
  if (!selectAllGuard) {
    const int32_t n = text.getLength();
    if (argBool(args, "is-double-click")) {
      setCaret(n, 0, n, false);
    } else {
      const int32_t p = caretIndexAtX(true, argDouble(args, "x"));
      setCaret(p, p, p, false);
    }
  }
  wordBoundaryPending = true;
  return nullptr;
}

CError* CReadOutAlt::onMouseMove(CAttrMap& args) {
  if (!focused || !mouseSelecting || selectAllGuard) return nullptr;
  const int32_t p = caretIndexAtX(true, argDouble(args, "x"));
  setCaret(p, anchor, p, false);
  return nullptr;
}

CError* CReadOutAlt::onMouseRelease(CAttrMap&) {
  mouseSelecting = false;
  selectAllGuard = false;
  return nullptr;
}

// ---- keys

CError* CReadOutAlt::replaceRange(int32_t from, int32_t to, const CString& s, int32_t newCaret) {
  CString next = text.mid(0, from);
  next.append(s);
  next.append(text.mid(to, -1));
  if (CError* e = setText(next, true)) return ZEL_PASS_ERROR(e, getFullName());
  setCaret(newCaret, -1, -1, false);
  return nullptr;
}

CError* CReadOutAlt::insertText(const CString& s, bool typedChar) {
  const bool breakChar = typedChar && s.getLength() == 1 && isWordBreak(s.charAt(0));
  if (!breakChar && wordBoundaryPending) {
    wordBoundaryPending = false;
    pushHistory();
  }
  if (hasSelection()) {
    const int32_t low = std::min(anchor, selectionEnd), high = std::max(anchor, selectionEnd);
    return replaceRange(low, high, s, low + s.getLength());
  }
  CString next = text.mid(0, caret);
  next.append(s);
  next.append(text.mid(caret, -1));
  if (CError* e = setText(next, true)) return ZEL_PASS_ERROR(e, getFullName());
  setCaret(caret + s.getLength(), -1, -1, true);
  return nullptr;
}

CError* CReadOutAlt::onKeyPress(CAttrMap& args) {
  const bool ctrl = argBool(args, "is-ctrl");
  const bool shift = argBool(args, "is-shift");
  const int32_t code = argInt(args, "keycode");
  if (code < 1) return nullptr;
  const int32_t n = text.getLength();
  // A key without a caret (after the blur, a focus that placed none) works
  // at the end of the text.
  if (caret < 0 || caret > n) setCaret(n, anchor, selectionEnd, false);
  if (firstKeyPending) {
    firstKeyPending = false;
    pushHistory();
    snapshot = history;
  }
  const uint32_t c = uint32_t(code);
  const int32_t low = std::min(anchor, selectionEnd), high = std::max(anchor, selectionEnd);
  if (c <= kMaxChar) {
    if ((maxLength >= 1 && n >= maxLength) || !isCharAccepted(c)) return nullptr;
    if (isWordBreak(c)) wordBoundaryPending = true;
    CString s;
    s.appendCodePoint(c);
    return insertText(s, true);
  }
  switch (c) {
  case kEscape:
    history = snapshot;
    stepHistory(-1);
    return finishEdit();
  case kReturn:
    return finishEdit();
  case kTab:
    return moveTabFocus(shift);
  case kDelete:
  case kBackspace: {
    if (hasSelection()) {
      pushHistory();
      wordBoundaryPending = true;
      return replaceRange(low, high, CString(), low);
    }
    if (c == kDelete) {
      if (caret >= n) return nullptr;
      int32_t end = caret + 1;
      if (ctrl) {
        pushHistory();
        wordBoundaryPending = true;
        end = findWordStart(caret + 1, 1);
      }
      return replaceRange(caret, std::max(end, caret), CString(), caret);
    }
    if (caret <= 0) return nullptr;
    int32_t start = caret - 1;
    if (ctrl) {
      pushHistory();
      wordBoundaryPending = true;
      start = findWordStart(caret - 1, -1);
    }
    return replaceRange(start, caret, CString(), start);
  }
  case kHome:
  case kEnd:
  case kPageUp:
  case kPageDown:
  case kLeft:
  case kRight:
  case kUp:
  case kDown: {
    int32_t t = (c == kHome || c == kPageUp || c == kUp) ? 0 : n;
    if (c == kLeft || c == kRight) {
      const int32_t d = c == kLeft ? -1 : 1;
      if (!shift && hasSelection())
        t = d < 0 ? low : high;
      else
        t = ctrl ? findWordStart(caret, d) : caret + d;
      t = std::clamp(t, 0, n);
    }
    if (!shift)
      setCaret(t, -1, -1, false);
    else
      setCaret(t, hasSelection() ? anchor : caret, t, false);
    return nullptr;
  }
  case kSelectAll:
    setCaret(n, 0, n, false);
    return nullptr;
  case kCut:
  case kCopy:
    if (!hasSelection()) return nullptr;
    clipboardPutText(text.mid(low, high - low));
    if (c == kCopy) return nullptr;
    wordBoundaryPending = true;
    return insertText(CString(), false);
  case kPaste: {
    CString pasted;
    clipboardGetText(pasted);
    pasted = filterText(pasted);
    if (pasted.isEmpty()) return nullptr;
    wordBoundaryPending = true;
    return insertText(pasted, false);
  }
  case kUndo:
    stepHistory(-1);
    return nullptr;
  case kRedo:
    stepHistory(1);
    return nullptr;
  default:
    return nullptr;
  }
}

} // namespace zel
