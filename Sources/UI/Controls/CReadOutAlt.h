#pragma once
// "ui:readout-alt": a one-line field that shows the value of one parameter
// element (or of one shared attribute) and edits it in place. Unlike the
// readout it is a plain view that measures and edits its text itself.
//
// Value texts are shown with every character, cut to "max-paragraph-length";
// only typed and pasted text passes "accept-chars". A commit (the blur after
// a change, "paste") applies the text in one edit, then shows the
// parameter's text again, so an unparsable entry never stays on show.
// Readouts of one "tab-group" share a value list of their full names under
// the root view, in the order they were made.
//
// Unfocused, a text wider than its box shows its end, right-aligned, with
// three dots left of the first glyph shown. A character the font lacks
// shows as a half-opaque '?'.
//
// Editing (ReadOutAltEditing.cpp): a caret, a selection, the keys of the
// window layer (characters, U+E001.. for the special keys, U+E014..U+E019
// for select all, cut, copy, paste, undo, redo), word moves with Control,
// and an undo history whose states fall on word boundaries; Escape restores
// the text of the first key after the focus. A key that finds no caret
// (caret -1) works at the end of the text.
//
// Tab moves the focus to the next shown, enabled member of the tab group
// (Shift+Tab the previous), wrapping; the mouse places the caret (60 % of a
// character's width decides the side), drags a selection and selects all on
// a double click; the press that gave a select-all focus keeps it.
// With "is-virtual-keyboard-allowed" and the global "show-virtual-keyboard"
// a focus opens the on-screen keyboard ("virtual-keyboard-tag") below the
// field at the next layout pass, closing the window's previous one; its
// keys arrive as "virtual-keyboard-press" and go the way of real keys.
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads the glyph list and the layers.

#include <cstdint>
#include <set>
#include <vector>

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zel {

class CFontObject;
class CGlobalSettings;
class CUIParam;
class CValueList;

class CReadOutAlt : public CView, public CUIParamUpdateHandler {
public:
  CReadOutAlt() = default;

  static CObject* create();
  // The view's table, then its attributes and events.
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initChilds() override;
  // Leaves the tab group's list, then the view's.
  void detachFromParent() override;

  [[nodiscard]] CError* onFocus(CAttrMap& args) override;
  [[nodiscard]] CError* onKeyPress(CAttrMap& args) override;
  [[nodiscard]] CError* onBlur() override;
  [[nodiscard]] CError* onMouseEnter() override;
  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseExit() override;
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // The colour state, then the glyph list; always true.
  bool isDrawable() override;
  void draw(CSectorMap::CSector& sector) override;
  [[nodiscard]] CError* remeasure() override;

  // ---- update handler (free use)
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
  [[nodiscard]] virtual CError* attrFontName(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextAlignment(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextAlignmentV(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);
  [[nodiscard]] virtual CError* onCopy();
  [[nodiscard]] virtual CError* onPaste();

  [[nodiscard]] CError* setElement(int32_t element);
  [[nodiscard]] CError* updateActivity();
  // Shows t cut to the maximum length; typed or pasted text (filtered)
  // loses the characters "accept-chars" refuses first.
  [[nodiscard]] CError* setText(const CString& t, bool filtered);
  // t without the refused characters and those outside 1..57343.
  CString filterText(const CString& t) const;
  void layoutText();
  [[nodiscard]] CError* updateCompactSize();
  // Applies the text (empty: "default-value") when it differs from the
  // parameter's, then shows the parameter's text.
  [[nodiscard]] CError* applyText();

  static constexpr uint32_t kMaxChar = 57343;

  // One undo state and a history of them; index -1 when empty.
  struct SEditState {
    int32_t caret = 0;
    CString text;
  };
  struct SHistory {
    std::vector<SEditState> states;
    int32_t index = -1;
  };

  // ---- editing
  // Caret, anchor and end, clamped to -1..length; with keep, a scrolled
  // text keeps the text before the caret where it was on the screen.
  void setCaret(int32_t c, int32_t a, int32_t e, bool keep);
  void updateCaretRect(bool forceRepaint);
  void updateSelectionRect();
  double caretX(int32_t position, bool withScroll) const;
  int32_t caretIndexAtX(bool withScroll, double x) const;
  // The start of the word before (d < 0) or after (d > 0) position p.
  int32_t findWordStart(int32_t p, int32_t d) const;
  bool isCharAccepted(uint32_t c) const;
  bool isWordBreak(uint32_t c) const;
  void pushHistory();
  void stepHistory(int32_t direction);
  [[nodiscard]] CError* finishEdit();
  [[nodiscard]] CError* moveTabFocus(bool backward);
  [[nodiscard]] virtual CError* onVirtualKeyboardPress(CAttrMap& args);
  [[nodiscard]] virtual CError* onCursorTimer();

  // One glyph to draw: its top-left in root pixels and its prepared image.
  struct SGlyph {
    int32_t x = 0;
    int32_t y = 0;
    CImageBlit* blit = nullptr;
  };

  // ---- fields
  std::vector<double> advances{0.0}; // caret x of positions 0..length
  int32_t caret = -1;
  int32_t anchor = -1;
  int32_t selectionEnd = -1;
  double textTop = 0.0;
  int32_t element = 0;
  CString focusText;
  CFontObject* font = nullptr;
  CTarget<CGlobalSettings*> globalSettings;
  std::set<uint32_t> acceptedChars;
  bool focused = false;
  bool hovered = false;
  bool selectAllOnFocus = false;
  bool virtualKeyboardAllowed = false;
  double lastUIScale = 0.0;
  int32_t maxLength = 0;
  CString tabGroupPath;
  CString text;
  int32_t textAlignment = -1;
  int32_t textAlignmentV = -1;
  int32_t caretLayer = -1;
  int32_t selectionLayer = -1;
  int32_t textLayer = -1;
  double overflowLeft = 0.0;
  double textLeft = 0.0;
  double baseline = 0.0;
  double scroll = 0.0;
  double textWidth = 0.0;
  double lineHeight = 0.0;
  CUIParam* uiParam = nullptr;
  CString wordBreakChars;
  std::vector<SGlyph> glyphs;
  CViewAreaRect caretRect{};
  CViewAreaRect selectionRect{};
  bool caretPhase = true;
  bool caretHold = false;
  bool selectAllGuard = false;
  bool mouseSelecting = false;
  bool virtualKeyboardPending = false;
  bool wordBoundaryPending = false;
  bool firstKeyPending = false;
  SHistory history;
  SHistory snapshot;

protected:
  ~CReadOutAlt() override = default;

private:
  double uiScale() const;
  // The advance table entry i; past the end the text width.
  double entry(int32_t i) const;
  bool keyboardWanted();
  [[nodiscard]] CError* openVirtualKeyboard();
  bool hasSelection() const { return anchor >= 0 && selectionEnd >= 0 && anchor != selectionEnd; }
  // Replaces [from, to) by s (typed: filtered; paste and cut push first).
  [[nodiscard]] CError* insertText(const CString& s, bool typedChar);
  [[nodiscard]] CError* replaceRange(int32_t from, int32_t to, const CString& s, int32_t newCaret);
  CValueList* findTabGroupList();
};

} // namespace zel
