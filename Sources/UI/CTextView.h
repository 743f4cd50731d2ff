#pragma once
// "ui:textview": the view behind every list, label, message, readout, edit
// box and popup list of the editor. It shows the paragraphs of its text
// model (CTextWrapper, created and owned here) in the editor's mark-up, lets
// the user hover, select, edit and scroll them, and fills them from a text
// source: a dynamic list or a value list named by "text-source", the
// paragraphs written inside the view in the data, or its "title".
//
// Six paint layers follow CView's two: the caret, the hovered row, the
// selected row and the three selection rectangles. Colour indices of the
// view's table: 0 "paragraph-hover-color", 1 "paragraph-select-color", 2
// "paragraph-select-text-color", 3 "text-color", 4 "text-color1" ([C1]), 5
// "text-color2" ([C2]); an empty paragraph colour means no highlight.
//
// Key focus and the in-place edit box: the window moves key focus with
// "change-key-focus"; an edit box is a popup child ("temp-editbox", from
// "editbox-popup-tag") opened at the next layout update, whose child
// "readout" raises "editbox-text-changed" when it loses focus; the owner
// applies the text and closes the box. A list reports a choice to the
// object its "result-target" names, by an index attribute or by
// "popup-result" on a redirected object.
//
// Events raised on the view: "selected-paragraph-changed",
// "text-source-updated", "title-changed", "text-changed" (sendTextChanged,
// which derived views override), "editbox-text-changed", "editbox-shown",
// "editbox-hidden", "paragraph-text-changed", "paragraph-dbl-clicked".
//
// [main thread] Everything but draw, which runs on [any thread] of the paint
// pass and only reads what isDrawable prepared before the pass.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace zel {

class CDynList;
class CGlobalSettings;
struct CImageBlit;
class CImage;
class CImageLayer;
class CObject;
class CTextWrapper;
class CValueList;

class CTextView : public CView {
public:
  // Colour indices of the view's table.
  enum ColorIndex : int32_t {
    kHoverColor = 0,
    kSelectColor = 1,
    kSelectTextColor = 2,
    kTextColor = 3,
    kTextColor1 = 4,
    kTextColor2 = 5,
  };
  // Most image layers one glyph draws.
  static constexpr int32_t kMaxGlyphLayers = 8;

  // One visible glyph of a paint: its extent and position in window pixels
  // and the prepared images of its layers.
  struct GlyphRecord {
    double left = 0.0;
    double right = 0.0;
    int32_t x = 0;
    int32_t y = 0;
    CImageBlit* images[kMaxGlyphLayers] = {};
    int32_t layerCount = 0;
  };
  // One visible line of a paint.
  struct LineRecord {
    double y = 0.0;
    bool hasRule = false;
    CArray<GlyphRecord*> glyphs; // owned
    bool hasArrow = false;
    int32_t arrowX = 0;
    int32_t arrowY = 0;
    CImageBlit* arrowImage = nullptr;
  };

  CTextView();

  // The creator of "ui:textview".
  static CObject* create();
  // CView's table, then the 16 attributes and 8 events of the text view.
  static void registerHandlers(CClassTable& table);

  // ---- set-up
  // Reads the options, joins the tab group, adds the six layers, creates the
  // text model and takes the remove glyph.
  [[nodiscard]] CError* init() override;
  // The text colours, the text source (unless a title was set), the height
  // for "max-item-count", the start selection.
  [[nodiscard]] CError* initChilds() override;
  // Rebuilds the paragraphs from the text source, reusing those whose text
  // did not change.
  [[nodiscard]] CError* fillFromTextSource();
  // Keeps the selection on an existing, available paragraph after the list
  // changed; with notify "selected-paragraph-changed" is raised first.
  [[nodiscard]] CError* fixSelectedParagraph(bool notify);
  // Selects paragraph p without reporting it and scrolls it into view once
  // the layout has measured the text.
  void selectAndReveal(int32_t p);
  // Raises "text-changed"; derived views apply the typed text here.
  [[nodiscard]] virtual CError* sendTextChanged();
  // Adds the text model's layout to the view's entry.
  [[nodiscard]] CError* dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines) override;

  // ---- attributes
  [[nodiscard]] virtual CError* attrFontName(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsParagraphHoverable(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsParagraphSelectable(CAttrValue& value);
  [[nodiscard]] virtual CError* attrIsTextWrapped(CAttrValue& value);
  [[nodiscard]] virtual CError* attrLineHeightModifier(CAttrValue& value);
  [[nodiscard]] virtual CError* attrMaxTextHeight(CAttrValue& value);
  [[nodiscard]] virtual CError* attrParagraphHoverColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrParagraphSelectColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrParagraphSelectTextColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrParagraphSpacing(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextAlignment(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextAlignmentV(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextColor(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextColor1(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTextColor2(CAttrValue& value);
  [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);

  // ---- events
  [[nodiscard]] virtual CError* onAutoClick(CAttrMap& args);
  [[nodiscard]] virtual CError* onCopy();
  [[nodiscard]] virtual CError* onCursorTimer();
  [[nodiscard]] virtual CError* onEditboxTextChanged(CAttrMap& args);
  [[nodiscard]] virtual CError* onEditboxTimer();
  [[nodiscard]] virtual CError* onPaste();
  [[nodiscard]] virtual CError* onTextSourceUpdate();
  [[nodiscard]] virtual CError* onVirtualKeyboardPress(CAttrMap& args);

  // ---- key focus, edit box and popups
  [[nodiscard]] CError* onFocus(CAttrMap& args) override;
  [[nodiscard]] CError* onBlur() override;
  // Asks for the edit box on paragraph p (-1: the selected one); with check
  // a view with "editbox-can-rename-event" asks its rename guard instead.
  [[nodiscard]] CError* editParagraph(int32_t p, bool check);
  // Closes the open edit box, if any; never fails.
  void closeEditBox();
  // Moves key focus to the named view through the window.
  [[nodiscard]] CError* changeKeyFocus(const CString& viewName, bool tab);
  // The cascading popup list of a dynamic list item that has a sub-list.
  [[nodiscard]] CError* openSubListPopup(int32_t item, bool& opened);

  // ---- input
  [[nodiscard]] CError* onKeyPress(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseEnter() override;
  [[nodiscard]] CError* onMouseExit() override;
  [[nodiscard]] CError* onMouseTopExit() override;
  [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
  [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseReleaseR(CAttrMap& args) override;
  [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override;
  // The Tab walk through the view's tab group.
  [[nodiscard]] CError* tabToNextView(bool backwards);
  // Whether the pointer (view pixels) is over the hovered row's remove glyph.
  void updateRemoveGlyphHover(double x, double y);

  // ---- drawing
  // [main thread] Resolves the colours, builds the draw records of the
  // visible lines and queues their images; always true.
  bool isDrawable() override;
  // [any thread] Fills the highlight layers and blits the prepared images.
  void draw(CSectorMap::CSector& sector) override;
  // [main thread] Places the hover, selected-row, selection and caret layers
  // on the text model's state.
  void updateHighlightLayers();
  // [main thread] The remove glyph's rectangle for the hovered paragraph;
  // with queueImage its tinted image too.
  void placeRemoveGlyph(bool queueImage);

  // ---- layout, scrolling, edit box and virtual keyboard
  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  // The layout's re-measure: updateCompactSize.
  [[nodiscard]] CError* remeasure() override;
  // "compact-width", "compact-height" and the scroll ratios from the text.
  [[nodiscard]] virtual CError* updateCompactSize();
  [[nodiscard]] CError* updateScrollRatios();
  // A list whose text fits shows no bar: the strip kept for it ("scroller-
  // width") goes to the rows, so that a row's highlight and the arrows of
  // its sub-lists reach the list's right edge; it comes back with the bar.
  void foldScrollerStrip(bool barShown);
  // Keeps the last selected paragraph in view: mode 0 always, 1 only when it
  // does not start at the top.
  [[nodiscard]] CError* scrollToParagraph(double mode);
  // A read-only list's keys: Up, Down, Page Up, Page Down, Home and End
  // select the paragraph they reach (raising "selected-paragraph-changed")
  // and scroll it into view; handled tells whether the key was one of them.
  [[nodiscard]] CError* moveListSelection(int32_t code, bool& handled);
  [[nodiscard]] CError* openEditBox();
  [[nodiscard]] CError* openVirtualKeyboard();

  // [main thread] The vertical scroller bar (".scroller-v.bar") of a
  // scrollable view; null for any other view.
  static CView* findScrollBar(CView* view);

  // ---- fields
  int32_t textClipLayer = 1;
  CTextWrapper* textModel = nullptr; // owned
  int32_t caretLayer = -1;
  double disabledParagraphOpacity = 0.0;
  bool sendSameResult = false;
  bool updateWhenFocused = false;
  // Hover, selection and selected-text colours of the last preparation.
  CShadeRamp* resolvedColors[3] = {};
  CImageBlit* removeGlyphImage = nullptr;
  int32_t removeRect[4] = {};
  CTarget<CDynList*> dynList;
  CImageLayer* dynListArrow = nullptr;
  int32_t dynListId = -1;
  int32_t dynListParentId = 0;
  int32_t dynListParentItem = 0;
  CString editBoxName;
  int32_t paragraphToEdit = -1;
  CObject* editDelayTimer = nullptr;
  int32_t paragraphBeingEdited = -1;
  double pendingPointerX = 0.0;
  double pendingPointerY = 0.0;
  CString fontName;
  CTarget<CGlobalSettings*> globalSettings;
  bool highlightShown = false;
  int32_t hoverLayer = -1;
  bool acceptEnter = false;
  bool editBoxOnClick = false;
  bool skipNextClickEdit = false;
  bool editBoxOnDoubleClick = false;
  bool editBoxOnSingleClick = false;
  bool focused = false;
  bool buttonDown = false;
  bool sourceEmpty = false;
  bool overRemoveGlyph = false;
  bool removeGlyphPressed = false;
  // The paragraph whose remove glyph the pressed button went down on.
  int32_t removeGlyphParagraph = -1;
  bool selectAllOnFocus = false;
  bool textWrapped = false;
  // The scroller strip is given to the rows (foldScrollerStrip).
  bool scrollerStripFolded = false;
  bool virtualKeyboardAllowed = false;
  double measuredTextHeight = 0.0;
  int32_t maxParagraphLength = 0;
  double maxTextHeight = 0.0;
  bool editBoxPending = false;
  bool virtualKeyboardPending = false;
  CString textAtFocus;
  CImage* removeGlyph = nullptr; // not owned
  int32_t lastSelectedParagraph = -1;
  double initialScrollDeadline = 0.0;
  CViewAreaRect* selectionRects = nullptr; // the text model's three
  int32_t selectedRowLayer = -1;
  int32_t selectionLayers[3] = {-1, -1, -1};
  CString separatorText;
  CString tabGroupName;
  CTarget<CValueList*> valueList;
  CStringArray sourceItems;
  CString title;
  CArray<LineRecord*> lineRecords; // owned
  int32_t lineRecordCount = 0;

protected:
  // Deletes the draw records and the text model.
  ~CTextView() override;
  // Leaves the tab group, then CView's.
  void detachFromParent() override;

private:
  // Joins the value list of the "tab-group" under the root view.
  [[nodiscard]] CError* joinTabGroup(const CString& group);
  // Writes a colour index (growing the table) when its name differs.
  void setColorSlot(int32_t index, const CString& name);
  // The colour attributes: the index takes the text, then a repaint.
  [[nodiscard]] CError* colorAttr(int32_t index, CAttrValue& value);
  // The hovered paragraph, -1 when at or past the paragraph count.
  int32_t hoveredParagraph();
  // Marks the area changed so that the next layout update runs.
  void markAreaChanged();
  // Adds the area to the re-measure set unless it waits in a running batch.
  void requestRemeasure();
  // The scale of the root view's area.
  double rootScale() const;
  // Drops the delayed click-to-edit timer.
  void dropEditDelayTimer();
  // Removes the hovered paragraph from its value list source.
  [[nodiscard]] CError* removeHoveredParagraph(double x, double y);
  // The vertical visible ratio: 1 unless scrollable.
  double visibleRatioY();
  // Sets "offset-y" limited to [0, 1 - the visible ratio].
  [[nodiscard]] CError* setOffsetYClamped(double offset);
  // Grows or shrinks the draw records.
  void resizeLineRecords(int32_t count);
  static void resizeGlyphRecords(LineRecord& line, int32_t count);
  // "[n]" for an image layer's colour index n other than 0.
  static CString layerColourSuffix(const CImageLayer& layer);
};

} // namespace zel
