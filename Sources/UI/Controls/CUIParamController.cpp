#include "UI/Controls/CUIParamController.h"

#include <algorithm>
#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/AttrArgs.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaScale.h"
#include "UI/Controls/CControlSurfaceExtern.h"

namespace zel {

namespace {

// Precisions of a setting at position 0, for an editor without settings.
constexpr double kDefaultDragPrecision = 0.05;
constexpr double kDefaultWheelPrecision = 0.2;
// A stepped wheel moves only for a delta beyond this, either way.
constexpr double kWheelDeadZone = 0.01;

// "element" and "element-count": text, -1 when absent or not a number.
int32_t argElement(CAttrMap& args, const char* name) { return argText(args, name).toInt(-1); }

} // namespace

CObject* CUIParamController::create() { return createObject<CUIParamController>(); }

void CUIParamController::registerHandlers(CClassTable& table) {
  CView::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "update-fps", CUIParamController, attrUpdateFps);
  ZEL_EVENT_HANDLER_ARGS(table, "advance-scale", CUIParamController, onAdvanceScale);
  ZEL_EVENT_HANDLER_ARGS(table, "advance-shift", CUIParamController, onAdvanceShift);
  ZEL_EVENT_HANDLER(table, "finish-scale", CUIParamController, onFinishScale);
  ZEL_EVENT_HANDLER(table, "finish-shift", CUIParamController, onFinishShift);
  ZEL_EVENT_HANDLER_ARGS(table, "scale", CUIParamController, onScale);
  ZEL_EVENT_HANDLER_ARGS(table, "start-scale", CUIParamController, onStartScale);
  ZEL_EVENT_HANDLER_ARGS(table, "start-shift", CUIParamController, onStartShift);
  ZEL_EVENT_HANDLER(table, "update-timer", CUIParamController, onUpdateTimer);
}

CError* CUIParamController::init() {
  if (CError* e = CView::init()) return ZEL_PASS_ERROR(e, getFullName());
  axisZero = getAttrBool("is-axis-zero");
  minMaxEnabled = getAttrBool("is-param-min-max-enabled");
  firstElementReset = getAttrBool("use-first-element-reset");
  vertical = getAttrBool("is-vertical");
  sensitivity = getAttrDouble("sensitivity");
  forcedMaster.init(this, CString(), g_emptyString, nullptr, CString("forced-master-controller"));
  globalSettings.init(this, CString("ui.global-settings"));
  globalSettings.required = true;
  interfaceClient.init(this, CString(), g_emptyString, nullptr, CString("interface-client"));
  if (!combining)
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
      combinedChange.begin(client);
      combining = true;
    }
  return nullptr;
}

void CUIParamController::unlinkAll() {
  if (combining) combinedChange.removeUndoData();
  combining = false;
  CView::unlinkAll();
}

// ---- partners

void CUIParamController::bindPartners() {
  if (!controlSurface) {
    CControlSurfaceExtern* surface = nullptr;
    dropError(findObjectByAttr(&surface, CString("control-surface"), false));
    if (surface) {
      controlSurface = surface;
      dropError(setUpdateFps(surface->getAttrInt("update-fps")));
    }
  }
  if (!uiParam) {
    dropError(findObjectByAttr(&uiParam, CString("ui-param"), false));
    if (uiParam) secondComponent = uiParam->getComponentCount() == 2;
  }
  if (!countParam) dropError(findObjectByAttr(&countParam, CString("ui-param-count"), false));
}

int32_t CUIParamController::getElementCount() {
  bindPartners();
  return elementCount();
}

int32_t CUIParamController::elementCount() {
  if (countParam) {
    const double n = std::round(countParam->getValue(0, -1)[0]);
    // Counts beyond any parameter's are no count.
    return n >= 1.0 && n < 1e6 ? int32_t(n) : 0;
  }
  return uiParam ? uiParam->getElementCount(-1) : 0;
}

double CUIParamController::componentValue(int32_t element, int32_t group) {
  return uiParam->getNormalizedValue(element, group)[component()];
}

double CUIParamController::getElementValue(int32_t element) {
  bindPartners();
  return uiParam ? componentValue(element) : 0.0;
}

double CUIParamController::getElementPlainValue(int32_t element) {
  bindPartners();
  return uiParam ? uiParam->getValue(element, -1)[component()] : 0.0;
}

void CUIParamController::resolveRange(int32_t& first, int32_t& count) {
  if (first == -1 || count == -1) {
    first = 0;
    count = elementCount();
  }
}

bool CUIParamController::isStepped() {
  if (!uiParam->updateActive()) return false;
  CParamBridge* bridge = uiParam->getBridge();
  const CAudioParamInfo* info = bridge ? bridge->getInfo() : nullptr;
  const CAudioParamConverter* converter = info ? info->getConverter(0) : nullptr;
  return converter && converter->isDiscrete();
}

double CUIParamController::dragPrecision() {
  CGlobalSettings* settings = globalSettings.get();
  return settings ? settings->dragPrecision : kDefaultDragPrecision;
}

double CUIParamController::wheelPrecision() {
  CGlobalSettings* settings = globalSettings.get();
  return settings ? settings->mouseWheelPrecision : kDefaultWheelPrecision;
}

double CUIParamController::finePrecision() {
  CGlobalSettings* settings = globalSettings.get();
  return settings ? settings->shiftKeyPrecision : 1.0;
}

double CUIParamController::getReferenceValue() {
  bool zero = axisZero;
  if (uiParam && uiParam->getAttributes().find("is-axis-zero")) zero = uiParam->getAttrBool("is-axis-zero");
  if (zero) {
    CParamBridge* bridge = uiParam ? uiParam->getBridge() : nullptr;
    if (!bridge) return 0.5;
    const CAudioParamInfo* info = bridge->getInfo();
    if (!info) return 0.0;
    return bridge->displayToNormalized(info->getElementSize() >= 2 ? 1 : 0, 0.0);
  }
  const int32_t n = elementCount();
  if (n < 1) return 0.5;
  double low = 1.0, high = 0.0;
  for (int32_t e = 0; e < n; ++e) {
    const double v = componentValue(e);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return (low + high) / 2;
}

void CUIParamController::updateActiveGroups() {
  activeGroups.count = 0;
  if (!multiChangeShown) return;
  auto* list = dynamic_cast<CValueList*>(findObject(getAttrString("active-audio-groups")));
  if (!list) return;
  CStringArray parts;
  for (const CString* item : list->getValues()) {
    item->split(parts, ';', false, true);
    if (parts.count == 2) activeGroups.add(parts[1]->toInt(0) - 1);
  }
}

// ---- edits

void CUIParamController::openEdit() {
  if (editOpen) return;
  updateActiveGroups();
  // The master's edit covers a change of the same parameter.
  if (!activeGroups.count && master && master->uiParam && master->uiParam->getBridge() == uiParam->getBridge()) return;
  if (combining) combinedChange.addUIParam(uiParam);
  // Without a combined change the edit takes the UI parameter's own record.
  uiParam->beginEdit(false, -1, groupList(), combining);
  editOpen = true;
}

void CUIParamController::setElementValue(uint32_t element, double value) {
  if (!uiParam) return;
  const int32_t e = int32_t(element);
  const int32_t c = component();
  CUIParamValue values = uiParam->getNormalizedValue(e, -1);
  const double old = values[c];
  values[c] = value;
  uiParam->setNormalizedValue(e, -1, values);
  if (!activeGroups.count) return;
  const double delta = value - old;
  for (int32_t g : activeGroups) {
    if (g == uiParam->getGroup()) continue;
    CUIParamValue other = uiParam->getNormalizedValue(e, g);
    other[c] += delta;
    uiParam->setNormalizedValue(e, g, other);
  }
}

void CUIParamController::addToCombinedChange(CUIParam* param) {
  if (editOpen && combining && param) combinedChange.addUIParam(param);
}

// ---- gestures

void CUIParamController::beginDrag(DragMode mode, int32_t first, int32_t count, CUIParamController* givenMaster,
                                   bool useExplicitAxis, bool explicitVertical) {
  bindPartners();
  if (!uiParam) return;
  dragMode = mode;
  const bool explicitRange = first != -1 && count != -1;
  firstElement = explicitRange ? first : 0;
  const int32_t n = explicitRange ? count : elementCount();
  startValues.count = 0;
  for (int32_t i = 0; i < n; ++i) startValues.add(componentValue(firstElement + i));
  referenceValue = getReferenceValue();
  pointerTracking = mode != kAbsolute;
  master = givenMaster ? givenMaster : forcedMaster.resolve();
  const bool axis = useExplicitAxis ? explicitVertical : vertical;
  auto* view = dynamic_cast<CView*>(getParent());
  dropError(drag.beginDrag(view ? view : this, master ? &master->drag : nullptr, axis, pointerTracking,
                           pointerTracking));
  editOpen = false;
  gestureActive = true;
  const CViewAreaScale* scale = rootCView && rootCView->viewArea ? rootCView->viewArea->scale : nullptr;
  drag.multiplier = dragPrecision() * (scale ? scale->invPixelRatio : 1.0) *
                    (givenMaster ? givenMaster->sensitivity : sensitivity);
}

void CUIParamController::moveDrag(bool fine, bool invert, bool limit) {
  if (!gestureActive || dragMode == kAbsolute) return;
  bindPartners();
  if (!uiParam) return;
  drag.updateDrag(fine, true);
  if (pointerTracking && !master) drag.wrapAroundCursor();
  const CDragTrackedValue& tracked = *drag.trackedValues.front();
  double d = drag.multiplier * (drag.vertical ? tracked.positionY : tracked.positionX);
  if (!vertical) d = -d;
  if (invert) d = -d;
  if (!startValues.count) return;
  const double s = 1.0 - d;
  CString title = CString::fromInt(int32_t(std::round(100.0 * s)));
  title.append("%");
  const bool stepped = isStepped();
  const int32_t c = component();
  for (int32_t i = 0; i < startValues.count; ++i) {
    const int32_t e = firstElement + i;
    double v;
    if (dragMode == kScale) {
      if (controlSurface && !controlSurface->isElementScaled(uiParam, uint32_t(e))) continue;
      v = (startValues[i] - referenceValue) * s + referenceValue;
      if (scaleReadout) dropError(scaleReadout->setAttribute(CString("title"), title, 1));
    } else {
      v = startValues[i] - d;
    }
    if (limit && (v < -0.0001 || v > 1.0001)) drag.setLimitAtValue();
    if (updateTimer) {
      queuedValues.findOrInsert(e)->value = v;
      continue;
    }
    openEdit();
    CParamBridge* bridge = uiParam->getBridge();
    if (stepped) v = bridge->plainToNormalized(c, std::round(bridge->normalizedToPlain(c, v)));
    if (minMaxEnabled) {
      const int32_t k = uiParam->getComponentCount() >= 2 && vertical ? 1 : 0;
      double low = uiParam->getMinValue(k), high = uiParam->getMaxValue(k);
      if (bridge) {
        low = bridge->plainToNormalized(k, low);
        high = bridge->plainToNormalized(k, high);
      }
      v = std::min(high, std::max(low, v));
    }
    setElementValue(uint32_t(e), v);
  }
}

void CUIParamController::setDragValue(double value) {
  bindPartners();
  if (!uiParam || !gestureActive || dragMode != kAbsolute || !startValues.count) return;
  for (int32_t i = 0; i < startValues.count; ++i) {
    const int32_t e = firstElement + i;
    if (updateTimer) {
      queuedValues.findOrInsert(e)->value = value;
      continue;
    }
    openEdit();
    setElementValue(uint32_t(e), value);
  }
}

void CUIParamController::endDrag() {
  if (updateTimer) dropError(onUpdateTimer());
  if (editOpen) {
    if (combining) {
      uiParam->endEdit(true);
      combinedChange.finish(CString());
    } else {
      uiParam->endEdit();
    }
    editOpen = false;
  }
  if (gestureActive) drag.endDrag();
  startValues.count = 0;
  gestureActive = false;
  master = nullptr;
}

void CUIParamController::applyWheel(int32_t first, int32_t count, bool fine, double delta) {
  if (editOpen) return;
  bindPartners();
  if (!uiParam || count < 1) return;
  double step;
  if (isStepped()) {
    // A delta too small to tell its sign (or no number) is no step.
    if (!(delta > kWheelDeadZone || delta < -kWheelDeadZone)) return;
    CParamBridge* bridge = uiParam->getBridge();
    step = bridge->plainToNormalized(component(), delta > 0 ? 1.0 : -1.0) - bridge->plainToNormalized(component(), 0.0);
  } else {
    step = delta * wheelPrecision() * (fine ? finePrecision() : 1.0);
  }
  if (!std::isfinite(step) || step == 0.0) return;
  updateActiveGroups();
  uiParam->beginEdit(true, count == 1 ? first : -1, groupList(), false);
  for (int32_t e = first; e < first + count; ++e)
    setElementValue(uint32_t(e), std::min(1.0, std::max(0.0, componentValue(e) + step)));
  uiParam->endEdit();
  // A gesture already begun keeps its relation to the pointer.
  for (int32_t i = 0; i < startValues.count; ++i)
    if (firstElement + i >= first && firstElement + i < first + count) startValues[i] += step;
}

void CUIParamController::resetToDefault(int32_t first, int32_t count) {
  bindPartners();
  if (!uiParam) return;
  resolveRange(first, count);
  if (count <= 0) return;
  // The groups shown now, not those of the last edit.
  updateActiveGroups();
  for (int32_t e = first; e < first + count; ++e) {
    if (!activeGroups.count) {
      uiParam->resetToDefault(e, true, firstElementReset, -1, -1);
      continue;
    }
    for (int32_t g : activeGroups) uiParam->resetToDefault(e, true, firstElementReset, g, -1);
  }
}

void CUIParamController::setScale(int32_t first, int32_t count, double factor) {
  bindPartners();
  if (!uiParam || !std::isfinite(factor)) return;
  const double reference = getReferenceValue();
  resolveRange(first, count);
  if (count <= 0) return;
  updateActiveGroups();
  uiParam->beginEdit(false, -1, groupList(), false);
  for (int32_t e = first; e < first + count; ++e)
    setElementValue(uint32_t(e), (componentValue(e) - reference) * factor + reference);
  uiParam->endEdit();
}

// ---- update timer

CError* CUIParamController::setUpdateFps(int32_t rate) {
  if (rate < 1) {
    if (updateTimer) {
      unlistenObject(updateTimer->getFullName(), CString("tick"));
      updateTimer->release();
      updateTimer = nullptr;
    }
    return nullptr;
  }
  if (updateTimer) {
    if (CError* e = updateTimer->setAttrInt(CString("fps"), rate, 1)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CAttrMap attributes;
  attributes.findOrInsert("fps")->value.setInt(rate);
  CObject* timer = nullptr;
  if (CError* e = createChild(&timer, getAttrString("timer-tag"), CString("update-timer"), true, nullptr, &attributes)) {
    // No half-made timer stays behind.
    if (timer) timer->release();
    return ZEL_PASS_ERROR(e, getFullName());
  }
  updateTimer = timer;
  listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
  return nullptr;
}

CError* CUIParamController::attrUpdateFps(CAttrValue& value) {
  if (controlSurface) return nullptr;
  if (CError* e = setUpdateFps(value.getInt())) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParamController::onUpdateTimer() {
  if (!uiParam) bindPartners();
  if (uiParam)
    for (auto* node = queuedValues.first(); node; node = queuedValues.next(node)) {
      openEdit();
      setElementValue(uint32_t(node->key), node->value);
    }
  queuedValues.clear();
  return nullptr;
}

// ---- events

CError* CUIParamController::onAdvanceScale(CAttrMap& args) {
  moveDrag(argBool(args, "is-shift"), false, false);
  return nullptr;
}

CError* CUIParamController::onAdvanceShift(CAttrMap& args) { return onAdvanceScale(args); }

CError* CUIParamController::onFinishScale() {
  endDrag();
  if (scaleReadout && scaleReadout->getParent())
    if (CError* e = scaleReadout->getParent()->setAttrInt(CString("is-hidden"), 1, 1))
      return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParamController::onFinishShift() {
  endDrag();
  return nullptr;
}

CError* CUIParamController::onScale(CAttrMap& args) {
  CAttrValue* scale = argValue(args, "scale");
  bool ok = false;
  const double factor = scale ? scale->getDouble(&ok) : 0.0;
  // No factor is no scaling (it would set every element to the reference).
  if (!ok) return nullptr;
  setScale(argElement(args, "element"), argElement(args, "element-count"), factor);
  return nullptr;
}

CError* CUIParamController::onStartScale(CAttrMap& args) {
  if (!scaleReadout) dropError(findObjectByAttr(&scaleReadout, CString("scale-readout"), false));
  if (scaleReadout) {
    if (CError* e = scaleReadout->setAttribute(CString("title"), CString("100%"), 1))
      return ZEL_PASS_ERROR(e, getFullName());
    if (CObject* parent = scaleReadout->getParent())
      if (CError* e = parent->setAttrInt(CString("is-hidden"), 0, 1)) return ZEL_PASS_ERROR(e, getFullName());
  }
  beginDrag(kScale, argElement(args, "element"), argElement(args, "element-count"), nullptr, false, false);
  return nullptr;
}

CError* CUIParamController::onStartShift(CAttrMap& args) {
  beginDrag(kShift, argElement(args, "element"), argElement(args, "element-count"), nullptr, false, false);
  return nullptr;
}

} // namespace zel
