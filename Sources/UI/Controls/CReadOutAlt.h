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
// Still to come: drawing (glyph list, overflow dots, caret and selection
// layers) and editing (caret, selection, keys, undo, on-screen keyboard).
//
// [main thread] Everything.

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

  CError* init() override;
  CError* initChilds() override;
  // Leaves the tab group's list, then the view's.
  void detachFromParent() override;

  CError* onFocus(CAttrMap& args) override;
  CError* onBlur() override;
  CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  CError* remeasure() override;

  // ---- update handler (free use)
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  virtual CError* attrElement(CAttrValue& value);
  virtual CError* attrFontName(CAttrValue& value);
  virtual CError* attrTextAlignment(CAttrValue& value);
  virtual CError* attrTextAlignmentV(CAttrValue& value);
  virtual CError* attrTextColor(CAttrValue& value);
  virtual CError* attrTitle(CAttrValue& value);
  virtual CError* onCopy();
  virtual CError* onPaste();

  CError* setElement(int32_t element);
  CError* updateActivity();
  // Shows t cut to the maximum length; typed or pasted text (filtered)
  // loses the characters "accept-chars" refuses first.
  CError* setText(const CString& t, bool filtered);
  // t without the refused characters and those outside 1..57343.
  CString filterText(const CString& t) const;
  void layoutText();
  CError* updateCompactSize();
  // Applies the text (empty: "default-value") when it differs from the
  // parameter's, then shows the parameter's text.
  CError* applyText();

  static constexpr uint32_t kMaxChar = 57343;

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

protected:
  ~CReadOutAlt() override = default;

private:
  double uiScale();
  CValueList* findTabGroupList();
};

} // namespace zel
