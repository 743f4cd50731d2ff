#include "UI/Controls/CKnob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/AttrArgs.h"
#include "Other/CColorSwatch.h"
#include "Other/CDynamicPalette.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"

namespace zel {

namespace {

constexpr double kEpsilon = 2.2204461e-16;
constexpr double kGlowSeconds = 0.15;
constexpr double kTwoPi = 6.283185307179586;

bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kEpsilon; }

int32_t roundAway(double v) { return int32_t(std::round(v)); }

// Hexcone RGB (0..1) to hue in turns, saturation and value.
void rgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  v = mx;
  const double delta = mx - mn;
  s = nearlyEqual(mx, 0.0) ? 0.0 : delta / mx;
  if (nearlyEqual(delta, 0.0)) {
    h = 0.0;
    return;
  }
  double sector;
  if (nearlyEqual(mx, r)) sector = (g - b) / delta;
  else if (nearlyEqual(mx, g)) sector = (b - r) / delta + 2.0;
  else sector = (r - g) / delta + 4.0;
  if (sector < 0.0) sector += 6.0;
  h = sector / 6.0;
}

// Writes a key over the previous one, comparing as it goes: an unchanged
// key is only read.
struct CKeyWriter {
  std::vector<uint8_t>& key;
  size_t pos = 0;
  bool same = true;

  void add(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    if (same && key.size() - pos >= n && std::memcmp(key.data() + pos, b, n) == 0) {
      pos += n;
      return;
    }
    if (same) {
      same = false;
      key.resize(pos);
    }
    key.insert(key.end(), b, b + n);
    pos += n;
  }
  // A colour as it draws: none, unbuilt, or its opacity and shades.
  void addRamp(const CShadeRamp* ramp) {
    const uint8_t tag = !ramp ? 0 : ramp->shades ? 2 : 1;
    add(&tag, 1);
    if (!ramp) return;
    add(&ramp->opacity, sizeof ramp->opacity);
    if (ramp->shades) add(ramp->shades, 256 * 4);
  }
  // Whether the key changed; it ends here.
  bool finish() {
    const bool changed = !same || pos != key.size();
    key.resize(pos);
    return changed;
  }
};

} // namespace

void CKnobValueSet::copyFrom(const CKnobValueSet& other) {
  clear();
  for (int32_t g : other.distinctGroups) distinctGroups.add(g);
  for (int32_t g : other.groups) groups.add(g);
  for (double v : other.values) values.add(v);
}

CObject* CKnob::create() { return createObject<CKnob>(); }

CKnob::~CKnob() { linkedKnobs.clear(); }

void CKnob::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  CDragGesture::registerHandlers<CKnob>(table);
  ZEL_ATTR_HANDLER(table, "element", CKnob, attrElement);
  ZEL_EVENT_HANDLER_ARGS(table, "adjust-value", CKnob, onAdjustValue);
  ZEL_EVENT_HANDLER(table, "knob-label-values-change", CKnob, onKnobLabelValuesChange);
  ZEL_EVENT_HANDLER(table, "readout-enter", CKnob, onReadoutEnter);
  ZEL_EVENT_HANDLER(table, "readout-exit", CKnob, onReadoutExit);
  ZEL_EVENT_HANDLER(table, "window-render", CKnob, onWindowRender);
}

// ---- set-up

CError* CKnob::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  colorSwatch.init(this, CString(), g_emptyString, nullptr, CString("color-swatch"));
  colorSwatch.required = true;
  globalSettings.init(this, CString("ui.global-settings"));
  globalSettings.required = true;
  readoutHover = levelMeterAxis = linkedActive = false;
  centerX = getAttrDouble("center-x");
  centerY = getAttrDouble("center-y");
  zoneStart = getAttrDouble("zone-start");
  zoneEnd = getAttrDouble("zone-end");
  innerRadius = getAttrDouble("inner-radius");
  outerRadius = getAttrDouble("outer-radius");
  colorIndex = getAttrInt("color-index");
  element = getAttrInt("element");
  linkInversed = getAttrBool("is-link-inversed");
  knobLabels = getAttrBool("is-knob-labels");
  minCaption.init(this, CString(), g_emptyString, nullptr, CString("knob-path-label-min"));
  maxCaption.init(this, CString(), g_emptyString, nullptr, CString("knob-path-label-max"));
  labelValues.init(this, CString(), g_emptyString, nullptr, CString("knob-path-label-values"));
  labelValues.listen(CString("values-changed"), CString("knob-label-values-change"));
  if (CError* e = onKnobLabelValuesChange()) return ZEL_PASS_ERROR(e, getFullName());
  usePointerColor = getAttrBool("is-use-knob-pointer-color");

  setSlot(0, CString());
  setSlot(1, CString("Indicator"));
  if (usePointerColor) {
    paletteRampVersion = -1;
  } else {
    CString name("/");
    if (CColorSwatch* swatch = colorSwatch.resolve())
      if (const CString* colour = swatch->getColorName(colorIndex)) name.append(*colour);
    setSlot(2, name);
  }
  setSlot(3, CString("/RulerLabelText"));
  setSlot(4, CString("/KnobHoverGlow"));
  return nullptr;
}

void CKnob::setSlot(int32_t slot, const CString& name) {
  if (!colors) return;
  const CStringArray& names = colors->getSlotNames();
  if (slot < names.count && names[slot]->compare(name) == 0) return;
  colors->setSlotName(slot, name);
  colors->markDirty();
}

CError* CKnob::initChilds() {
  if (CError* e = CView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectChecked(&controller, CString(".ui-param-controller"))) return ZEL_PASS_ERROR(e, getFullName());
  multiChangeDisplay.init(this, CString(), g_emptyString, nullptr, CString("multichange-display"));
  if (CError* e = updateDisabled()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// ---- parameter

void CKnob::attachUIParam(CUIParam* p) {
  if (p->getShortName().equals("ui-param")) param = p;
}

void CKnob::onUIParamActivated(CUIParam* p) {
  if (p == param) dropError(updateDisabled());
}

void CKnob::onUIParamDeactivated(CUIParam* p) {
  if (p == param) dropError(updateDisabled());
}

CError* CKnob::updateFromUIParam(CUIParam* p, int32_t first, int32_t count) {
  if (element < 0 || !p || p != param) return nullptr;
  if (count > 0 && (element < first || element >= first + count)) return nullptr;
  const double v = param->getNormalizedValue(element, -1)[0];
  if (std::fabs(v - value) > (std::fabs(value) + std::fabs(v)) * kEpsilon) {
    value = v;
    invalidate();
  }
  return nullptr;
}

CError* CKnob::attrElement(CAttrValue& v) {
  const int32_t e = v.getInt();
  if (e == element) return nullptr;
  element = e;
  if (CError* err = updateDisabled()) return ZEL_PASS_ERROR(err, getFullName());
  if (CError* err = updateFromUIParam(param, 0, 0)) return ZEL_PASS_ERROR(err, getFullName());
  return nullptr;
}

CError* CKnob::updateDisabled() {
  if (param) param->updateActive();
  if (CError* e = setDisabled(element < 0 || (param && !param->isActive()))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CKnob::collectValues(CKnobValueSet& set, bool singleGroup) {
  set.clear();
  if (!param || element < 0 || !param->getGroupSelector() || !param->updateActive()) return;
  CParamGroupSelector* selector = param->getGroupSelector();
  if (!singleGroup) {
    CParamBridge* bridge = nullptr;
    dropError(findObjectByAttr(&bridge, CString("show-all-channels-bridge"), false));
    double all = 0.0;
    if (bridge && bridge->getPlainValues(0, 0, &all, 1) > 0 && all >= 0.5) {
      CArray<int32_t> groups;
      selector->collectActiveGroups(groups);
      for (int32_t g : groups) {
        const double v = param->normalizedToDisplay(0, param->getNormalizedValue(element, g)[0]);
        if (std::find(set.distinctGroups.begin(), set.distinctGroups.end(), g) == set.distinctGroups.end())
          set.distinctGroups.add(g);
        set.groups.add(g);
        set.values.add(v);
      }
      return;
    }
  }
  set.groups.add(selector->getSelectedGroup());
  set.values.add(param->normalizedToDisplay(0, param->getNormalizedValue(element, -1)[0]));
}

void CKnob::applyValues(const CKnobValueSet& set, bool inGesture) {
  if (!param || element < 0 || !param->isActive()) return;
  if (!inGesture) param->beginEdit(false, -1, set.distinctGroups.count ? &set.distinctGroups : nullptr, false);
  for (int32_t i = 0; i < set.values.count; ++i) {
    CUIParamValue v;
    v[0] = param->displayToNormalized(0, set.values[i]);
    param->setNormalizedValue(element, set.groups[i], v);
  }
  if (!inGesture) param->endEdit();
}

CError* CKnob::onAdjustValue(CAttrMap& args) {
  if (!isEnabledChain() || !param || !param->isActive()) return nullptr;
  const CString text = argText(args, "delta");
  char* end = nullptr;
  const double delta = std::strtod(text.getText(), &end);
  if (text.isEmpty() || !end || *end != '\0' || !std::isfinite(delta)) return nullptr;
  if (std::fabs(delta) <= std::fabs(delta) * kEpsilon) return nullptr;
  CKnobValueSet set;
  collectValues(set, false);
  for (double& v : set.values) v -= delta;
  applyValues(set, false);
  return nullptr;
}

// ---- feedback

CError* CKnob::onKnobLabelValuesChange() {
  CValueList* list = labelValues.resolve();
  CView* lo = minCaption.resolve();
  CView* hi = maxCaption.resolve();
  if (!list || !lo || !hi || list->getCount() != 2) return nullptr;
  if (CError* e = lo->setAttribute(CString("title"), *list->getTitles()[0], 1)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = hi->setAttribute(CString("title"), *list->getTitles()[1], 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CKnob::onReadoutEnter() {
  readoutHover = true;
  return updateHoverGlow();
}

CError* CKnob::onReadoutExit() {
  readoutHover = false;
  return updateHoverGlow();
}

CError* CKnob::onWindowRender() {
  if (!glowAnimating) return nullptr;
  return updateHoverGlow();
}

// The glow fade, then the labels (whose error it returns).
CError* CKnob::updateHoverGlow() {
  const bool on = hovered && !readoutHover;
  const double target = on ? 1.0 : 0.0;
  const double now = CWindowSharedData::clockSeconds();
  if (on != glowTarget || glowStart < 0.0) {
    glowTarget = on;
    glowStart = now - kGlowSeconds * (1.0 - std::fabs(target - glowLevel));
  }
  const double t = std::clamp((now - glowStart) / kGlowSeconds, 0.0, 1.0);
  glowLevel = on ? t : 1.0 - t;
  invalidate();
  glowAnimating = std::fabs(t - 1.0) > (std::fabs(t) + 1.0) * kEpsilon;
  updateRenderSubscription();
  if (CError* e = updateKnobLabels()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CKnob::updateRenderSubscription() {
  if (glowAnimating && !renderSubscribed) {
    if (!getWindowRenderer()) return;
    listenWindowRender(CString("window-render"));
    renderSubscribed = true;
  } else if (!glowAnimating && renderSubscribed) {
    if (CWindowRenderer* window = getWindowRenderer()) unlistenObject(window->getFullName(), CString("render"));
    renderSubscribed = false;
  }
}

CError* CKnob::updateKnobLabels() {
  if ((!hovered && !readoutHover) || !isEnabledChain()) {
    if (labels) labels->releaseBridged();
    labels = nullptr;
    labelsShown = false;
    return nullptr;
  }
  CGlobalSettings* settings = globalSettings.resolve();
  if (!knobLabels || labelsShown || !settings || !settings->showKnobLabels) return nullptr;
  if (!labels) {
    CAttrMap attributes;
    attributes.findOrInsert("bridge")->value.setFromText(getAttrString("bridge"));
    attributes.findOrInsert("group-selector")->value.setFromText(getAttrString("group-selector"));
    attributes.findOrInsert("knob-label-count")->value.setInt(getAttrInt("knob-label-count"));
    if (CError* e = createChild(&labels, getAttrString("knob-labels-tag"), CString("knob-labels"), true, &attributes))
      return ZEL_PASS_ERROR(e, getFullName());
    if (!labels) return nullptr;
    // Its compact size is known only once laid out: centring needs it.
    if (CError* e = labels->viewArea->update()) return ZEL_PASS_ERROR(e, getFullName());
  }
  const CViewAreaRect& a = viewArea->totalRect;
  const CViewAreaRect& l = labels->viewArea->totalRect;
  auto snap = [](double v) { return std::round(std::round(128.0 * v) / 128.0); };
  labels->viewArea->setOuterBorderLeft(snap(a.x + a.width / 2 - l.width / 2) - a.x);
  labels->viewArea->setOuterBorderTop(snap(a.y + a.height / 2 - l.height / 2) - a.y);
  if (CError* e = labels->setStates(CString("show"), false)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = labels->onScaleValuesChange()) return ZEL_PASS_ERROR(e, getFullName());
  labelsShown = true;
  return nullptr;
}

// ---- geometry and drawing

CKnob::RangeBounds CKnob::findRangeBounds(const CString& name) const {
  RangeBounds out;
  if (!imageSet) return out;
  if (const auto* node = imageSet->ranges.find(name)) {
    out.first = node->value.first;
    out.last = node->value.last;
  }
  return out;
}

int32_t CKnob::rangeBase() {
  if (!imageSet) return 0;
  CViewStateData* state = getStateData();
  const CString& name = state && !state->fromAppearance.imageSetRange.isEmpty() ? state->fromAppearance.imageSetRange
                                                                                 : getAttrString("image-set-range");
  return name.isEmpty() ? 0 : imageSet->findRange(name);
}

int32_t CKnob::frameOf(const RangeBounds& range, double t) {
  if (range.last < range.first) return -1;
  return roundAway(range.first + double(range.last - range.first) * t);
}

int32_t CKnob::teethIndex(const RangeBounds& teeth, const RangeBounds& pointer, double v) {
  const int64_t n = int64_t(teeth.last) - teeth.first + 1;
  if (n <= 0) return -1;
  const int64_t step = int64_t(std::round(double(pointer.last - pointer.first) * v));
  const int64_t r = ((step % n) + n) % n;
  return int32_t(teeth.first + r);
}

bool CKnob::zeroMarkOffset(double lo, double hi, double radius, int32_t& dx, int32_t& dy) {
  dx = dy = 0;
  if (!std::isfinite(lo) || !std::isfinite(hi) || nearlyEqual(lo, hi)) return false;
  const double z = -lo / (hi - lo);
  if (!std::isfinite(z) || z < 0.05 || z > 0.95 || (z > 0.45 && z < 0.55)) return false;
  const double a = (225.0 - 270.0 * z) * kTwoPi / 360.0;
  dx = roundAway(std::cos(a) * radius);
  dy = -roundAway(std::sin(a) * radius);
  return true;
}

CError* CKnob::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) {
  if (CError* e = CView::handleViewAreaUpdate(total, clip)) return ZEL_PASS_ERROR(e, getFullName());
  drawX = drawY = 0;
  getAlignedImageCoords(0, true, 0, 0, 1, drawX, drawY);
  const double w = total.width, h = total.height;
  pixelCenterX = centerX * w;
  pixelCenterY = centerY * h;
  innerRadiusPx = innerRadius * w;
  outerRadiusPx = outerRadius * w;
  zeroX = zeroY = 0;
  int32_t dx = 0, dy = 0;
  if (param && zeroMarkOffset(param->normalizedToDisplay(0, 0.0), param->normalizedToDisplay(0, 1.0), outerRadiusPx, dx, dy)) {
    zeroX = drawX + dx;
    zeroY = drawY + dy;
  }
  for (RangeBounds& r : ranges) r = RangeBounds();
  static const char* const kToothedNames[] = {"KnobPointer", "KnobLight", "KnobTeeth", "KnobStatic", "KnobStaticColor"};
  static const char* const kLayeredNames[] = {"Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines", "HairlineZero"};
  if (imageSet && imageSet->ranges.find(CString("KnobTeeth"))) {
    layout = kToothed;
    for (int32_t i = 0; i < 5; ++i) ranges[kKnobPointer + i] = findRangeBounds(CString(kToothedNames[i]));
  } else if (imageSet && imageSet->ranges.find(CString("BG"))) {
    layout = kLayered;
    for (int32_t i = 0; i < 7; ++i) ranges[kBase + i] = findRangeBounds(CString(kLayeredNames[i]));
  } else {
    layout = kPlain;
    CViewStateData* state = getStateData();
    const CString& name = state && !state->fromAppearance.imageSetRange.isEmpty() ? state->fromAppearance.imageSetRange
                                                                                   : getAttrString("image-set-range");
    ranges[kBase] = findRangeBounds(name);
  }
  return nullptr;
}

void CKnob::addItem(int32_t image, int32_t layer, int32_t slot, int32_t x, int32_t y, double opacity) {
  if (!imageSet || image < 0) return;
  CImage* picture = imageSet->getImage(image);
  if (!picture || layer >= picture->layers.count) return;
  if (drawCount >= int32_t(drawList.size())) drawList.push_back(std::make_unique<CKnobDrawItem>());
  CKnobDrawItem& item = *drawList[size_t(drawCount++)];
  item.x = x;
  item.y = y;
  item.image = image;
  item.layer = layer;
  item.opacity = opacity;
  CImageLayer* l = picture->layers[layer];
  item.layerData = l;
  if (item.prepared.blits.capacity < 1) item.prepared.blits.setCapacity(1);
  item.prepared.blits.count = 1;
  const int32_t colourSlot = slot < 0 ? l->colorSlot : slot;
  // Slot 2 is the pointer: its own ramp when built (slot names resolve
  // through the palette only).
  const CShadeRamp* colour = colourSlot == 2 && usePointerColor && pointerRamp.shades ? &pointerRamp
                             : colors                                                 ? colors->getSlotColor(colourSlot)
                                                                                      : nullptr;
  item.colour = colour;
  queueTintedImage(item.prepared.blits[0], l, colour, false, false, opacity);
  const double s = getUIScale();
  item.prepared.width = int32_t(std::round(l->width * s));
  item.prepared.height = int32_t(std::round(l->height * s));
}

bool CKnob::isDrawable() {
  if (usePointerColor && colors) {
    const CString* name = nullptr;
    if (CColorSwatch* swatch = colorSwatch.resolve()) name = swatch->getColorName(colorIndex);
    colors->refresh(); // takes the root's palette
    CDynamicPalette* palette = colors->getPalette();
    CShadeRamp* ramp = palette && name ? palette->findColor(*name, 0.0) : nullptr;
    if (ramp && ramp->changeCount != paletteRampVersion) {
      double r = 1.0, g = 1.0, b = 1.0;
      if (ramp->shades) {
        const uint8_t* top = ramp->shades + 4 * 255;
        r = top[0] / 255.0;
        g = top[1] / 255.0;
        b = top[2] / 255.0;
      }
      buildPointerRamp(r, g, b);
      paletteRampVersion = ramp->changeCount;
    }
  }
  drawCount = 0;
  staticCount = 0;
  const double clamped = std::clamp(value, 0.0, 1.0);
  const int32_t base = rangeBase();
  switch (layout) {
  case kToothed:
    if (ranges[kKnobStatic].first >= 0) addItem(ranges[kKnobStatic].first, drawX, drawY);
    staticCount = drawCount;
    addItem(teethIndex(ranges[kKnobTeeth], ranges[kKnobPointer], value), drawX, drawY);
    addItem(frameOf(ranges[kKnobPointer], clamped), drawX, drawY);
    if (ranges[kKnobStaticColor].first >= 0) addItem(ranges[kKnobStaticColor].first, drawX, drawY);
    addItem(frameOf(ranges[kKnobLight], clamped), drawX, drawY);
    break;
  case kLayered: {
    auto at = [base](int32_t index) { return index < 0 ? -1 : base + index; };
    if (ranges[kHairlines].last >= ranges[kHairlines].first) addItem(at(ranges[kHairlines].first), drawX, drawY);
    if ((zeroX != 0 || zeroY != 0) && ranges[kHairlineZero].last >= ranges[kHairlineZero].first)
      addItem(at(ranges[kHairlineZero].first), zeroX, zeroY);
    addItem(base, drawX, drawY);
    if (glowLevel != 0.0 && ranges[kColorHover].last >= ranges[kColorHover].first) {
      const CShadeRamp* glow = colors ? colors->getSlotColor(4) : nullptr;
      addItem(at(ranges[kColorHover].first), 0, -1, drawX, drawY, glowLevel * (glow ? glow->opacity : 1.0));
    }
    staticCount = drawCount;
    const int32_t d = roundAway(value * 270.0);
    const double q = d / 270.0;
    addItem(at(frameOf(ranges[kBase], std::clamp(((d + 45) % 10) / 9.0, 0.0, 1.0))), drawX, drawY);
    addItem(at(frameOf(ranges[kLED], std::clamp(q, 0.0, 1.0))), drawX, drawY);
    if (ranges[kColor].last >= ranges[kColor].first) addItem(at(ranges[kColor].first), drawX, drawY);
    addItem(at(frameOf(ranges[kIndicator], std::clamp(q, 0.0, 1.0))), drawX, drawY);
    break;
  }
  default: {
    if (imageSet && imageSet->images.count > 200) addItem(200, drawX, drawY);
    staticCount = drawCount;
    const int32_t frame = frameOf(ranges[kBase], clamped);
    if (frame >= 0) {
      addItem(frame, 0, -1, drawX, drawY, 1.0);
      addItem(frame, 1, -1, drawX, drawY, 1.0);
    }
    addItem(base, 2, -1, drawX, drawY, 1.0);
    break;
  }
  }
  updateStaticVersion();
  return true;
}

void CKnob::updateStaticVersion() {
  // Everything the static items' pixels come from: their layers, places,
  // opacities and colours (the shades themselves: a ramp may be rebuilt or
  // replaced in place), the scale, the draw opacity and the disabled state.
  CKeyWriter key{staticKey};
  const double scale = getUIScale();
  key.add(&scale, sizeof scale);
  key.add(&effectiveDrawOpacity, sizeof effectiveDrawOpacity);
  key.add(&drawDisabled, sizeof drawDisabled);
  key.addRamp(drawDisabled && colors ? colors->getDisabledColor() : nullptr);
  for (int32_t i = 0; i < staticCount; ++i) {
    const CKnobDrawItem& item = *drawList[size_t(i)];
    key.add(&item.layerData, sizeof item.layerData);
    key.add(&item.x, sizeof item.x);
    key.add(&item.y, sizeof item.y);
    key.add(&item.opacity, sizeof item.opacity);
    key.addRamp(item.colour);
  }
  if (key.finish()) ++staticVersion;
}

void CKnob::draw(CSectorMap::CSector& sector) {
  int32_t first = 0;
  // Over its underlay, at full opacity and not cross-fading (the drawing
  // goes straight to the screen), the static items come from the kept part.
  if (sector.screen && sector.target == sector.screen.get())
    if (CSectorMap::CSector::CUnderlay* under = keptUnderlay(sector)) {
      if (!keptPartCurrent(*under)) keepStaticPart(sector, *under);
      if (keptPartCurrent(*under)) {
        const CBitmapRect& r = under->rect;
        const CBitmapRect& d = sector.drawRect;
        sector.screen->copyRectShifted(under->kept, r.x, r.y, {d.x - r.x, d.y - r.y, d.w, d.h});
        first = staticCount;
      }
    }
  for (int32_t i = first; i < drawCount; ++i) {
    const CKnobDrawItem& item = *drawList[size_t(i)];
    drawImage(sector, item.prepared, item.x, item.y, 1, false, false);
  }
}

bool CKnob::coversUnderlay(CSectorMap::CSector& sector) {
  // What draw takes the kept path on: paint draws to the screen unless the
  // knob is faded or cross-fading.
  if (!drawsStraight()) return false;
  const CSectorMap::CSector::CUnderlay* under = keptUnderlay(sector);
  return under && keptPartCurrent(*under);
}

CSectorMap::CSector::CUnderlay* CKnob::keptUnderlay(CSectorMap::CSector& sector) const {
  if (staticCount <= 0) return nullptr;
  CSectorMap::CSector::CUnderlay* under = sector.underlayOf(this);
  return under && CSectorMap::holds(under->rect, sector.drawRect) ? under : nullptr;
}

bool CKnob::keptPartCurrent(const CSectorMap::CSector::CUnderlay& under) const {
  return under.keptVersion != 0 && under.keptVersion == staticVersion && under.kept.getWidth() == under.rect.w &&
         under.kept.getHeight() == under.rect.h;
}

void CKnob::keepStaticPart(CSectorMap::CSector& sector, CSectorMap::CSector::CUnderlay& under) {
  under.keptVersion = 0;
  CLinearBitmap& kept = under.kept;
  const CBitmapRect& r = under.rect;
  // The underlay's size: kept pixel (0, 0) is the rectangle's top left.
  kept.copyFrom(under.pixels);
  if (kept.getWidth() != r.w || kept.getHeight() != r.h) return;
  const int32_t ox = sector.windowRect.x + r.x, oy = sector.windowRect.y + r.y;
  for (int32_t i = 0; i < staticCount; ++i) {
    const CKnobDrawItem& item = *drawList[size_t(i)];
    blitPrepared(kept, item.prepared, item.x - ox, item.y - oy, {0, 0, r.w, r.h});
  }
  under.keptVersion = staticVersion;
}

void CKnob::buildPointerRamp(double r, double g, double b) {
  // The first build allocates the shades (and counts the version); later
  // ones reuse them.
  if (!pointerRamp.shades) pointerRamp.buildLinear(0, 0, 0);
  else ++pointerRamp.changeCount;
  pointerRamp.opacity = 1.0;
  for (int32_t i = 0; i < 256; ++i) {
    const double k = i * 0.00392156862745098;
    double h = 0.0, s = 0.0, v = 0.0;
    rgbToHsv(r * k, g * k, b * k, h, s, v);
    const double t = std::clamp((i - 193) * 0.0204081632653, 0.0, 1.0);
    s *= 1.0 + 0.65 * (1.0 - t);
    v *= 1.0 + 0.35 * t;
    const double h6 = h * 6.0;
    const double fl = std::floor(h6);
    const int32_t sector = ((int32_t(fl) % 6) + 6) % 6;
    const double f = h6 - fl;
    const double p = v * (1.0 - s), q = v * (1.0 - f * s), u = v * (1.0 - (1.0 - f) * s);
    const double rgb[6][3] = {{v, u, p}, {q, v, p}, {p, v, u}, {p, q, v}, {u, p, v}, {v, p, q}};
    uint8_t* out = pointerRamp.shades + 4 * i;
    for (int32_t c = 0; c < 3; ++c) out[c] = uint8_t(std::round(std::clamp(rgb[sector][c], 0.0, 1.0) * 255.0));
    out[3] = 255;
  }
}

// ---- gestures

bool CKnob::isHit(double x, double y, double radius) const {
  const double dx = x - pixelCenterX, dy = y - pixelCenterY;
  return dx * dx + dy * dy < radius * radius;
}

double CKnob::radialFromAngle(double a, double zs, double ze) {
  const double span = ze + 1.0 - zs;
  if (ze < a && a < zs) return a > (zs + ze) / 2.0 ? 0.0 : 1.0;
  if (a <= ze) return (a + 1.0 - zs) / span;
  return (a - zs) / span;
}

double CKnob::radialValue(double x, double y) const {
  const double a = std::atan2(y - pixelCenterY, x - pixelCenterX) / kTwoPi + 0.5;
  return radialFromAngle(a, zoneStart, zoneEnd);
}

bool CKnob::allGroupsAllowed(CAttrMap& args) {
  if (!argBool(args, "is-alt")) return false;
  if (param && param->getBridge() && param->isActive()) {
    const CAudioParamInfo* info = param->getBridge()->getInfo();
    if (info && info->isSingleGroup()) return false;
  }
  return true;
}

void CKnob::beginInteraction(bool inner, bool doubleClick, bool allGroups, CKnob* master, bool axisOverride,
                             bool vertical, double x, double y) {
  if ((!master && !isEnabledChain()) || element < 0 || !controller) return;
  if (doubleClick) {
    controller->resetToDefault(element, 1);
  } else {
    collectValues(snapshot, !allGroups);
    CGlobalSettings* settings = globalSettings.resolve();
    if (!inner && settings && settings->radialKnobMode) {
      gesture = kRadial;
      controller->beginDrag(CUIParamController::kAbsolute, element, 1, nullptr, axisOverride, vertical);
      controller->setDragValue(radialValue(x, y));
    } else {
      gesture = kRelative;
      gestureLeft = viewArea->totalRect.x;
      gestureTop = viewArea->totalRect.y;
      controller->beginDrag(CUIParamController::kShift, element, 1, master ? master->controller : nullptr, axisOverride,
                            vertical);
    }
  }
  linkedActive = false;
  levelMeterAxis = false;
  buildLinkedKnobs();
}

void CKnob::endInteraction() {
  gesture = kNone;
  if (controller) {
    controller->drag.startPoint.x += viewArea->totalRect.x - gestureLeft;
    controller->drag.startPoint.y += viewArea->totalRect.y - gestureTop;
    controller->endDrag();
  }
  dropError(updateFromUIParam(param, 0, 0));
  if (linkedActive) {
    for (auto& target : linkedKnobs)
      if (CKnob* knob = target->resolve()) knob->endInteraction();
    linkedActive = false;
    levelMeterAxis = false;
  }
}

void CKnob::setLinkedActive(bool enable, bool doubleClick, bool allGroups, double x, double y) {
  if (enable && !linkedActive) {
    linkedActive = true;
    collectValues(snapshot, !allGroups);
    for (auto& target : linkedKnobs)
      if (CKnob* knob = target->resolve())
        knob->beginInteraction(gesture == kRelative, doubleClick, allGroups, this, false, false, x, y);
  } else if (!enable && linkedActive) {
    for (auto& target : linkedKnobs)
      if (CKnob* knob = target->resolve()) knob->endInteraction();
    linkedActive = false;
  }
}

double CKnob::getSnapshotDelta() {
  if (!param || !param->getGroupSelector() || !param->isActive()) return 0.0;
  CKnobValueSet now;
  collectValues(now, false);
  const int32_t g = param->getGroupSelector()->getSelectedGroup();
  auto valueOf = [g](const CKnobValueSet& set, double& out) {
    for (int32_t i = 0; i < set.groups.count; ++i)
      if (set.groups[i] == g) {
        out = set.values[i];
        return true;
      }
    return false;
  };
  double a = 0.0, b = 0.0;
  if (!valueOf(now, a) || !valueOf(snapshot, b)) return 0.0;
  return a - b;
}

void CKnob::applySnapshotDelta(double d) {
  CKnobValueSet moved;
  moved.copyFrom(snapshot);
  for (double& v : moved.values) v += d;
  if (!param || element < 0 || !param->isActive()) return;
  for (int32_t i = 0; i < moved.values.count; ++i) {
    CUIParamValue v;
    v[0] = param->displayToNormalized(0, moved.values[i]);
    param->setNormalizedValue(element, moved.groups[i], v);
  }
}

CError* CKnob::onMouseEnter() {
  if (isEnabledChain()) {
    buildLinkedKnobs();
    return nullptr;
  }
  if (hovered) {
    hovered = false;
    if (CError* e = updateHoverGlow()) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

// The press, move, release, exit and wheel of the knob's gestures.
class CKnob::DragSteps final : public CDragGesture {
public:
  explicit DragSteps(CKnob& knob) : CDragGesture(knob), knob(knob) {}

private:
  bool dragging() const override { return knob.gesture != kNone; }

  CError* press(CAttrMap& args, bool right) override {
    if (!knob.isEnabledChain()) return nullptr;
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    const bool doubleClick = argBool(args, "is-double-click");
    const bool fromMeter = argBool(args, "is-from-level-meter");
    const bool vertical = argBool(args, "is-level-meter-vertical");
    knob.ctrlAtPress = argBool(args, "is-ctrl");
    const bool allGroups = knob.allGroupsAllowed(args);
    const bool link = right || knob.ctrlAtPress;
    if (knob.isHit(x, y, knob.innerRadiusPx) || fromMeter) {
      knob.beginInteraction(true, doubleClick, allGroups, nullptr, fromMeter, vertical, x, y);
      knob.setLinkedActive(link, doubleClick, allGroups, x, y);
    } else if (knob.isHit(x, y, knob.outerRadiusPx)) {
      knob.beginInteraction(false, doubleClick, allGroups, nullptr, false, vertical, x, y);
      knob.setLinkedActive(link, doubleClick, allGroups, x, y);
    }
    if (CError* e = knob.showMultiChange(allGroups)) return ZEL_PASS_ERROR(e, knob.getFullName());
    if (CError* e = knob.updateMultiChangeItems()) return ZEL_PASS_ERROR(e, knob.getFullName());
    return nullptr;
  }

  CError* move(CAttrMap& args) override {
    if (!knob.isEnabledChain()) return nullptr;
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    const bool fromMeter = argBool(args, "is-from-level-meter");
    const bool hover = fromMeter || knob.gesture != kNone || knob.isHit(x, y, knob.outerRadiusPx);
    if (hover != knob.hovered) {
      knob.hovered = hover;
      knob.invalidate();
      if (CError* e = knob.updateHoverGlow()) return ZEL_PASS_ERROR(e, knob.getFullName());
    }
    CUIParamController* controller = knob.controller;
    if (knob.gesture == kNone || !controller) return nullptr;
    const int32_t button = argInt(args, "button");
    const bool buttonL = argBool(args, "is-button-l"), buttonR = argBool(args, "is-button-r");
    const bool shift = argBool(args, "is-shift");
    const bool ctrl = button == 'R' ? false : argBool(args, "is-ctrl");
    const bool link = button == 'R' || ctrl;
    const bool invertLinks = button == 'R' && knob.ctrlAtPress != knob.linkInversed;
    bool axis = false;
    if (fromMeter) {
      const bool inverse = argBool(args, "is-level-meter-inverse");
      axis = argBool(args, "is-level-meter-vertical") ? inverse : !inverse;
    }
    const bool multi = controller->multiChangeShown;
    if (axis != knob.levelMeterAxis) {
      if (knob.linkedActive) {
        for (auto& target : knob.linkedKnobs)
          if (CKnob* other = target->resolve()) other->endInteraction();
        knob.linkedActive = false;
      }
      knob.setLinkedActive(true, false, multi, x, y);
      knob.levelMeterAxis = axis;
    }
    knob.setLinkedActive(link, false, multi, x, y);
    if (knob.multiChangeDisplay.resolve())
      for (auto& target : knob.linkedKnobs)
        if (CKnob* other = target->resolve()) {
          CMultiChangeDisplay* display = knob.multiChangeDisplay.resolve();
          if (CError* e = other->showMultiChange(display->shown && knob.linkedActive))
            return ZEL_PASS_ERROR(e, knob.getFullName());
        }
    if (knob.gesture == kRelative) {
      const bool fine = shift || (button == 'L' && buttonR) || (button == 'R' && buttonL);
      controller->moveDrag(fine, axis, !knob.linkedActive);
    } else {
      controller->setDragValue(knob.radialValue(x, y));
    }
    double d = knob.getSnapshotDelta();
    if (multi) knob.applySnapshotDelta(knob.getSnapshotDelta());
    if (knob.linkedActive && !knob.linkedKnobs.empty()) {
      if (invertLinks) d = -d;
      for (auto& target : knob.linkedKnobs)
        if (CKnob* other = target->resolve()) {
          if (other->param) controller->addToCombinedChange(other->param);
          other->applySnapshotDelta(d);
        }
    }
    if (CError* e = eachKnob([](CKnob& k) { return k.updateMultiChangeItems(); }))
      return ZEL_PASS_ERROR(e, knob.getFullName());
    return nullptr;
  }

  // Either button ends the gesture.
  CError* release(CAttrMap&, bool) override {
    if (!knob.isEnabledChain()) return nullptr;
    knob.endInteraction();
    if (CError* e = eachKnob([](CKnob& k) { return k.showMultiChange(false); }))
      return ZEL_PASS_ERROR(e, knob.getFullName());
    return nullptr;
  }

  CError* exit() override {
    CError* error = nullptr;
    if (knob.hovered) {
      knob.hovered = false;
      error = knob.updateHoverGlow(); // runs the labels too
    } else {
      error = knob.updateKnobLabels();
    }
    if (error) return ZEL_PASS_ERROR(error, knob.getFullName());
    if (knob.isEnabledChain()) knob.buildLinkedKnobs();
    return nullptr;
  }

  CError* wheel(CAttrMap& args) override {
    if (!knob.isEnabledChain() || knob.element < 0 || !knob.controller) return nullptr;
    const bool fine = argBool(args, "is-shift");
    const double delta = argDouble(args, "delta");
    knob.controller->applyWheel(knob.element, 1, fine, delta);
    knob.buildLinkedKnobs();
    if (argBool(args, "is-ctrl"))
      for (auto& target : knob.linkedKnobs)
        if (CKnob* other = target->resolve())
          if (other->controller) other->controller->applyWheel(knob.element, 1, fine, delta);
    return nullptr;
  }

  // step on this knob, then on every linked knob that resolves: the first error.
  template <class Step>
  [[nodiscard]] CError* eachKnob(Step step) {
    CError* error = step(knob);
    for (auto& target : knob.linkedKnobs)
      if (CKnob* other = target->resolve()) {
        CError* e = step(*other);
        if (error)
          dropError(e);
        else
          error = e;
      }
    return error;
  }

  CKnob& knob;
};

std::unique_ptr<CDragGesture> CKnob::makeDragSteps(CKnob& knob) { return std::make_unique<DragSteps>(knob); }

void CKnob::buildLinkedKnobs() {
  if (!linkedKnobs.empty()) return;
  const CString& text = getAttrString("linked-knob");
  if (text.isEmpty()) return;
  CObject* parent = getParent();
  const CString parentName = parent ? parent->getFullName() : CString();
  const char* s = text.getText();
  while (*s) {
    while (*s == ' ') ++s;
    const char* start = s;
    while (*s && *s != ' ') ++s;
    if (s == start) break;
    CString path = text.mid(int32_t(start - text.getText()), int32_t(s - start));
    path.append(".knob-base");
    CObject* target = parent ? parent->findObject(path) : nullptr;
    if (target == this) continue;
    auto ref = std::make_unique<CTarget<CKnob*>>();
    // Relative to the parent: the reference resolves from the knob, so the
    // path starts one level up.
    CString name("^");
    name.append(path);
    ref->init(this, name);
    ref->required = true;
    linkedKnobs.push_back(std::move(ref));
  }
}

// ---- multi-change display

CError* CKnob::showMultiChange(bool show) {
  CMultiChangeDisplay* display = multiChangeDisplay.resolve();
  if (!display) return nullptr;
  if (show) {
    CGlobalSettings* settings = globalSettings.resolve();
    const int32_t offset = settings && settings->showKnobLabels ? -62 : -50;
    if (CError* e = display->setAttrInt(CString("offset-y"), offset, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = display->setShown(show)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CKnob::updateMultiChangeItems() {
  CMultiChangeDisplay* display = multiChangeDisplay.resolve();
  if (!display) return nullptr;
  if (CError* e = display->updateItems()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
