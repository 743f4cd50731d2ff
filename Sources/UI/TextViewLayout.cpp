// The text view after the layout placed or re-measured it: sizes and borders
// handed to the text model, growing up to a maximum height, the compact size
// and scroll ratios, keeping a paragraph in view, and the edit box and
// virtual keyboard that were asked for before.

#include <algorithm>
#include <cmath>

#include "Core/AttrArgs.h"
#include "Core/CConsole.h"
#include "Other/CFont.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

bool sameValue(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; }

double roundHalfAway(double v) { return std::round(v); }

} // namespace

CError* CTextView::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  if (!textModel || !viewArea) return nullptr;
  const double left = viewArea->getQuantity(CViewArea::qInnerBorderLeft);
  const double right = viewArea->getQuantity(CViewArea::qInnerBorderRight);
  const double top = viewArea->getQuantity(CViewArea::qInnerBorderTop);
  const double bottom = viewArea->getQuantity(CViewArea::qInnerBorderBottom);
  if (!sameValue(left, textModel->borderLeft) || !sameValue(right, textModel->borderRight) ||
      !sameValue(top, textModel->borderTop) || !sameValue(bottom, textModel->borderBottom)) {
    textModel->borderLeft = left;
    textModel->borderRight = right;
    textModel->borderTop = top;
    textModel->borderBottom = bottom;
    textModel->invalidateLayout();
  }
  double widest = 0.0, h = 0.0;
  textModel->getTextSize(widest, h);
  if (maxTextHeight > 1.0 && !sameValue(h, measuredTextHeight)) {
    measuredTextHeight = h;
    const double u = h / rootScale();
    if (CError* e = setAttrDouble(CString("height"), maxTextHeight + 8.0 > u ? u + 0.3 : maxTextHeight, 1))
      return ZEL_PASS_ERROR(e, getFullName());
    requestRemeasure();
  }
  if (!sameValue(total.width, textModel->width)) {
    textModel->setWidth(total.width);
    requestRemeasure();
  }
  if (!sameValue(total.height, textModel->availableHeight)) {
    textModel->setAvailableHeight(total.height);
    requestRemeasure();
  }
  updateHighlightLayers();
  if (editBoxPending) {
    editBoxPending = false;
    if (CError* e = openEditBox()) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (virtualKeyboardPending) {
    virtualKeyboardPending = false;
    if (CError* e = openVirtualKeyboard()) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CView* CTextView::findScrollBar(CView* view) {
  if (!view || !view->scrollable) return nullptr;
  return dynamic_cast<CView*>(view->findObject(CString(".scroller-v.bar")));
}

CError* CTextView::remeasure() {
  if (CError* e = updateCompactSize()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::updateCompactSize() {
  if (!textModel) return nullptr;
  double widest = 0.0, h = 0.0;
  textModel->getTextSize(widest, h);
  const double s = rootScale();
  // A size that stays (a readout whose digits change) leaves the layout be.
  auto setSize = [this](const char* name, double v) -> CError* {
    if (auto* node = getAttributes().find(name); node && node->value.getDouble() == v) return nullptr;
    return setAttrDouble(CString(name), v, 1);
  };
  // A scrollable view keeps room for its vertical scroller beside the text.
  const double scroller = scrollable && viewArea ? viewArea->getQuantity(CViewArea::qScrollerWidth) : 0.0;
  if (!textWrapped)
    if (CError* e = setSize("compact-width", (widest + (textModel->readOnly ? 0.0 : 2.0) + scroller) / s))
      return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = setSize("compact-height", std::ceil(h) / s)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateScrollRatios()) return ZEL_PASS_ERROR(e, getFullName());
  textModel->refreshCaret();
  if (CWindowSharedData::clockSeconds() < initialScrollDeadline)
    if (CError* e = scrollToParagraph(1.0)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::updateScrollRatios() {
  if (!scrollable || !viewArea || !textModel || viewArea->clipRect.height < 1.0) return nullptr;
  double widest = 0.0, h = 0.0;
  textModel->getTextSize(widest, h);
  const double contentWidth = roundHalfAway(textModel->borderLeft + textModel->borderRight + widest);
  const double contentHeight = roundHalfAway(textModel->borderTop + textModel->borderBottom + h);
  const struct {
    double visible;
    double content;
    const char* offset;
    const char* ratio;
  } axes[] = {{viewArea->clipRect.width, contentWidth, "offset-x", "ratio-x"},
              {viewArea->clipRect.height, contentHeight, "offset-y", "ratio-y"}};
  double ratioY = 1.0;
  for (const auto& axis : axes) {
    double r = axis.content > 1.0 ? axis.visible / axis.content : 1.0;
    r = std::clamp(r, 0.0, 1.0);
    if (r > 0.99) r = 1.0;
    ratioY = r;
    const CString offsetName(axis.offset);
    auto* offset = getAttributes().find(offsetName);
    if (offset && offset->value.getDouble() > 1.0 - r)
      if (CError* e = setAttrDouble(offsetName, 1.0 - r, 1)) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = setAttrDouble(CString(axis.ratio), r, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  foldScrollerStrip(ratioY < 1.0);
  if (CView* bar = findScrollBar(this)) {
    const double s = rootScale();
    const CFont* font = textModel->fonts[CTextWrapper::kRegular];
    const double lineHeight = font ? (font->ascent + font->descent) * s : 0.0;
    const double step =
        (2.0 * roundHalfAway(textModel->lineHeightModifier / 2.0 * s) + std::ceil(lineHeight)) / viewArea->clipRect.height;
    if (CError* e = bar->setAttrDouble(CString("scroll-step-size"), step, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = updateScroller()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CTextView::foldScrollerStrip(bool barShown) {
  // Wrapped text keeps its strip: the width it gives back would wrap the
  // text anew and change the ratio that decides.
  if (textWrapped || barShown != scrollerStripFolded) return;
  scrollerStripFolded = !barShown;
  viewArea->setScrollerWidth(barShown ? getAttrDouble("scroller-width") * rootScale() : 0.0);
}

double CTextView::visibleRatioY() {
  if (!scrollable) return 1.0;
  // The ratio written last; the area's quantity follows at the next update.
  if (getAttributes().find(CString("ratio-y"))) return getAttrDouble("ratio-y");
  return viewArea ? viewArea->getQuantity(CViewArea::qRatioY) : 1.0;
}

CError* CTextView::setOffsetYClamped(double offset) {
  const double r = visibleRatioY();
  const double o = std::clamp(offset, 0.0, std::max(0.0, 1.0 - r));
  if (CError* e = setAttrDouble(CString("offset-y"), o, 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = updateScroller()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::scrollToParagraph(double mode) {
  const int32_t i = lastSelectedParagraph;
  if (i < 0 || !viewArea || !textModel || viewArea->totalRect.height < 1.0) return nullptr;
  if (i >= textModel->getParagraphCount()) {
    if (CError* e = setOffsetYClamped(1.0)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  double widest = 0.0, textHeight = 0.0;
  textModel->getTextSize(widest, textHeight);
  const double t = textModel->getParagraph(i).y;
  const double n = textModel->getParagraph(i + 1 < textModel->getParagraphCount() ? i + 1 : -1).y;
  if (mode != 0.0 && t <= 1.0) return nullptr;
  // Without a main font there is no text height to divide by: nothing can
  // scroll, and an offset of NaN would reach the layout.
  if (!(textHeight > 0.0)) return nullptr;
  const double b = n < 1.0 ? t : n;
  const double o = ((t + b) * 0.5 - viewArea->clipRect.height * 0.5) / textHeight;
  if (CError* e = setOffsetYClamped(o)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::openEditBox() {
  closeEditBox();
  const int32_t p = paragraphToEdit >= 0 ? paragraphToEdit : textModel->selectedParagraph;
  lastSelectedParagraph = p;
  if (CError* e = scrollToParagraph(0.0)) return ZEL_PASS_ERROR(e, getFullName());
  paragraphBeingEdited = p;
  textModel->updateLayout();

  const CString& fullName = getFullName();
  CAttrMap start;
  auto text = [&start](const char* name, const CString& value) {
    start.findOrInsert(CString(name))->value.setFromText(value);
  };
  // "inherit" takes the view's own alignment.
  auto inherit = [](const CString& option, const CString& own) { return option.equals("inherit") ? own : option; };
  text("accept-chars", getAttrString("accept-chars"));
  const CString& keyboardTag = getAttrString("virtual-keyboard-tag");
  text("virtual-keyboard-tag", keyboardTag.isEmpty() ? CString("ui:virtual-keyboard") : CString(keyboardTag));
  start.findOrInsert(CString("max-paragraph-length"))->value.setInt(maxParagraphLength);
  start.findOrInsert(CString("paragraph-index"))->value.setInt(p);
  text("placement", getAttrString("editbox-placement"));
  text("placement-match", fullName);
  text("readout-placement", getAttrString("editbox-readout-placement"));
  text("readout-placement-match", fullName);
  text("tab-group", getAttrString("tab-group"));
  text("text-alignment", inherit(getAttrString("editbox-text-alignment"), getAttrString("text-alignment")));
  text("text-alignment-v", inherit(getAttrString("editbox-text-alignment-v"), getAttrString("text-alignment-v")));
  text("temp-editbox-owner", fullName);
  text("title", textModel->getParagraph(p).text);
  start.findOrInsert(CString("z-index"))->value.setInt(zOrder > INT32_MAX - 10000 ? INT32_MAX : zOrder + 10000);
  if (getAttrBool("is-editbox-full")) {
    text("width", CString("100%"));
    text("height", CString("100%"));
  } else {
    text("width", CString("compact"));
    text("height", CString("compact"));
    const double s = rootScale();
    const double left = viewArea ? viewArea->getQuantity(CViewArea::qInnerBorderLeft) / s : 0.0;
    const double top = textModel->getParagraph(p).y / s;
    auto fixed = [](double v) { return CString::fromFixedPoint(int64_t(std::llround(v * 10000.0)), 4); };
    text("outer-border", CString("L") + fixed(left) + CString(" T") + fixed(top));
  }

  CObject* box = nullptr;
  if (CError* e = createChild(&box, getAttrString("editbox-popup-tag"), CString("temp-editbox"), true, &start))
    return ZEL_PASS_ERROR(e, getFullName());
  editBoxName = box->getFullName();
  const CString readout = editBoxName + CString(".readout");
  listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
  if (CError* e = changeKeyFocus(readout, true)) return ZEL_PASS_ERROR(e, getFullName());
  textModel->mouseMove(false, -1.0, -1.0);
  invalidate();
  if (CError* e = sendEvent(CString("editbox-shown"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::openVirtualKeyboard() {
  CObject* window = getWindowObject();
  if (window) {
    const CString last = window->getAttrString("last-virtual-keyboard");
    if (CObject* keyboard = last.isEmpty() ? nullptr : findObject(last))
      if (CError* e = keyboard->runEvent(CString("close-window"))) return ZEL_PASS_ERROR(e, getFullName());
  }
  CAttrMap args;
  args.findOrInsert(CString("popup-tag"))->value.setFromText(getAttrString("virtual-keyboard-tag"));
  args.findOrInsert(CString("is-popup-toggle-always-create"))->value.setInt(1);
  args.findOrInsert(CString("window-alignment"))->value.setFromText("bottom-local-center");
  if (CError* e = runEvent(CString("popup-toggle"), args)) return ZEL_PASS_ERROR(e, getFullName());
  // The handler above may have released the window.
  window = getWindowObject();
  if (window)
    if (CError* e = window->setAttrString(CString("last-virtual-keyboard"),
                                          localPopupName ? *localPopupName : CString(), 1))
      return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CTextView::onVirtualKeyboardPress(CAttrMap& args) {
  const CString key = argText(args, "key");
  if (key.isEmpty()) return nullptr;
  const CString capsPath = argText(args, "caps-button");
  CObject* capsButton = capsPath.isEmpty() ? nullptr : findObject(capsPath);
  const bool caps = capsButton && capsButton->getAttrBool("is-active");
  int32_t code;
  if (key.equals("OK")) {
    code = CTextWrapper::kKeyEnter;
  } else if (key.equals("Cancel")) {
    code = CTextWrapper::kKeyEscape;
  } else if (key.equals("Bkspace")) {
    code = CTextWrapper::kKeyBackspace;
  } else if (key.equals("Tab")) {
    code = CTextWrapper::kKeyTab;
  } else if (key.equals("CAPS")) {
    if (capsButton) {
      if (CError* e = capsButton->setAttrInt(CString("is-active"), caps ? 0 : 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
      return nullptr;
    }
    code = -1;
  } else {
    const uint32_t c = key.charAt(0);
    code = int32_t(c >= 'A' && c <= 'Z' && !caps ? c + ('a' - 'A') : c);
  }
  CAttrMap press;
  press.findOrInsert(CString("is-ctrl"))->value.setInt(0);
  press.findOrInsert(CString("is-shift"))->value.setInt(0);
  press.findOrInsert(CString("keycode"))->value.setInt(code);
  if (CError* e = runEvent(CString("key-press"), press)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
