#include "UI/CTextView.h"

#include <cmath>

#include "Core/CConsole.h"
#include "Core/TypedLookup.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CViewAreaScale.h"
#include "UI/CViewColors.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zel {

CObject* CTextView::create() { return createObject<CTextView>(); }

void CTextView::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "font-name", CTextView, attrFontName);
  ZEL_ATTR_HANDLER(table, "is-paragraph-hoverable", CTextView, attrIsParagraphHoverable);
  ZEL_ATTR_HANDLER(table, "is-paragraph-selectable", CTextView, attrIsParagraphSelectable);
  ZEL_ATTR_HANDLER(table, "is-text-wrapped", CTextView, attrIsTextWrapped);
  ZEL_ATTR_HANDLER(table, "line-height-modifier", CTextView, attrLineHeightModifier);
  ZEL_ATTR_HANDLER(table, "max-text-height", CTextView, attrMaxTextHeight);
  ZEL_ATTR_HANDLER(table, "paragraph-hover-color", CTextView, attrParagraphHoverColor);
  ZEL_ATTR_HANDLER(table, "paragraph-select-color", CTextView, attrParagraphSelectColor);
  ZEL_ATTR_HANDLER(table, "paragraph-select-text-color", CTextView, attrParagraphSelectTextColor);
  ZEL_ATTR_HANDLER(table, "paragraph-spacing", CTextView, attrParagraphSpacing);
  ZEL_ATTR_HANDLER(table, "text-alignment", CTextView, attrTextAlignment);
  ZEL_ATTR_HANDLER(table, "text-alignment-v", CTextView, attrTextAlignmentV);
  ZEL_ATTR_HANDLER(table, "text-color", CTextView, attrTextColor);
  ZEL_ATTR_HANDLER(table, "text-color1", CTextView, attrTextColor1);
  ZEL_ATTR_HANDLER(table, "text-color2", CTextView, attrTextColor2);
  ZEL_ATTR_HANDLER(table, "title", CTextView, attrTitle);
  ZEL_EVENT_HANDLER_ARGS(table, "auto-click", CTextView, onAutoClick);
  ZEL_EVENT_HANDLER(table, "copy", CTextView, onCopy);
  ZEL_EVENT_HANDLER(table, "cursor-timer", CTextView, onCursorTimer);
  ZEL_EVENT_HANDLER_ARGS(table, "editbox-text-changed", CTextView, onEditboxTextChanged);
  ZEL_EVENT_HANDLER(table, "editbox-timer", CTextView, onEditboxTimer);
  ZEL_EVENT_HANDLER(table, "paste", CTextView, onPaste);
  ZEL_EVENT_HANDLER(table, "text-source-update", CTextView, onTextSourceUpdate);
  ZEL_EVENT_HANDLER_ARGS(table, "virtual-keyboard-press", CTextView, onVirtualKeyboardPress);
}

CTextView::CTextView() = default;

CTextView::~CTextView() {
  resizeLineRecords(0);
  delete textModel;
}

// ---- set-up

CError* CTextView::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  disabledParagraphOpacity = getAttrDouble("disabled-paragraph-opacity");
  separatorText = getAttrString("separator-char");
  textClipLayer = 1;
  acceptEnter = getAttrBool("is-accept-enter");
  editBoxOnDoubleClick = getAttrBool("is-editbox-on-dblclick");
  editBoxOnSingleClick = !editBoxOnDoubleClick && getAttrBool("is-editbox-on-singleclick");
  editBoxOnClick = !editBoxOnDoubleClick && getAttrBool("is-editbox-on-click");
  selectAllOnFocus = getAttrBool("is-select-all-on-focus");
  virtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
  sendSameResult = getAttrBool("do-send-same-result");
  updateWhenFocused = getAttrBool("do-update-when-focused");
  maxParagraphLength = getAttrInt("max-paragraph-length");
  const CString group = getAttrString("tab-group");
  if (!group.isEmpty())
    if (CError* e = joinTabGroup(group)) return ZEL_PASS_ERROR(e, getFullName());

  // A second init keeps the layers it added the first time.
  while (layers.count < 8) addLayer();
  caretLayer = 2;
  hoverLayer = 3;
  selectedRowLayer = 4;
  for (int32_t i = 0; i < 3; ++i) selectionLayers[i] = 5 + i;

  delete textModel;
  textModel = new CTextWrapper(this);
  textModel->password = getAttrBool("is-password");
  textModel->readOnly = getAttrBool("is-read-only");
  textModel->setAcceptChars(getAttrString("accept-chars"));
  textModel->activePrefix = getAttrString("active-paragraph-prefix");
  textModel->allowNoParagraphs = getAttrBool("allow-no-paragraphs");
  textWrapped = getAttrBool("is-text-wrapped");
  textModel->setTextWrapped(textWrapped);
  textModel->maxParagraphLength = maxParagraphLength;
  selectionRects = textModel->selectionRects;

  globalSettings.init(this, CString("ui.global-settings"));
  globalSettings.required = true;

  removeGlyph = nullptr;
  if (getAttrBool("is-paragraph-removable")) {
    CImageSetObject* setObject = nullptr;
    if (CError* e = findObjectByAttr(&setObject, CString("remove-paragraph-image-set"), false))
      return ZEL_PASS_ERROR(e, getFullName());
    if (!setObject)
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CTextView_init_BadRemoveParagraphImageSet Image set not found");
    CImageSet* set = setObject->getImageSet();
    removeGlyph = set ? set->getImage(set->findRange(getAttrString("remove-paragraph-glyph"))) : nullptr;
    if (!removeGlyph) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CTextView_init_BadRemoveGlyph Glyph not found");
  }
  return nullptr;
}

CError* CTextView::joinTabGroup(const CString& group) {
  CString suffix = group;
  suffix.replaceAll(".", "--");
  suffix.replaceAll("#", "--");
  tabGroupName = CString(".tab-group-value-list-") + suffix;
  CObject* root = rootCView ? static_cast<CObject*>(rootCView) : this;
  auto* list = dynamic_cast<CValueList*>(root->findObject(tabGroupName));
  if (!list) {
    CObject* created = nullptr;
    if (CError* e = root->createChild(&created, getAttrString("value-list-manual-tag"), tabGroupName.mid(1), false,
                                      nullptr))
      return ZEL_PASS_ERROR(e, getFullName());
    list = dynamic_cast<CValueList*>(created);
    if (!list)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
  }
  CStringArray names(list->getTitles());
  names.add(getFullName());
  if (CError* e = list->setValues(names)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  setColorSlot(kTextColor, getAttrString("text-color"));
  setColorSlot(kTextColor1, getAttrString("text-color1"));
  setColorSlot(kTextColor2, getAttrString("text-color2"));

  if (getAttrString("title").isEmpty()) {
    textModel->clearParagraphs();
    dynList.init(this, g_emptyString, g_emptyString, nullptr, CString("text-source"));
    if (dynList.resolve()) {
      dynListParentId = getAttrInt("dynamic-list-parent-id");
      dynListParentItem = getAttrInt("dynamic-list-parent-item");
      dynList.listen(CString("dynamic-list-updated"), CString("text-source-update"));
      CImage* arrow = findImageSetImage(CString("is.button"), CString("DynListArrow"), false);
      dynListArrow = arrow && arrow->layers.count > 0 ? arrow->layers[0] : nullptr;
      if (CError* e = fillFromTextSource()) return ZEL_PASS_ERROR(e, getFullName());
    } else {
      valueList.init(this, g_emptyString, g_emptyString, nullptr, CString("text-source"));
      valueList.required = getAttrBool("is-text-source-forced");
      valueList.listen(CString("values-changed"), CString("text-source-update"));
      if (valueList.resolve()) {
        if (CError* e = fillFromTextSource()) return ZEL_PASS_ERROR(e, getFullName());
      } else {
        CStringArray inline_;
        CValueList::fillParagraphs(this, inline_);
        for (const CString* text : inline_) textModel->addParagraph(*text);
        if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
      }
    }
  }

  const int32_t n = getAttrInt("max-item-count");
  if (n > 0) {
    const CFont* font = textModel->fonts[CTextWrapper::kRegular];
    const double h = font ? (font->ascent + font->descent) * textModel->getScale() : 0.0;
    const double height = ((n + 1) * h + n * textModel->paragraphSpacing) / rootScale();
    if (CError* e = setAttrDouble(CString("max-text-height"), height, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }

  selectAndReveal(getAttrInt("selected-paragraph"));
  return nullptr;
}

void CTextView::selectAndReveal(int32_t p) {
  textModel->selectParagraph(p);
  lastSelectedParagraph = textModel->selectedParagraph;
  initialScrollDeadline = CWindowSharedData::clockSeconds() + 1.0;
  requestRemeasure();
}

CError* CTextView::fillFromTextSource() {
  sourceEmpty = false;
  CStringArray texts;
  int32_t active = -1;
  auto cut = [this](const CString& text) {
    const int32_t at = separatorText.isEmpty() ? -1 : text.findLast(separatorText);
    return at >= 0 ? text.mid(0, at) : text;
  };
  if (CDynList* list = dynList.resolve()) {
    dynListId = list->getSubListId(dynListParentId, dynListParentItem);
    sourceItems.clear();
    list->hint = 0;
    list->refillItems(dynListId, sourceItems);
    for (int32_t i = 0; i < sourceItems.count; ++i) {
      CString text = cut(*sourceItems[i]);
      if (list->isItemUnavailable(dynListId, i)) text = setItemTextAvailable(text, false);
      texts.add(text);
    }
    active = list->getSelectedItem(dynListId);
  } else if (CValueList* list = valueList.resolve()) {
    sourceItems = list->getTitles();
    const int32_t k = getAttrInt("text-source-single-value");
    if (k >= 0)
      texts.add(k < sourceItems.count ? cut(*sourceItems[k]) : CString());
    else
      for (const CString* item : sourceItems) texts.add(cut(*item));
  }

  if (texts.count == 0) {
    if (CError* e = setAttrInt(CString("is-disabled"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
    textModel->clearParagraphs();
    sourceEmpty = true;
  } else {
    if (CError* e = setAttrInt(CString("is-disabled"), 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  // removeParagraph never puts an empty paragraph back, so this ends; the
  // one a model without "allow-no-paragraphs" keeps comes from the layout,
  // and "no-items-title" below takes its place.
  while (textModel->getParagraphCount() > texts.count) textModel->removeParagraph(textModel->getParagraphCount() - 1);
  for (int32_t i = 0; i < texts.count; ++i) {
    if (i >= textModel->getParagraphCount())
      textModel->addParagraph(*texts[i]);
    else
      textModel->updateParagraphText(i, *texts[i]);
  }
  if (sourceEmpty) textModel->addParagraph(getAttrString("no-items-title"));
  if (active >= 0) textModel->setActiveParagraph(active);

  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  updateHighlightLayers();
  invalidate();
  if (CError* e = sendEvent(CString("text-source-updated"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::fixSelectedParagraph(bool notify) {
  const int32_t s = textModel->selectedParagraph;
  const int32_t c = textModel->getParagraphCount();
  const int32_t fixed = c == 0 ? -1 : s < 0 ? 0 : s >= c ? c - 1 : s;
  if (fixed == s && !textModel->getParagraph(fixed).unavailable) return nullptr;
  if (notify)
    if (CError* e = sendEvent(CString("selected-paragraph-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  textModel->selectParagraph(fixed);
  return nullptr;
}

CError* CTextView::sendTextChanged() {
  if (CError* e = sendEvent(CString("text-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onTextSourceUpdate() {
  if (CError* e = fillFromTextSource()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::dumpViewTree(CObject* object, int32_t depth, CStringArray* extraLines) {
  if (object || !textModel) return CView::dumpViewTree(object, depth, extraLines);
  CStringArray lines;
  if (extraLines) lines = *extraLines;
  textModel->dumpLayout(lines);
  if (CError* e = CView::dumpViewTree(nullptr, depth, &lines)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CTextView::detachFromParent() {
  if (!tabGroupName.isEmpty() && rootCView)
    if (auto* list = dynamic_cast<CValueList*>(rootCView->findObject(tabGroupName))) {
      CStringArray names(list->getTitles());
      for (int32_t i = 0; i < names.count; ++i)
        if (names[i]->compare(getFullName()) == 0) {
          names.removeAt(i);
          break;
        }
      dropError(list->setValues(names));
    }
  CView::detachFromParent();
}

// ---- attributes

void CTextView::setColorSlot(int32_t index, const CString& name) {
  // setColorName grows the table and marks it dirty only on a change.
  if (colors) colors->setColorName(index, name);
}

CError* CTextView::colorAttr(int32_t index, CAttrValue& value) {
  setColorSlot(index, value.getString());
  invalidate();
  return nullptr;
}

CError* CTextView::attrFontName(CAttrValue& value) {
  const CString name = value.getString();
  if (name.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
  if (name.compare(fontName) == 0) return nullptr;
  fontName = name;
  auto* font = dynamic_cast<CFontObject*>(findObject(name));
  if (!font) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CTextView_attrFontName_NoFont Font '%1' not found.", name);
  if (!textModel) return nullptr;
  if (CError* e = textModel->setFontObject(font)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::attrIsParagraphHoverable(CAttrValue& value) {
  if (textModel) textModel->hoverable = value.getBool();
  return nullptr;
}

CError* CTextView::attrIsParagraphSelectable(CAttrValue& value) {
  if (textModel) textModel->selectable = value.getBool();
  return nullptr;
}

CError* CTextView::attrIsTextWrapped(CAttrValue& value) {
  const bool flag = value.getBool();
  if (flag == textWrapped) return nullptr;
  textWrapped = flag;
  if (textModel) textModel->setTextWrapped(flag);
  return nullptr;
}

CError* CTextView::attrLineHeightModifier(CAttrValue& value) {
  if (textModel) textModel->setLineHeightModifier(value.getDouble());
  return nullptr;
}

CError* CTextView::attrMaxTextHeight(CAttrValue& value) {
  const double v = value.getDouble();
  maxTextHeight = std::isfinite(v) ? v : 0.0;
  markAreaChanged();
  return nullptr;
}

CError* CTextView::attrParagraphHoverColor(CAttrValue& value) { return colorAttr(kHoverColor, value); }

CError* CTextView::attrParagraphSelectColor(CAttrValue& value) { return colorAttr(kSelectColor, value); }

CError* CTextView::attrParagraphSelectTextColor(CAttrValue& value) { return colorAttr(kSelectTextColor, value); }

CError* CTextView::attrParagraphSpacing(CAttrValue& value) {
  if (textModel) textModel->setParagraphSpacing(value.getDouble());
  return nullptr;
}

CError* CTextView::attrTextAlignment(CAttrValue& value) {
  const CString text = value.getString();
  const uint32_t a = text.equals("left")      ? CTextWrapper::kAlignLeft
                     : text.equals("right")   ? CTextWrapper::kAlignRight
                     : text.equals("justify") ? CTextWrapper::kAlignJustify
                                              : CTextWrapper::kAlignCenter;
  if (!textModel || textModel->alignment == a) return nullptr;
  textModel->setAlignment(a);
  invalidate();
  return nullptr;
}

CError* CTextView::attrTextAlignmentV(CAttrValue& value) {
  const uint32_t a = value.getString().equals("top") ? CTextWrapper::kAlignTop : CTextWrapper::kAlignVCenter;
  if (!textModel || textModel->verticalAlignment == a) return nullptr;
  textModel->setVerticalAlignment(a);
  invalidate();
  return nullptr;
}

CError* CTextView::attrTextColor(CAttrValue& value) { return colorAttr(kTextColor, value); }

CError* CTextView::attrTextColor1(CAttrValue& value) { return colorAttr(kTextColor1, value); }

CError* CTextView::attrTextColor2(CAttrValue& value) { return colorAttr(kTextColor2, value); }

CError* CTextView::attrTitle(CAttrValue& value) {
  if (!textModel || (focused && !updateWhenFocused)) return nullptr;
  const CString text = value.getString();
  textModel->updateLayout();
  const CString shown = textModel->getParagraphCount() > 0 ? textModel->getParagraph(0).text : CString();
  if (text.compare(shown) == 0 && textModel->getParagraphCount() < 2) return nullptr;
  title = text;
  // A one-line title (a readout's value) takes the new text in place: only
  // that paragraph is laid out again, and no paragraph is made anew.
  if (textModel->getParagraphCount() == 1) {
    textModel->setParagraphText(0, title);
  } else {
    textModel->clearParagraphs();
    textModel->addParagraph(title);
  }
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  if (focused) textModel->selectAll(true);
  if (CError* e = sendEvent(CString("title-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- helpers shared by the parts of the view

int32_t CTextView::hoveredParagraph() {
  if (!textModel) return -1;
  if (textModel->hoveredParagraph >= textModel->getParagraphCount()) textModel->hoveredParagraph = -1;
  return textModel->hoveredParagraph;
}

void CTextView::markAreaChanged() {
  if (!viewArea || !viewArea->graph) return;
  viewArea->forceUpdate = true;
  viewArea->graph->addChangedArea(viewArea);
}

void CTextView::requestRemeasure() {
  if (!viewArea || !viewArea->graph || viewArea->pendingRemeasure) return;
  viewArea->graph->addRemeasureArea(viewArea);
}

double CTextView::rootScale() const {
  const double s = getUIScale();
  return s > 0.0 ? s : 1.0;
}

} // namespace zel
