#include "UI/Controls/CReadOutAlt.h"

#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/CStringArray.h"
#include "Core/Clipboard.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CGlobalSettings.h"
#include "UI/CLinearBitmap.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaGraph.h"
#include "UI/CViewAreaScale.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CFontObject.h"

namespace zel {

namespace {

double roundHalfAway(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }

// The glyph layer of a character: its own image, else '?' when the set has
// one; null when neither exists.
const CImageLayer* glyphOf(const CFont& font, uint32_t c) {
  const CImage* image = c < uint32_t(font.images.count) ? font.getImage(int32_t(c)) : nullptr;
  if (!image && font.images.count >= 64) image = font.getImage('?');
  return image && image->layers.count > 0 ? image->layers[0] : nullptr;
}

} // namespace

CObject* CReadOutAlt::create() { return createObject<CReadOutAlt>(); }

void CReadOutAlt::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "element", CReadOutAlt, attrElement);
  ZEL_ATTR_HANDLER(table, "font-name", CReadOutAlt, attrFontName);
  ZEL_ATTR_HANDLER(table, "text-alignment", CReadOutAlt, attrTextAlignment);
  ZEL_ATTR_HANDLER(table, "text-alignment-v", CReadOutAlt, attrTextAlignmentV);
  ZEL_ATTR_HANDLER(table, "text-color", CReadOutAlt, attrTextColor);
  ZEL_ATTR_HANDLER(table, "title", CReadOutAlt, attrTitle);
  ZEL_EVENT_HANDLER(table, "cursor-timer", CReadOutAlt, onCursorTimer);
  ZEL_EVENT_HANDLER(table, "copy", CReadOutAlt, onCopy);
  ZEL_EVENT_HANDLER(table, "paste", CReadOutAlt, onPaste);
  ZEL_EVENT_HANDLER_ARGS(table, "virtual-keyboard-press", CReadOutAlt, onVirtualKeyboardPress);
}

CError* CReadOutAlt::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  element = -1;
  globalSettings.init(this, CString("ui.global-settings"));
  caretLayer = addLayer();
  selectionLayer = addLayer();
  textLayer = addLayer();
  acceptedChars.clear();
  const CString& accept = getAttrString("accept-chars");
  for (int32_t i = 0; i < accept.getLength(); ++i)
    if (accept.charAt(i) >= 1 && accept.charAt(i) <= kMaxChar) acceptedChars.insert(accept.charAt(i));
  selectAllOnFocus = getAttrBool("is-select-all-on-focus");
  virtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
  maxLength = getAttrInt("max-paragraph-length");
  wordBreakChars = getAttrString("word-break-chars");

  const CString bridge = getAttrString("bridge");
  const CString sharedAttribute = getAttrString("shared-attribute");
  if (!bridge.isEmpty() || !sharedAttribute.isEmpty()) {
    CAttrMap attributes;
    attributes.findOrInsert("bridge")->value.setFromText(bridge);
    attributes.findOrInsert("group-selector")->value.setFromText(getAttrString("group-selector"));
    attributes.findOrInsert("shared-attribute")->value.setFromText(sharedAttribute);
    const CString sharedName = getAttrString("shared-attribute-name");
    if (!sharedName.isEmpty()) {
      // A brace or a blank would splice another reference into the binding.
      for (const CString* part : {&sharedAttribute, &sharedName})
        for (const char* c : {"{", "}", " ", "\t", "\n", "\r"})
          if (part->find(CString(c)) >= 0)
            return ZEL_ERROR(nullptr, getFullName(),
                             "@zelstr_CReadOutAlt_init_BadSharedAttribute Attribute '%1' may hold no brace or blank: '%2'.",
                             CString(part == &sharedAttribute ? "shared-attribute" : "shared-attribute-name"), *part);
      attributes.findOrInsert("shared-attribute-value")->value.setFromText(CString("{*/") + sharedAttribute + CString(" ") + sharedName + CString("}"));
    }
    CObject* param = nullptr;
    if (CError* e = createChild(&param, getAttrString("ui-param-tag"), CString("ui-param"), true, &attributes))
      return ZEL_PASS_ERROR(e, getFullName());
  }

  tabGroupPath = getAttrString("tab-group");
  if (!tabGroupPath.isEmpty()) {
    tabGroupPath.replaceAll(".", "--");
    tabGroupPath.replaceAll("#", "--");
    tabGroupPath = CString(".tab-group-value-list-") + tabGroupPath;
    CValueList* list = findTabGroupList();
    CView* root = rootCView ? rootCView : this;
    if (!list) {
      CObject* made = nullptr;
      if (CError* e = root->createChild(&made, getAttrString("value-list-manual-tag"), tabGroupPath.mid(1, -1), true,
                                        nullptr))
        return ZEL_PASS_ERROR(e, getFullName());
      list = dynamic_cast<CValueList*>(made);
      if (!list)
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    CStringArray names(list->getValues());
    names.add(getFullName());
    if (CError* e = list->setValues(names)) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CValueList* CReadOutAlt::findTabGroupList() {
  if (tabGroupPath.isEmpty()) return nullptr;
  CView* root = rootCView ? rootCView : this;
  return dynamic_cast<CValueList*>(root->findObject(tabGroupPath));
}

CError* CReadOutAlt::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setElement(getAttrInt("element"))) return ZEL_PASS_ERROR(e, getFullName());
  const CString width = getAttrString("width");
  const CString height = getAttrString("height");
  if (!width.equals("compact"))
    if (CError* e = setAttribute(CString("compact-width"), width, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (!height.equals("compact"))
    if (CError* e = setAttribute(CString("compact-height"), height, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (colors) colors->setSlotName(0, getAttrString("text-color"));
  return nullptr;
}

void CReadOutAlt::detachFromParent() {
  if (CValueList* list = findTabGroupList()) {
    CStringArray names(list->getValues());
    for (int32_t i = 0; i < names.count; ++i)
      if (names[i] && names[i]->compare(getFullName()) == 0) {
        names.removeAt(i);
        break;
      }
    dropError(list->setValues(names));
  }
  CView::detachFromParent();
}

// ---- binding and value text

void CReadOutAlt::attachUIParam(CUIParam* param) { uiParam = param; }

void CReadOutAlt::onUIParamActivated(CUIParam* param) {
  if (param == uiParam) dropError(updateActivity());
}

void CReadOutAlt::onUIParamDeactivated(CUIParam* param) {
  if (param == uiParam) dropError(updateActivity());
}

CError* CReadOutAlt::updateActivity() {
  const bool inactive = uiParam && !uiParam->updateActive();
  if (CError* e = setDisabled(inactive)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::setElement(int32_t e) {
  if (!uiParam || e == element) return nullptr;
  element = e;
  if (CError* err = updateActivity()) return ZEL_PASS_ERROR(err, getFullName());
  if (CError* err = updateFromUIParam(uiParam, 0, 0)) return ZEL_PASS_ERROR(err, getFullName());
  return nullptr;
}

CError* CReadOutAlt::attrElement(CAttrValue& value) {
  if (CError* e = setElement(value.getInt())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::updateFromUIParam(CUIParam*, int32_t, int32_t) {
  CString t;
  if (uiParam && element >= 0) uiParam->getValueText(element, t);
  if (t.isEmpty()) t = getAttrString("default-value");
  // Value texts keep their characters: only the length limit applies.
  if (CError* e = setText(t, false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- text

CString CReadOutAlt::filterText(const CString& t) const {
  CString out;
  for (int32_t i = 0; i < t.getLength(); ++i) {
    const uint32_t c = t.charAt(i);
    if (c < 1 || c > kMaxChar || (!acceptedChars.empty() && !acceptedChars.count(c))) continue;
    out.append(t.mid(i, 1));
  }
  return out;
}

CError* CReadOutAlt::attrTitle(CAttrValue& value) {
  if (CError* e = setText(value.getString(), false)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::setText(const CString& t, bool filtered) {
  CString f = filtered ? filterText(t) : t;
  if (maxLength >= 1 && f.getLength() > maxLength) f = f.mid(0, maxLength);
  if (f.compare(text) == 0 && f.getLength() == text.getLength()) return nullptr;
  text = f;
  if (CError* e = setAttrString(CString("title"), text, 0)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  return nullptr;
}

double CReadOutAlt::uiScale() const {
  const CViewAreaScale* s = rootCView && rootCView->viewArea ? rootCView->viewArea->scale : nullptr;
  return s && s->uiScale > 0 ? s->uiScale : 1.0;
}

void CReadOutAlt::layoutText() {
  const CFont* regular = font ? font->getFont(CFontObject::kRegular) : nullptr;
  if (!regular) {
    advances.assign(1, 0.0);
    textLeft = baseline = textWidth = lineHeight = textTop = 0.0;
    if (textLayer >= 0) setLayerRect(textLayer, CViewAreaRect{});
    updateCaretRect(false);
    updateSelectionRect();
    return;
  }
  const double s = uiScale();
  const double ascent = regular->ascent * s;
  lineHeight = (regular->ascent + regular->descent) * s;
  const int32_t n = text.getLength();
  advances.assign(size_t(n) + 1, 0.0);
  double x = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    advances[size_t(i)] = x;
    const CImageLayer* glyph = glyphOf(*regular, text.charAt(i));
    const double a = glyph && glyph->scale > 0 ? glyph->advance * s / glyph->scale : 0.0;
    x += i + 1 < n ? std::floor(a) : roundHalfAway(a);
  }
  advances[size_t(n)] = textWidth = x;

  const double l = viewArea ? viewArea->getQuantity(CViewArea::qInnerBorderLeft) : 0.0;
  const double r = viewArea ? viewArea->getQuantity(CViewArea::qInnerBorderRight) : 0.0;
  const double t = viewArea ? viewArea->getQuantity(CViewArea::qInnerBorderTop) : 0.0;
  const double b = viewArea ? viewArea->getQuantity(CViewArea::qInnerBorderBottom) : 0.0;
  const double w = (viewArea ? viewArea->totalRect.width : 0.0) - l - r;
  const double h = (viewArea ? viewArea->totalRect.height : 0.0) - t - b;
  int32_t align = textAlignment;
  overflowLeft = 0.0;
  if (textWidth > w) {
    overflowLeft = l;
    align = 1;
  }
  textLeft = align == 1 ? l + w - textWidth - 2 * s : align == 0 ? l + (w - textWidth) * 0.5 : l;
  textTop = textAlignmentV == 1 ? t + h - lineHeight : textAlignmentV == 0 ? t + (h - lineHeight) * 0.5 : t;
  baseline = textTop + ascent;
  if (textLayer >= 0) setLayerRect(textLayer, CViewAreaRect{l, t, w, h});
  updateCaretRect(false);
  updateSelectionRect();
}

CError* CReadOutAlt::updateCompactSize() {
  layoutText();
  const double s = uiScale();
  if (getAttrString("width").equals("compact"))
    if (CError* e = setAttrDouble(CString("compact-width"), textWidth / s, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (getAttrString("height").equals("compact"))
    if (CError* e = setAttrDouble(CString("compact-height"), std::ceil(lineHeight) / s, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::remeasure() { return updateCompactSize(); }

CError* CReadOutAlt::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  const double s = uiScale();
  if (s != lastUIScale) {
    lastUIScale = s;
    if (viewArea && viewArea->graph && !viewArea->pendingRemeasure) viewArea->graph->addRemeasureArea(viewArea);
  }
  layoutText();
  // The scroll is worked out again from 0.
  const int32_t c = caret, a = anchor, e = selectionEnd;
  setCaret(-1, -1, -1, false);
  setCaret(c, a, e, false);
  if (virtualKeyboardPending)
    if (CError* err = openVirtualKeyboard()) return ZEL_PASS_ERROR(err, getFullName());
  return nullptr;
}

CError* CReadOutAlt::attrFontName(CAttrValue& value) {
  const CString path = value.getString();
  if (path.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
  auto* found = dynamic_cast<CFontObject*>(findObject(path));
  if (!found) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found.", path);
  if (found == font) return nullptr;
  font = found;
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  return nullptr;
}

CError* CReadOutAlt::attrTextAlignment(CAttrValue& value) {
  const CString v = value.getString();
  const int32_t a = v.equals("right") ? 1 : v.equals("center") ? 0 : -1;
  if (a == textAlignment) return nullptr;
  textAlignment = a;
  layoutText();
  invalidate();
  return nullptr;
}

CError* CReadOutAlt::attrTextAlignmentV(CAttrValue& value) {
  const CString v = value.getString();
  const int32_t a = v.equals("bottom") ? 1 : v.equals("center") ? 0 : -1;
  if (a == textAlignmentV) return nullptr;
  textAlignmentV = a;
  layoutText();
  invalidate();
  return nullptr;
}

CError* CReadOutAlt::attrTextColor(CAttrValue& value) {
  if (colors) colors->setSlotName(0, value.getString());
  return nullptr;
}

// ---- drawing

CError* CReadOutAlt::onMouseEnter() {
  hovered = true;
  invalidate();
  return nullptr;
}

CError* CReadOutAlt::onMouseExit() {
  hovered = false;
  invalidate();
  return nullptr;
}

bool CReadOutAlt::isDrawable() {
  if (colors) colors->selectState(CString(focused || hovered ? "Hover" : ""));
  const CFont* regular = font ? font->getFont(CFontObject::kRegular) : nullptr;
  if (!regular) return true;
  CShadeRamp* tint = colors ? colors->getSlotColor(0) : nullptr;
  glyphs.clear();
  const double s = uiScale();
  const double areaX = viewArea ? viewArea->totalRect.x : 0.0;
  const double areaY = viewArea ? viewArea->totalRect.y : 0.0;
  const CImage* dotImage = regular->images.count >= 47 ? regular->getImage('.') : nullptr;
  const CImageLayer* dot = dotImage && dotImage->layers.count > 0 ? dotImage->layers[0] : nullptr;
  const bool dots = !focused && overflowLeft != 0.0 && dot && dot->scale > 0;
  const double dotWidth = dots ? std::floor(s * dot->advance / dot->scale) : 0.0;
  const double limit = overflowLeft + 3 * dotWidth;
  auto record = [&](const CImageLayer* layer, double x, double opacity) {
    SGlyph& g = glyphs.emplace_back();
    g.x = roundToPixel(areaX + x);
    g.y = roundToPixel(areaY + baseline);
    queueTintedImage(g.blit, const_cast<CImageLayer*>(layer), tint, true, false, opacity);
  };
  bool firstSeen = false;
  double firstX = 0.0;
  for (int32_t i = 0; i < text.getLength(); ++i) {
    const double x = textLeft + scroll + advances[size_t(i)];
    if (!focused && x < limit) continue;
    const uint32_t c = text.charAt(i);
    const CImage* own = c < uint32_t(regular->images.count) ? regular->getImage(int32_t(c)) : nullptr;
    const CImageLayer* glyph = glyphOf(*regular, c);
    if (!glyph) continue;
    record(glyph, x, own && own->layers.count > 0 ? 1.0 : 0.5);
    if (!firstSeen && c != ' ') {
      firstSeen = true;
      firstX = x;
    }
  }
  if (dots)
    for (int k = 1; k <= 3; ++k) record(dot, firstX - k * dotWidth, 1.0);
  return true;
}

void CReadOutAlt::draw(CSectorMap::CSector& sector) {
  CBitmapRect clip;
  if (sector.target && textLayer >= 0 && intersectLayerClip(textLayer, sector, clip))
    for (const SGlyph& g : glyphs)
      if (g.blit) sector.target->blitImage(*g.blit, g.x - sector.windowRect.x, g.y - sector.windowRect.y, clip);
  if (!focused) return;
  if (anchor >= 0 && selectionEnd >= 0 && anchor != selectionEnd)
    highlightLayer(sector, selectionLayer);
  else if (caret >= 0 && caretPhase)
    highlightLayer(sector, caretLayer);
}

// ---- on-screen keyboard

bool CReadOutAlt::keyboardWanted() {
  CGlobalSettings* settings = globalSettings.resolve();
  return virtualKeyboardAllowed && settings && settings->showVirtualKeyboard;
}

CError* CReadOutAlt::openVirtualKeyboard() {
  virtualKeyboardPending = false;
  CView* root = rootCView ? rootCView : this;
  CObject* window = findObject(root->getAttrString("window"));
  if (!window) return nullptr;
  const CString last = window->getAttrString("last-virtual-keyboard");
  if (CObject* previous = last.isEmpty() ? nullptr : findObject(last))
    if (CError* e = previous->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  CAttrMap args;
  args.findOrInsert("popup-tag")->value.setFromText(getAttrString("virtual-keyboard-tag"));
  args.findOrInsert("is-popup-toggle-always-create")->value.setInt(1);
  args.findOrInsert("window-alignment")->value.setFromText("bottom-local-center");
  if (CError* e = onPopupToggle(args)) return ZEL_PASS_ERROR(e, getFullName());
  const CString open = localPopupName ? *localPopupName : CString();
  if (CError* e = window->setAttrString(CString("last-virtual-keyboard"), open, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::onVirtualKeyboardPress(CAttrMap& args) {
  const CString key = argText(args, "key");
  if (key.isEmpty()) return nullptr;
  CObject* capsButton = nullptr;
  if (const CString path = argText(args, "caps-button"); !path.isEmpty()) capsButton = findObject(path);
  const bool caps = capsButton && capsButton->getAttrBool("is-active");
  int32_t code;
  if (key.equals("OK"))
    code = 0xE006;
  else if (key.equals("Cancel"))
    code = 0xE001;
  else if (key.equals("Bkspace"))
    code = 0xE004;
  else if (key.equals("Tab"))
    code = 0xE005;
  else if (key.equals("CAPS")) {
    if (!capsButton) return nullptr;
    if (CError* e = capsButton->setAttrInt(CString("is-active"), caps ? 0 : 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  } else {
    const uint32_t c = key.charAt(0);
    code = int32_t(!caps && c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  CAttrMap press;
  press.findOrInsert("is-ctrl")->value.setInt(0);
  press.findOrInsert("is-shift")->value.setInt(0);
  press.findOrInsert("keycode")->value.setInt(code);
  if (CError* e = runEvent(CString("key-press"), press)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- focus and commit

CError* CReadOutAlt::onFocus(CAttrMap& args) {
  focusText = text;
  focused = true;
  const bool isTab = argBool(args, "is-tab");
  if (selectAllOnFocus || isTab) {
    setCaret(text.getLength(), 0, text.getLength(), false);
    selectAllGuard = !isTab;
  }
  history = SHistory{};
  firstKeyPending = true;
  invalidate();
  CView* root = rootCView ? rootCView : this;
  listenObject(root->resolvePath(CString(".window-renderer.cursor-timer")), CString("tick"), CString("cursor-timer"));
  if (keyboardWanted()) {
    virtualKeyboardPending = true;
    // The keyboard window takes the system focus: that must not end the edit.
    if (CWindowRenderer* window = getWindowRenderer(); window && sharedData)
      window->focusGuardTime = sharedData->getCurrentTime() + 0.2;
    if (viewArea && viewArea->graph) {
      viewArea->forceUpdate = true;
      viewArea->graph->addChangedArea(viewArea);
    }
  }
  if (CError* e = runCommand(CString("focus"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::onBlur() {
  if (keyboardWanted()) {
    CAttrMap none;
    if (CError* e = onPopupToggle(none)) return ZEL_PASS_ERROR(e, getFullName());
  }
  virtualKeyboardPending = false;
  focused = false;
  invalidate();
  CView* root = rootCView ? rootCView : this;
  unlistenObject(root->resolvePath(CString(".window-renderer.cursor-timer")), CString("tick"));
  if (CError* e = runCommand(CString("blur"), nullptr)) return ZEL_PASS_ERROR(e, getFullName());
  setCaret(-1, -1, -1, false);
  if (CError* e = setAttrString(CString("title"), text, 0)) return ZEL_PASS_ERROR(e, getFullName());
  if (text.compare(focusText) == 0 && text.getLength() == focusText.getLength()) return nullptr;
  const CString typed = text;
  focusText = text;
  if (CError* e = applyText()) return ZEL_PASS_ERROR(e, getFullName());
  CAttrMap args;
  args.findOrInsert("text")->value.setRawText(typed);
  args.findOrInsert("paragraph-index")->value.setInt(0);
  args.findOrInsert("is-cancelled")->value.setInt(0);
  if (CError* e = sendEventWithArgs(CString("editbox-text-changed"), args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::applyText() {
  if (!uiParam) return nullptr;
  CString current;
  if (element >= 0) uiParam->getValueText(element, current);
  const CString t = text.isEmpty() ? CString(getAttrString("default-value")) : text;
  if (element >= 0 && t.compare(current) != 0) {
    uiParam->beginEdit();
    uiParam->setValueText(element, t);
    uiParam->endEdit();
  }
  // What the parameter holds now, not what was typed.
  if (CError* e = updateFromUIParam(uiParam, 0, 0)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CReadOutAlt::onCopy() {
  clipboardPutText(text);
  return nullptr;
}

CError* CReadOutAlt::onPaste() {
  CString pasted;
  clipboardGetText(pasted);
  if (CError* e = setText(pasted, true)) return ZEL_PASS_ERROR(e, getFullName());
  setCaret(-1, -1, -1, false);
  if (CError* e = applyText()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
