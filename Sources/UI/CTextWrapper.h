#pragma once
// The text model behind a text view: the paragraphs of the view in the
// editor's mark-up, their laid-out lines and glyphs, the caret, the
// selection, the hovered, selected and active paragraph, and a snapshot undo
// history. Created and deleted by its view, which keeps the only pointer.
//
// Mark-up: [B] [/B] bold, [I] [/I] italic, [C1] [/C1] and [C2] [/C2] the
// view's extra text colours, [SUP] [/SUP] superscript, [BR] a line break,
// [IMG=set#range:colour] an inline image. A tag is a '[' with a ']' somewhere
// after it whose name (up to the first ']') is one of these exactly; any
// other '[' is an ordinary character. Styles are switches, not a stack, and
// every paragraph starts with all of them off. A text that begins with
// "[N/A]" makes its paragraph unavailable; "[IMG=is.button#HR:Action]" alone
// is the separator item of lists.
//
// Layout is lazy: text changes put the paragraph on the dirty list, changes of
// fonts, width, wrapping, alignment or scale lay out everything again, and
// changes of spacing or line-height modifier only move the lines. Everything
// that reads lines or positions brings the layout up to date first. All
// coordinates are the view's pixels at the user-interface scale.
//
// Positions name their line by its y, never by pointer: a layout may rebuild
// every line, and a position then resolves to whatever line lies there.
//
// Invalidation goes to the view (updateHighlightLayers, then invalidateRect);
// a model without a view invalidates nothing.
//
// [main thread] Everything; no locks.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "UI/CTextGlyph.h"
#include "UI/CTextLine.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextPosition.h"
#include "UI/CTextUndoState.h"
#include "UI/CViewAreaRect.h"

namespace zel {

class CFont;
class CFontObject;
class CTextView;

class CTextWrapper : public CCheckedObject {
public:
  // The separator item of lists: a horizontal rule between items.
  static constexpr const char* kSeparatorItem = "[IMG=is.button#HR:Action]";
  // The mark of an unavailable item text.
  static constexpr const char* kUnavailableMark = "[N/A]";
  // Put after every '[' of a text that must show as written (a name read
  // from a file): no tag, unavailable mark or separator starts with "[" and
  // this control character, which draws nothing.
  static constexpr uint32_t kLiteralMark = 0x1F;
  // The text with kLiteralMark after every '['.
  static CString literalText(const CString& text);
  // The text literalText was made from (typed text passes unchanged).
  static CString plainText(const CString& shown);
  // Font slots.
  enum FontSlot : int32_t { kBold = 0, kBoldItalic = 1, kItalic = 2, kRegular = 3, kSuperscript = 4, kFontSlots = 5 };
  // Alignments.
  enum : uint32_t { kAlignCenter = 0, kAlignLeft = 1, kAlignRight = 2, kAlignJustify = 3 };
  enum : uint32_t { kAlignVCenter = 0, kAlignTop = 1 };
  // The special key codes that handleKey takes, as the window layer
  // delivers them (codes up to 0xDFFF are typed characters).
  enum Key : int32_t {
    kKeyEscape = 0xE001,
    kKeyDelete = 0xE003,
    kKeyBackspace = 0xE004,
    kKeyTab = 0xE005,
    kKeyEnter = 0xE006,
    kKeyHome = 0xE007,
    kKeyEnd = 0xE008,
    kKeyPageUp = 0xE009,
    kKeyPageDown = 0xE00A,
    kKeyLeft = 0xE00B,
    kKeyRight = 0xE00C,
    kKeyUp = 0xE00D,
    kKeyDown = 0xE00E,
    kKeySelectAll = 0xE014,
    kKeyCut = 0xE015,
    kKeyCopy = 0xE016,
    kKeyPaste = 0xE017,
    kKeyUndo = 0xE018,
    kKeyRedo = 0xE019,
  };

  // view may be null (no invalidation; the scale is fallbackScale).
  explicit CTextWrapper(CTextView* view);
  CTextWrapper(const CTextWrapper&) = delete;
  CTextWrapper& operator=(const CTextWrapper&) = delete;
  // Frees the accept set, the snapshots, the dirty list, every paragraph, the
  // prefix and the line map.
  ~CTextWrapper();

  // ---- paragraph list
  void newParagraph();
  // Appends a paragraph with the text; its index.
  int32_t addParagraph(const CString& text);
  // Stores the text: the "[N/A]" mark taken off into the unavailable flag,
  // cut to the max paragraph length; the paragraph goes on the dirty list.
  // An index out of range does nothing.
  void setParagraphText(int32_t index, const CString& text);
  // False for an index out of range or a text equal to the stored text;
  // otherwise sets it.
  bool updateParagraphText(int32_t index, const CString& text);
  // Inserts a paragraph at index (clamped to 0..count) with the text.
  void insertParagraph(int32_t index, const CString& text);
  void insertParagraphRecord(int32_t index);
  // Destroys the paragraph; an index out of range does nothing. The active,
  // selected and hovered indices and the dirty list are not renumbered.
  void removeParagraph(int32_t index);
  void clearParagraphs();
  int32_t getParagraphCount() const { return paragraphs.count; }
  // The paragraph, or the empty default paragraph for an index out of range.
  CTextParagraph& getParagraph(int32_t index);
  void setActiveParagraph(int32_t index);
  // Steps in the .cpp; true when the selected paragraph changed.
  bool selectParagraph(int32_t index);
  // The line whose slot holds y; null for none (and for the separator item
  // unless allowSeparator).
  CTextLine* findLineAtY(double y, bool allowSeparator);
  // No line at y, or its paragraph is unavailable.
  bool isUnavailableAt(double x, double y);
  void invalidateParagraph(int32_t index);

  // ---- caret and selection
  void showCaret(bool selectAllText, bool pending);
  void hideCaret();
  void blinkCaret();
  void refreshCaret();
  void collapseSelection(bool invalidateOld);
  void selectAll(bool moveCaret);
  void setSelectionEnd(const CTextPosition& position);
  void updateSelectionRects();
  void invalidateSelection();
  void invalidateCaret(const CTextPosition& position);
  // The line of a position: null for the no-line and no-caret values.
  CTextLine* getPositionLine(const CTextPosition& position, bool allowSeparator);
  void setPositionFromLineX(CTextLine* line, CTextPosition& position, bool invalidate, bool setRemembered, double x);
  // after: an index inside mark-up snaps back to the glyph the text before it
  // belongs to, rather than forward to the next glyph.
  void setPositionFromIndex(int32_t paragraph, int32_t index, CTextPosition& position, bool invalidate,
                            bool setRemembered, bool after);
  // The break between paragraphs counts as one character.
  void normalizePosition(int32_t& paragraph, int32_t& index);
  void orderPositions(int32_t& p1, int32_t& i1, int32_t& p2, int32_t& i2);
  static bool isSamePosition(const CTextPosition& a, const CTextPosition& b);
  // Follows n next (n > 0) or previous links, stopping at the last line there is.
  static CTextLine* moveLines(CTextLine* line, int32_t n);

  // ---- pointer input
  void mouseMove(bool dragging, double x, double y);
  void mousePress(bool doubleClick, double x, double y);
  void mouseRelease(double x, double y);

  // ---- layout
  // Null object: an error, nothing changes. Each slot takes the object's font
  // of its style, else the regular one.
  [[nodiscard]] CError* setFontObject(CFontObject* object);
  // The same with the five fonts by slot (null where missing).
  void setFonts(CFont* const (&styleFonts)[kFontSlots]);
  void setTextWrapped(bool flag);
  void setAlignment(uint32_t value);
  void setVerticalAlignment(uint32_t value);
  void setWidth(double value);
  void setAvailableHeight(double value);
  void setLineHeightModifier(double value);
  void setParagraphSpacing(double value);
  void invalidateLayout();
  void updateLayout();
  void layoutParagraph(int32_t index);
  void getTextSize(double& outWidth, double& outHeight);
  // Appends the diagnostic lines of the layout (nothing without a main font).
  void dumpLayout(CStringArray& out);
  // The user-interface scale the layout works at.
  double getScale() const;

  // ---- editing
  // The key dispatcher; done is set when the key ends the edit (Escape).
  void handleKey(int32_t code, bool command, bool shift, bool& done);
  void insertChar(uint32_t codePoint, bool advance);
  void insertText(const CString& text, bool advance);
  void splitParagraph();
  void deleteChars(const CTextPosition& position, int32_t count);
  void deleteRange(int32_t p1, int32_t i1, int32_t p2, int32_t i2, int32_t& p, int32_t& i);
  int32_t wordDistance(const CTextPosition& position, int32_t direction);
  void deleteSelection(bool snapshot);
  void paste();
  void copySelection();
  void setAcceptChars(const CString& text);
  bool isCharAccepted(uint32_t codePoint) const;
  void pushUndoState();
  // Restores the snapshot at index (in range).
  void restoreUndoState(int32_t index);
  void resizeUndoList(int32_t count);
  void undo();
  void redo();

  // ---- fields
  double borderLeft = 0.0;
  double borderRight = 0.0;
  double borderTop = 0.0;
  double borderBottom = 0.0;
  // Every line keyed by the top of its slot.
  CTreeMap<double, CTextLine*> lineMap;
  // 0 or less: no limit.
  int32_t maxParagraphLength = 0;
  CTextView* view;
  int32_t activeParagraph = -1;
  CString activePrefix;
  double availableHeight = 0.0;
  CTextParagraph defaultParagraph;
  CFont* fonts[kFontSlots] = {};
  bool positionsDirty = true;
  bool allowNoParagraphs = false;
  bool password = false;
  bool textWrapped = false;
  // The scale of the last position pass.
  double layoutScale = 0.0;
  double lineHeightModifier = 0.0;
  // Main-font metrics in pixels: ascent (A), descent (D), font height (H).
  double lineHeight = 0.0;
  double descent = 0.0;
  double fontHeight = 0.0;
  bool relayoutAll = true;
  double paragraphSpacing = 0.0;
  CArray<CTextParagraph*> paragraphs;
  uint32_t alignment = kAlignCenter;
  uint32_t verticalAlignment = kAlignTop;
  double textHeight = 0.0;
  double widestLine = 0.0;
  CArray<int32_t> dirtyList;
  double width = 0.0;
  CTextPosition caret;
  bool caretVisible = false;
  bool caretHold = false;
  CArray<CTextUndoState*> undoHistory;
  int32_t undoPosition = -1;
  int32_t hoveredParagraph = -1;
  bool escapeFlag = false;
  CTreeMap<int32_t, bool> acceptSet;
  bool selectAllPending = false;
  bool hoverable = false;
  bool selectable = false;
  bool readOnly = false;
  // Part of the first line, the whole lines between, part of the last line.
  CViewAreaRect selectionRects[3];
  int32_t selectedParagraph = -1;
  CTextPosition selectionAnchor;
  CTextPosition selectionEnd;
  // The vertical centring offset of the last position pass.
  double alignOffsetY = 0.0;
  // The scale of a model without a view.
  double fallbackScale = 1.0;
  // The newest snapshot records the text as it is now (taken by the first
  // undo after an edit), so that redo can return there.
  bool undoTopIsCurrent = false;
  // The slot tops of the last position pass, line by line.
  CArray<double> slotTops;

private:
  // Invalidates a rectangle of the view (view coordinates).
  void invalidateViewRect(const CViewAreaRect& rect);
  // The position pass of updateLayout.
  void positionLines(double scale);
  // The paragraph index of the caret's line; -1 without one.
  int32_t caretParagraph();
  // The lines of the whole text before this one.
  static int32_t lineNumberOf(const CTextLine* line);
  // An edit is about to change the text: leaves the undo chain, dropping the
  // states that redo would have returned to.
  void beginEdit();
  void moveVertically(int32_t lines);
  void moveHorizontally(int32_t code, bool command);
  // Replaces the paragraph's text and invalidates its row before and after.
  void replaceParagraphText(int32_t paragraph, const CString& text);
};

} // namespace zel
