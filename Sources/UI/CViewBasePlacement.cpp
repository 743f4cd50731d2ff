#include "UI/CViewBasePlacement.h"

#include <cmath>
#include <limits>

#include "Core/CByteBuffer.h"
#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "UI/CWindowSharedData.h"

namespace zel {

namespace {

bool equalDoubles(double a, double b) { return CViewAreaGraph::nearlyEqual(a, b); }

int32_t clampToI32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// A double conversion that is finite, else fallback.
double finiteDouble(CAttrValue& value, double fallback) {
  bool ok = false;
  const double d = value.getDouble(&ok);
  return ok && std::isfinite(d) ? d : fallback;
}

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

double roundHalfAway(double v) { return CViewAreaGraph::roundHalfAway(v); }

// -1, 0, +1 for the two edge words and "center"; false for any other text.
bool alignmentOf(const CString& text, const char* low, const char* high, int32_t& out) {
  if (text.equals(low)) {
    out = -1;
  } else if (text.equals("center")) {
    out = 0;
  } else if (text.equals(high)) {
    out = 1;
  } else {
    return false;
  }
  return true;
}

bool endsWithPercent(const CString& text) {
  return text.getLength() > 0 && text.charAt(text.getLength() - 1) == '%';
}

} // namespace

// Placement handlers need the area, which init creates: a value stored
// before that (an attribute map applied before init) is queued and applied
// with the other queued setters once the view is initialised.
#define ZEL_PLACEMENT_HANDLER(table, attrName, method)                                            \
  (table).setAttrSetter((attrName), [](CObject* o, CAttrValue& v) -> CError* {                  \
    auto* view = static_cast<CViewBasePlacement*>(o);                                          \
    if (!view->viewArea) return view->applyAttrSetter(CString(attrName), v, 0);                 \
    ZEL_HANDLER_STUB_RESULT_(view->method(v), o);                                              \
  })

void CViewBasePlacement::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_PLACEMENT_HANDLER(table, "alignment-h", attrAlignmentH);
  ZEL_PLACEMENT_HANDLER(table, "alignment-v", attrAlignmentV);
  ZEL_PLACEMENT_HANDLER(table, "compact-width", attrCompactWidth);
  ZEL_PLACEMENT_HANDLER(table, "compact-height", attrCompactHeight);
  ZEL_PLACEMENT_HANDLER(table, "draw-opacity", attrDrawOpacity);
  ZEL_PLACEMENT_HANDLER(table, "inline-alignment-h", attrInlineAlignmentH);
  ZEL_PLACEMENT_HANDLER(table, "inline-alignment-v", attrInlineAlignmentV);
  ZEL_PLACEMENT_HANDLER(table, "inner-border", attrInnerBorder);
  ZEL_PLACEMENT_HANDLER(table, "is-disabled", attrIsDisabled);
  ZEL_PLACEMENT_HANDLER(table, "is-hidden", attrIsHidden);
  ZEL_PLACEMENT_HANDLER(table, "is-inline-vertical", attrIsInlineVertical);
  ZEL_PLACEMENT_HANDLER(table, "is-new-inline-row", attrIsNewInlineRow);
  ZEL_PLACEMENT_HANDLER(table, "is-visible", attrIsVisible);
  ZEL_PLACEMENT_HANDLER(table, "max-width", attrMaxWidth);
  ZEL_PLACEMENT_HANDLER(table, "max-height", attrMaxHeight);
  ZEL_PLACEMENT_HANDLER(table, "min-ratio-x", attrMinRatioX);
  ZEL_PLACEMENT_HANDLER(table, "min-ratio-y", attrMinRatioY);
  ZEL_PLACEMENT_HANDLER(table, "min-width", attrMinWidth);
  ZEL_PLACEMENT_HANDLER(table, "min-height", attrMinHeight);
  ZEL_PLACEMENT_HANDLER(table, "offset-x", attrOffsetX);
  ZEL_PLACEMENT_HANDLER(table, "offset-y", attrOffsetY);
  ZEL_PLACEMENT_HANDLER(table, "opacity", attrOpacity);
  ZEL_PLACEMENT_HANDLER(table, "opaque-border", attrOpaqueBorder);
  ZEL_PLACEMENT_HANDLER(table, "outer-border", attrOuterBorder);
  ZEL_PLACEMENT_HANDLER(table, "placement", attrPlacement);
  ZEL_PLACEMENT_HANDLER(table, "ratio-x", attrRatioX);
  ZEL_PLACEMENT_HANDLER(table, "ratio-y", attrRatioY);
  ZEL_PLACEMENT_HANDLER(table, "scroller-width", attrScrollerWidth);
  ZEL_PLACEMENT_HANDLER(table, "scroller-height", attrScrollerHeight);
  ZEL_PLACEMENT_HANDLER(table, "spread", attrSpread);
  ZEL_PLACEMENT_HANDLER(table, "width", attrWidth);
  ZEL_PLACEMENT_HANDLER(table, "height", attrHeight);
}

CViewBasePlacement::~CViewBasePlacement() { delete viewArea; }

CError* CViewBasePlacement::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  debug = getAttrBool("debug");
  name = getFullName();
  const bool isRoot = getAttrBool("is-root-view");
  CWindowSharedData* sharedData = nullptr;
  if (CError* e = findObjectChecked<CWindowSharedData>(&sharedData, CString("ui.window-shared-data")))
    return ZEL_PASS_ERROR(e, getFullName());

  if (isRoot) {
    CViewArea* area = new CViewArea(this, nullptr, false);
    delete viewArea;
    viewArea = area;
    rootView = this;
    parentView = nullptr;
    decorative = getAttrBool("is-decorative");
    dynamic = false;
    zOrder = 0;
    updateEffectiveOpacity();
    updateEffectiveDrawOpacity();
    return nullptr;
  }

  parentView = dynamic_cast<CViewBasePlacement*>(getParent());
  if (!parentView)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
  rootView = parentView->rootView;
  if (!rootView || !parentView->viewArea)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
  scrollable = getAttrBool("is-scrollable");
  CViewArea* area = new CViewArea(this, parentView->viewArea, scrollable);
  delete viewArea;
  viewArea = area;

  const int32_t u = getAttrInt("unclip-level");
  if (u != 0) {
    viewArea->setUnclipLevel(u);
  } else {
    const int32_t p = parentView->viewArea->unclipLevel;
    if (p > 0 && p < std::numeric_limits<int32_t>::max())
      viewArea->setUnclipLevel(p + 1);
    else if (p != 0)
      viewArea->setUnclipLevel(p);
  }

  decorative = getAttrBool("is-decorative");
  dynamic = parentView->dynamic;
  if (!dynamic) dynamic = getAttrBool("is-dynamic");
  if (getAttrBool("is-force-non-dynamic")) dynamic = false;
  decideZOrder();
  updateEffectiveOpacity();
  updateEffectiveDrawOpacity();
  return nullptr;
}

void CViewBasePlacement::decideZOrder() {
  const CString& t = getAttrString("z-index");
  if (t.getLength() >= 8 && t.mid(0, 8).equals("topmost ")) {
    zOrder = clampToI32(int64_t(t.mid(8).toInt(0)) * 100000 + 900000000);
    return;
  }
  zOrder = -1;
  const int32_t blank = t.find(CString(" "));
  if (blank >= 0) {
    const CString path = t.mid(blank + 1);
    CViewBasePlacement* target = dynamic_cast<CViewBasePlacement*>(findObject(path));
    if (target) {
      zOrder = clampToI32(int64_t(t.mid(0, blank).toInt(0)) + target->zOrder);
    } else {
      CByteBuffer utf8 = path.toUTF8();
      consoleWriteFormat(getFullName(), "Z-index target not found: %s", reinterpret_cast<const char*>(utf8.getData()));
    }
  }
  if (zOrder != -1) return;
  int64_t base = dynamic ? parentView->getAttrInt("z-index-dynamic-childs") : parentView->getAttrInt("z-index-static-childs");
  if (base == 0) base = parentView->zOrder;
  const int64_t n = parentView->getChildren().count;
  int64_t z = base + n + (dynamic ? 1500 : 1000) + t.toInt(0);
  if (parentView == rootView) z += n * 100000;
  zOrder = clampToI32(z);
}

double CViewBasePlacement::getRootUIScale() const {
  return viewArea && viewArea->scale ? viewArea->scale->uiScale : 1.0;
}

// ---- invalidation ----

void CViewBasePlacement::invalidate() {
  if (paintStamp < 0 || !viewArea || !viewArea->visible) return;
  paintStamp = 0;
  fullRepaint = true;
  viewArea->graph->addRepaintArea(viewArea);
}

void CViewBasePlacement::invalidateRect(const CViewAreaRect& rect) {
  if (paintStamp < 0 || fullRepaint || !viewArea) return;
  if (!(rect.width >= 1e-5) || !(rect.height >= 1e-5)) return;
  paintStamp = 0;
  dirtyRects.add(CViewAreaRect{rect.x + viewArea->totalRect.x, rect.y + viewArea->totalRect.y, rect.width, rect.height});
  viewArea->graph->addRepaintArea(viewArea);
}

void CViewBasePlacement::invalidateDescendants() {
  for (CObject* child : getChildren()) {
    if (CViewBasePlacement* view = dynamic_cast<CViewBasePlacement*>(child)) {
      view->invalidate();
      view->invalidateDescendants();
    }
  }
}

void CViewBasePlacement::setOpacity(double value) {
  if (equalDoubles(value, opacity)) return;
  opacity = value;
  updateEffectiveOpacity();
  invalidate();
}

void CViewBasePlacement::setDrawOpacity(double value) {
  if (equalDoubles(value, drawOpacity)) return;
  drawOpacity = value;
  updateEffectiveDrawOpacity();
  invalidate();
}

void CViewBasePlacement::updateEffectiveOpacity() {
  const double old = effectiveOpacity;
  double product = opacity;
  for (CViewBasePlacement* v = parentView; v; v = v->parentView) product *= v->opacity;
  effectiveOpacity = product;
  if (equalDoubles(product, old)) return;
  for (CObject* child : getChildren())
    if (CViewBasePlacement* view = dynamic_cast<CViewBasePlacement*>(child)) view->updateEffectiveOpacity();
}

void CViewBasePlacement::updateEffectiveDrawOpacity() {
  const double old = effectiveDrawOpacity;
  double product = drawOpacity;
  for (CViewBasePlacement* v = parentView; v; v = v->parentView) product *= v->drawOpacity;
  effectiveDrawOpacity = product;
  if (equalDoubles(product, old)) return;
  for (CObject* child : getChildren())
    if (CViewBasePlacement* view = dynamic_cast<CViewBasePlacement*>(child)) view->updateEffectiveDrawOpacity();
}

CError* CViewBasePlacement::setDisabled(bool flag) {
  if (disabled == flag) return nullptr;
  disabled = flag;
  if (CError* e = runEvent(CString("mouse-exit"))) return ZEL_PASS_ERROR(e, getFullName());
  invalidate();
  invalidateDescendants();
  if (CError* e = updateDisabledState()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBasePlacement::updateDisabledState() {
  for (CObject* child : getChildren()) {
    if (CViewBasePlacement* view = dynamic_cast<CViewBasePlacement*>(child))
      if (CError* e = view->updateDisabledState()) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

// ---- placement syntax ----

double CViewBasePlacement::parseNumber(const CString& text) {
  bool ok = false;
  const double d = text.toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

double CViewBasePlacement::parsePercent(const CString& text) {
  return parseNumber(text.mid(0, text.getLength() - 1)) * 0.01;
}

void CViewBasePlacement::parseBorders(const CString& text, double& left, double& top, double& right, double& bottom,
                                      bool round, bool scale) {
  left = top = right = bottom = 0.0;
  CStringArray tokens;
  text.split(tokens, ' ', true, true);
  for (CString* token : tokens) {
    bool add = false, selB = false, selL = false, selR = false, selT = false;
    int32_t i = 0;
    const int32_t n = token->getLength();
    for (; i < n; ++i) {
      const uint32_t c = token->charAt(i);
      if (c == '*') {
        add = true;
      } else if (c == 'B' || c == 'b') {
        selB = true;
      } else if (c == 'L' || c == 'l') {
        selL = true;
      } else if (c == 'R' || c == 'r') {
        selR = true;
      } else if (c == 'T' || c == 't') {
        selT = true;
      } else {
        break;
      }
    }
    if (i == n) continue;
    if (token->charAt(i) == '+') ++i;
    const CString part = token->mid(i);
    for (int32_t k = 0; k < part.getLength(); ++k) {
      const uint32_t c = part.charAt(k);
      if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) {
        CByteBuffer utf8 = text.toUTF8();
        consoleWriteFormat(getFullName(), "Invalid border syntax: '%s' (2)", reinterpret_cast<const char*>(utf8.getData()));
        return;
      }
    }
    double v = parseNumber(part);
    if (!selB && !selL && !selR && !selT) selB = selL = selR = selT = true;
    if (scale) v *= getRootUIScale();
    if (round) v = roundHalfAway(v);
    auto apply = [&](bool sel, double& side) {
      if (sel) side = add ? side + v : v;
    };
    apply(selL, left);
    apply(selT, top);
    apply(selR, right);
    apply(selB, bottom);
  }
}

// ---- attribute handlers ----

CError* CViewBasePlacement::attrAlignmentH(CAttrValue& value) {
  const CString& text = value.getString();
  int32_t a = 0;
  if (!alignmentOf(text, "left", "right", a))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.", text);
  viewArea->setAlignmentH(a);
  return nullptr;
}

CError* CViewBasePlacement::attrAlignmentV(CAttrValue& value) {
  const CString& text = value.getString();
  int32_t a = 0;
  if (!alignmentOf(text, "top", "bottom", a))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.", text);
  viewArea->setAlignmentV(a);
  return nullptr;
}

CError* CViewBasePlacement::attrCompactWidth(CAttrValue& value) {
  const CString& text = value.getString();
  if (text.equals("auto")) return nullptr;
  viewArea->setCompactWidth(parseNumber(text) * getRootUIScale());
  return nullptr;
}

CError* CViewBasePlacement::attrCompactHeight(CAttrValue& value) {
  const CString& text = value.getString();
  if (text.equals("auto")) return nullptr;
  viewArea->setCompactHeight(parseNumber(text) * getRootUIScale());
  return nullptr;
}

CError* CViewBasePlacement::attrDrawOpacity(CAttrValue& value) {
  setDrawOpacity(clamp01(finiteDouble(value, 1.0)));
  return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentH(CAttrValue& value) {
  const CString& text = value.getString();
  int32_t a = 0;
  if (!alignmentOf(text, "left", "right", a))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.",
                     text);
  viewArea->setInlineAlignmentH(a);
  return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentV(CAttrValue& value) {
  const CString& text = value.getString();
  int32_t a = 0;
  if (!alignmentOf(text, "top", "bottom", a))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.",
                     text);
  viewArea->setInlineAlignmentV(a);
  return nullptr;
}

CError* CViewBasePlacement::attrInnerBorder(CAttrValue& value) {
  double l, t, r, b;
  parseBorders(value.getString(), l, t, r, b, false, false);
  viewArea->setInnerBorderLeft(l);
  viewArea->setInnerBorderTop(t);
  viewArea->setInnerBorderRight(r);
  viewArea->setInnerBorderBottom(b);
  return nullptr;
}

CError* CViewBasePlacement::attrIsDisabled(CAttrValue& value) {
  if (CError* e = setDisabled(value.getBool())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBasePlacement::attrIsHidden(CAttrValue& value) {
  const bool hide = value.getBool();
  if (viewArea->shown == !hide) return nullptr;
  if (hide && !dynamic && rootView) rootView->invalidateSectors(viewArea->totalRect, this);
  viewArea->setShown(!hide);
  if (getAttrBool("is-weak-hide")) return nullptr;
  if (CError* e = updateHover()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBasePlacement::attrIsInlineVertical(CAttrValue& value) {
  viewArea->setInlineVertical(value.getBool());
  return nullptr;
}

CError* CViewBasePlacement::attrIsNewInlineRow(CAttrValue& value) {
  viewArea->setNewInlineRow(value.getBool());
  return nullptr;
}

CError* CViewBasePlacement::attrIsVisible(CAttrValue& value) {
  if (CError* e = setAttrInt(CString("is-hidden"), value.getBool() ? 0 : 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBasePlacement::applyMaxSize(CAttrValue& value, bool height) {
  const CString& text = value.getString();
  if (endsWithPercent(text)) {
    const double f = parsePercent(text);
    height ? viewArea->setMaxHeightPercent(f) : viewArea->setMaxWidthPercent(f);
  } else {
    const double v = parseNumber(text) * getRootUIScale();
    height ? viewArea->setMaxHeight(v) : viewArea->setMaxWidth(v);
  }
  return nullptr;
}

CError* CViewBasePlacement::attrMaxWidth(CAttrValue& value) { return applyMaxSize(value, false); }
CError* CViewBasePlacement::attrMaxHeight(CAttrValue& value) { return applyMaxSize(value, true); }

CError* CViewBasePlacement::attrMinRatioX(CAttrValue& value) {
  viewArea->setMinRatioX(finiteDouble(value, 0.0001));
  return nullptr;
}

CError* CViewBasePlacement::attrMinRatioY(CAttrValue& value) {
  viewArea->setMinRatioY(finiteDouble(value, 0.0001));
  return nullptr;
}

CError* CViewBasePlacement::applyMinSize(CAttrValue& value, bool height) {
  const CString& text = value.getString();
  if (text.equals("balanced")) {
    height ? viewArea->setMinHeightBalanced() : viewArea->setMinWidthBalanced();
  } else if (text.equals("compact")) {
    height ? viewArea->setMinHeightCompact() : viewArea->setMinWidthCompact();
  } else if (endsWithPercent(text)) {
    const double f = parsePercent(text);
    height ? viewArea->setMinHeightPercent(f) : viewArea->setMinWidthPercent(f);
  } else {
    const double v = parseNumber(text) * getRootUIScale();
    height ? viewArea->setMinHeight(v) : viewArea->setMinWidth(v);
  }
  return nullptr;
}

CError* CViewBasePlacement::attrMinWidth(CAttrValue& value) { return applyMinSize(value, false); }
CError* CViewBasePlacement::attrMinHeight(CAttrValue& value) { return applyMinSize(value, true); }

CError* CViewBasePlacement::attrOffsetX(CAttrValue& value) {
  viewArea->setOffsetX(finiteDouble(value, 0.0));
  return nullptr;
}

CError* CViewBasePlacement::attrOffsetY(CAttrValue& value) {
  viewArea->setOffsetY(finiteDouble(value, 0.0));
  return nullptr;
}

CError* CViewBasePlacement::attrOpacity(CAttrValue& value) {
  const CString& text = value.getString();
  const double v = endsWithPercent(text) ? parsePercent(text) : parseNumber(text);
  setOpacity(clamp01(v));
  return nullptr;
}

CError* CViewBasePlacement::attrOpaqueBorder(CAttrValue& value) {
  const CString& text = value.getString();
  if (text.isEmpty()) {
    viewArea->setOpaqueBorder(false, 0, 0, 0, 0);
    return nullptr;
  }
  double l, t, r, b;
  parseBorders(text, l, t, r, b, false, false);
  viewArea->setOpaqueBorder(true, l, t, r, b);
  return nullptr;
}

CError* CViewBasePlacement::attrOuterBorder(CAttrValue& value) {
  double l, t, r, b;
  parseBorders(value.getString(), l, t, r, b, true, true);
  viewArea->setOuterBorderLeft(l);
  viewArea->setOuterBorderTop(t);
  viewArea->setOuterBorderRight(r);
  viewArea->setOuterBorderBottom(b);
  return nullptr;
}

CError* CViewBasePlacement::attrPlacement(CAttrValue& value) {
  if (rootView == this) return nullptr;
  static const char* const kWords[] = {"inline", "full",  "top",   "bottom",     "left",       "right",
                                       "overlay", "window-overlay", "match", "scroller-h", "scroller-v", "scroller-p"};
  const CString& text = value.getString();
  int32_t placement = 0;
  for (int32_t i = 0; i < 12; ++i) {
    if (text.equals(kWords[i])) {
      placement = i + 1;
      break;
    }
  }
  if (placement == 0)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.",
                     text);
  if (placement == CViewArea::placeMatch) {
    const CString path = getAttrString("placement-match");
    CViewBasePlacement* target = dynamic_cast<CViewBasePlacement*>(findObject(path));
    if (!target || !target->viewArea)
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                       path);
    viewArea->setMatchTarget(target->viewArea);
  }
  viewArea->setPlacement(placement);
  return nullptr;
}

CError* CViewBasePlacement::attrRatioX(CAttrValue& value) {
  viewArea->setRatioX(finiteDouble(value, 1.0));
  return nullptr;
}

CError* CViewBasePlacement::attrRatioY(CAttrValue& value) {
  viewArea->setRatioY(finiteDouble(value, 1.0));
  return nullptr;
}

CError* CViewBasePlacement::attrScrollerWidth(CAttrValue& value) {
  viewArea->setScrollerWidth(finiteDouble(value, 0.0) * getRootUIScale());
  return nullptr;
}

CError* CViewBasePlacement::attrScrollerHeight(CAttrValue& value) {
  viewArea->setScrollerHeight(finiteDouble(value, 0.0) * getRootUIScale());
  return nullptr;
}

CError* CViewBasePlacement::attrSpread(CAttrValue& value) {
  double l, t, r, b;
  parseBorders(value.getString(), l, t, r, b, false, true);
  viewArea->setSpreadLeft(l);
  viewArea->setSpreadTop(t);
  viewArea->setSpreadRight(r);
  viewArea->setSpreadBottom(b);
  return nullptr;
}

CError* CViewBasePlacement::leaveInline(bool height) {
  if (!getAttrString("placement").equals("inline")) return nullptr;
  if (CError* e = setAttribute(CString("placement"), CString(height ? "left" : "top"), 1))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CViewBasePlacement::applySize(CAttrValue& value, bool height) {
  if (viewArea->placement == CViewArea::placeMatch) return nullptr;
  // A copy: the placement switch may store attributes meanwhile.
  const CString text = value.getString();
  if (text.isEmpty())
    return height ? ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_attrHeight_EmptyHeight Height cannot be empty.")
                  : ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_attrWidth_EmptyWidth Width cannot be empty.");
  const uint32_t first = text.charAt(0);
  if (first == 'b' || first == 'c' || first == 'f') {
    if (text.equals("balanced")) {
      height ? viewArea->setHeightBalanced() : viewArea->setWidthBalanced();
      return nullptr;
    }
    if (text.equals("full-simple")) {
      if (CError* e = leaveInline(height)) return ZEL_PASS_ERROR(e, getFullName());
      height ? viewArea->setHeightFullSimple() : viewArea->setWidthFullSimple();
      return nullptr;
    }
    if (text.equals("compact")) {
      height ? viewArea->setHeightCompact() : viewArea->setWidthCompact();
      return nullptr;
    }
    if (text.matchWildcard(CString("compact *%"))) {
      if (CError* e = leaveInline(height)) return ZEL_PASS_ERROR(e, getFullName());
      CStringArray parts;
      text.split(parts, ' ', false, true);
      if (parts.count != 2)
        return height ? ZEL_ERROR(nullptr, getFullName(),
                                  "@zelstr_CViewBasePlacement_attrWidth_BadCompactHeight Invalid compact height syntax '%1'.",
                                  text)
                      : ZEL_ERROR(nullptr, getFullName(),
                                  "@zelstr_CViewBasePlacement_attrWidth_BadCompactWidth Invalid compact width syntax '%1'.",
                                  text);
      const double f = parsePercent(*parts[1]);
      height ? viewArea->setHeightCompactPercent(f) : viewArea->setWidthCompactPercent(f);
      return nullptr;
    }
    return height ? ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_attrHeight_BadHeight Invalid height syntax '%1'.",
                              text)
                  : ZEL_ERROR(nullptr, getFullName(), "@zelstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'.",
                              text);
  }
  if (endsWithPercent(text)) {
    const double f = parsePercent(text);
    height ? viewArea->setHeightPercent(f) : viewArea->setWidthPercent(f);
    return nullptr;
  }
  const double v = parseNumber(text) * getRootUIScale();
  height ? viewArea->setHeight(v) : viewArea->setWidth(v);
  return nullptr;
}

CError* CViewBasePlacement::attrWidth(CAttrValue& value) { return applySize(value, false); }
CError* CViewBasePlacement::attrHeight(CAttrValue& value) { return applySize(value, true); }

} // namespace zel
