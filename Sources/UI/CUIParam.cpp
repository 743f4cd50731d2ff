#include "UI/CUIParam.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/AttrArgs.h"
#include "Core/CByteBuffer.h"
#include "Core/CSharedAttribute.h"
#include "Core/RoundSaturated.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zel {

namespace {

double clamp01(double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; }

double textNumber(const CString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok ? v : 0.0;
}

} // namespace

CObject* CUIParam::create() { return createObject<CUIParam>(); }

void CUIParam::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "bridge", CUIParam, attrBridge);
  ZEL_ATTR_HANDLER(table, "element", CUIParam, attrElement);
  ZEL_ATTR_HANDLER(table, "shared-attribute-value", CUIParam, attrSharedAttributeValue);
  ZEL_EVENT_HANDLER_ARGS(table, "group-change", CUIParam, onGroupChange);
  ZEL_EVENT_HANDLER_ARGS(table, "param-change", CUIParam, onParamChange);
}

CError* CUIParam::findBridge() {
  bridge = nullptr;
  if (CError* e = findObjectByAttr<CParamBridge>(&bridge, CString("bridge"), false)) {
    bridge = nullptr;
    return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CUIParam::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  updateOnAnyGroup = getAttrBool("is-update-on-any-group");
  simple = getAttrBool("is-simple-attr");
  simpleMin = simple ? getAttrDouble("simple-min-value") : 0.0;
  simpleMax = simple ? getAttrDouble("simple-max-value") : 1.0;
  handler = dynamic_cast<CUIParamUpdateHandler*>(getParent());
  if (!handler)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
  const CString sharedName = getAttrString("shared-attribute");
  if (!sharedName.isEmpty()) {
    sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedName));
    if (!sharedAttribute)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.", sharedName);
    active = true;
    element = 0;
    group = 0;
  } else {
    if (CError* e = findBridge()) return e;
    element = getAttrInt("element");
    active = bridge != nullptr;
    bool isNumber = false;
    const int32_t number = getAttrString("group-selector").toInt(0, &isNumber);
    if (isNumber) {
      group = number;
    } else {
      if (CError* e = findObjectByAttr<CParamGroupSelector>(&selector, CString("group-selector"), false)) {
        selector = nullptr;
        return ZEL_PASS_ERROR(e, getFullName());
      }
      group = 0;
      if (selector) {
        group = selector->getSelectedGroup();
        listenObject(selector->getFullName(), CString("group-change"), CString("group-change"));
      }
    }
  }
  if (CError* e = handler->performRegisterUIParam(this)) return ZEL_PASS_ERROR(e, getFullName());
  CError* e = nullptr;
  if (bridge) {
    active = bridge->getInfo() != nullptr;
    e = active ? handler->notifyUIParamActive(this) : handler->notifyUIParamInactive(this);
  } else if (sharedAttribute) {
    e = handler->notifyUIParamActive(this);
  }
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParam::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  followBridge(bridge);
  if (CError* e = handler->handleUIParam(this, 0, 0)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = sendEvent(CString("ui-param-ready"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- updates from outside

void CUIParam::markHeld(int32_t first, int32_t count) {
  if (count <= 0) {
    held.findOrInsert(-1)->value = 1;
    return;
  }
  for (int32_t i = 0; i < count; ++i) held.findOrInsert(first + i)->value = 1;
}

CError* CUIParam::showChange(int32_t first, int32_t count) {
  if (hold) {
    markHeld(first, count);
    return nullptr;
  }
  if (!handler) return nullptr;
  if (CError* e = handler->handleUIParam(this, first, count)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParam::attrBridge(CAttrValue&) {
  if (getState() < kStateChildsReady || !handler) return nullptr;
  followBridge(nullptr);
  if (CError* e = findBridge()) return e;
  active = bridge && bridge->getInfo();
  CError* e = active ? handler->notifyUIParamActive(this) : handler->notifyUIParamInactive(this);
  if (!e) e = handler->handleUIParam(this, 0, 0);
  followBridge(bridge);
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParam::attrElement(CAttrValue& value) {
  const int32_t v = value.getInt();
  if (v == element) return nullptr;
  element = v;
  if (!handler) return nullptr;
  if (CError* e = handler->handleUIParam(this, 0, 0)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParam::attrSharedAttributeValue(CAttrValue& value) {
  CString text = value.type == CAttrValue::kBool ? CString(value.getBool() ? "1" : "0") : value.getString();
  if (text.equals("false")) text = CString("0");
  else if (text.equals("true")) text = CString("1");
  valueText = text;
  return showChange(0, 0);
}

CError* CUIParam::onGroupChange(CAttrMap& args) {
  bool ok = false;
  int32_t index = argText(args, "index").toInt(-1, &ok);
  if (!ok) index = -1;
  if (index == group) return nullptr;
  group = index;
  updateActive();
  return showChange(0, 0);
}

void CUIParam::followBridge(CParamBridge* b) {
  if (followed) {
    unlistenObject(followed->getFullName(), CString("param-change"));
    followed->removeFollower(this);
    followed = nullptr;
  }
  if (!b) return;
  listenObject(b->getFullName(), CString("param-change"), CString("param-change"));
  b->addFollower(this);
  followed = b;
}

void CUIParam::onBridgeGone(CParamBridge* gone) {
  if (gone == followed) followed = nullptr;
}

void CUIParam::unlinkAll() {
  if (followed) followed->removeFollower(this);
  followed = nullptr;
  CObject::unlinkAll();
}

CError* CUIParam::onParamChange(CAttrMap& args) {
  return paramChanged(argInt(args, "group"), argInt(args, "element-offset"), argInt(args, "element-count"),
                      argBool(args, "is-replacing"));
}

CError* CUIParam::paramChanged(int32_t g, int32_t first, int32_t count, bool isReplacing) {
  if (isReplacing) count = 0;
  const CAudioParamInfo* info = bridge ? bridge->getInfo() : nullptr;
  if (g != kAllGroups && g != group && !updateOnAnyGroup && !(info && info->isSingleGroup())) return nullptr;
  updateActive();
  return showChange(first, count);
}

CError* CUIParam::flushHeldUpdates() {
  if (!hold) return nullptr;
  hold = false;
  // Runs of consecutive marks, taken before the handler may mark again.
  CArray<int32_t> runs;
  if (held.find(-1)) {
    runs.add(0);
    runs.add(0);
  } else {
    for (auto* node = held.first(); node; node = held.next(node)) {
      if (runs.count && runs[runs.count - 2] + runs[runs.count - 1] == node->key) {
        ++runs[runs.count - 1];
        continue;
      }
      runs.add(node->key);
      runs.add(1);
    }
  }
  held.clear();
  if (!handler) return nullptr;
  for (int32_t i = 0; i < runs.count; i += 2)
    if (CError* e = handler->handleUIParam(this, runs[i], runs[i + 1])) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- activity and reads

bool CUIParam::updateActive() {
  const bool now = sharedAttribute || simple || (bridge && element >= 0 && bridge->getInfo());
  if (now != active) {
    active = now;
    if (handler) dropError(now ? handler->notifyUIParamActive(this) : handler->notifyUIParamInactive(this));
  }
  return active;
}

double CUIParam::simpleNormalized(double x) const {
  if (simpleMax == simpleMin) return 0.0;
  return clamp01((x - simpleMin) / (simpleMax - simpleMin));
}

CUIParamValue CUIParam::getNormalizedValue(int32_t elementOffset, int32_t g) {
  CUIParamValue v;
  if (!updateActive()) return v;
  if (bridge) {
    bridge->getNormalizedValues(groupArg(g), element + elementOffset, v.values, CUIParamValue::kComponents);
    return v;
  }
  const double x = textNumber(valueText);
  v[0] = simple ? simpleNormalized(x) : x;
  return v;
}

CUIParamValue CUIParam::getValue(int32_t elementOffset, int32_t g) {
  CUIParamValue v;
  if (!updateActive()) return v;
  if (bridge) bridge->getPlainValues(groupArg(g), element + elementOffset, v.values, CUIParamValue::kComponents);
  else v[0] = textNumber(valueText);
  return v;
}

void CUIParam::getValueText(int32_t elementOffset, CString& text, int32_t mode, int32_t g, int32_t component) {
  if (!updateActive()) text = CString();
  else if (bridge) bridge->formatValue(groupArg(g), element + elementOffset, component, text, mode < 0 ? 0 : mode);
  else text = valueText;
}

const CByteBuffer* CUIParam::getDataComponent(int32_t elementOffset, int32_t component) {
  if (!updateActive() || !bridge) return nullptr;
  const int32_t e = element + elementOffset;
  if (e < 0 || e >= bridge->getElementCount(group)) return nullptr;
  return &bridge->getRawData(group, e, component);
}

int32_t CUIParam::getElementCount(int32_t g) {
  if (!updateActive()) return 0;
  return bridge ? bridge->getElementCount(groupArg(g)) : 1;
}

// A UI parameter in simple mode is active whether or not its bridge holds
// a description.
const CAudioParamInfo* CUIParam::bridgeInfo() const { return bridge ? bridge->getInfo() : nullptr; }

int32_t CUIParam::getComponentCount() {
  if (!updateActive()) return 0;
  if (!bridge) return 1;
  return bridgeInfo() ? bridgeInfo()->getElementSize() : 0;
}

double CUIParam::getMinValue(int32_t component) {
  if (!updateActive()) return 0.0;
  return bridgeInfo() ? bridgeInfo()->getMinimum(component) : 0.0;
}

double CUIParam::getMaxValue(int32_t component) {
  if (!updateActive()) return 0.0;
  if (bridge) return bridgeInfo() ? bridgeInfo()->getMaximum(component) : 0.0;
  return simple ? 1.0 : 0.0;
}

double CUIParam::normalizedToDisplay(int32_t component, double x) {
  return bridge ? bridge->normalizedToDisplay(component, x) : 0.0;
}

double CUIParam::displayToNormalized(int32_t component, double x) {
  return bridge ? bridge->displayToNormalized(component, x) : 0.0;
}

double CUIParam::getNormalizedDefault(int32_t elementOffset, int32_t component) {
  return bridge ? bridge->getNormalizedDefault(element + elementOffset, component) : 0.0;
}

double CUIParam::getPlainDefault(int32_t elementOffset, int32_t component) {
  return bridge ? bridge->getPlainDefault(element + elementOffset, component) : 0.0;
}

void CUIParam::getDefaultText(CString& text, int32_t elementOffset, int32_t component, int32_t mode) {
  text = bridge ? bridge->formatNormalizedValue(component, mode, getNormalizedDefault(elementOffset, component))
                : CString();
}

// --- writes

void CUIParam::setNormalizedValue(int32_t elementOffset, int32_t g, const CUIParamValue& value) {
  flushPendingEdit();
  if (!updateActive()) return;
  if (bridge) bridge->setNormalizedValues(groupArg(g), element + elementOffset, value.values);
  else dropError(setSimpleValue(value[0]));
}

void CUIParam::setNormalizedElements(int32_t elementOffset, int32_t count, const CUIParamValue* values,
                                     bool isReplacing, int32_t g) {
  flushPendingEdit();
  if (!updateActive() || count < 0) return;
  if (!bridge) {
    if (count >= 1) dropError(setSimpleValue(values[0][0]));
    return;
  }
  static_assert(sizeof(CUIParamValue) == CParamBridge::kStride * sizeof(double), "records are kStride doubles");
  bridge->setNormalizedElements(groupArg(g), element + elementOffset, count, values[0].values, isReplacing);
}

void CUIParam::setValue(int32_t elementOffset, int32_t g, const CUIParamValue& value) {
  flushPendingEdit();
  if (!updateActive()) return;
  if (!bridge) {
    dropError(setSimpleValue(value[0]));
    return;
  }
  // Components beyond the record keep their values.
  if (!bridgeInfo()) return;
  const int32_t size = bridgeInfo()->getElementSize();
  const int32_t e = element + elementOffset;
  CArray<double> plain;
  plain.setCapacity(uint32_t(size > 0 ? size : 1));
  plain.count = size;
  bridge->getPlainValues(groupArg(g), e, plain.data, size);
  for (int32_t k = 0; k < size && k < CUIParamValue::kComponents; ++k) plain[k] = value[k];
  bridge->setPlainValues(groupArg(g), e, plain.data);
}

bool CUIParam::setValueText(int32_t elementOffset, const CString& text, int32_t component) {
  // Checked before the pending edit opens: a refused text makes no gesture.
  if (bridge && updateActive() && !bridge->acceptsText(component, text)) return false;
  flushPendingEdit();
  if (!updateActive()) return true;
  if (bridge) bridge->setValueText(group, element + elementOffset, component, text);
  else dropError(setTextValue(text, true));
  return true;
}

void CUIParam::setDataComponent(int32_t elementOffset, int32_t component, const CByteBuffer& bytes) {
  flushPendingEdit();
  if (!updateActive()) return;
  if (bridge) bridge->setRawData(group, element + elementOffset, component, bytes);
}

void CUIParam::resetToDefault(int32_t elementOffset, bool doCreateUndo, bool useFirstElement, int32_t g,
                              int32_t undoId) {
  flushPendingEdit();
  if (bridge && updateActive()) {
    bridge->resetParam(groupArg(g), element + elementOffset, undoId, doCreateUndo, useFirstElement);
    return;
  }
  double value = sharedAttribute ? textNumber(sharedAttribute->getAttrString("def-value"))
                                 : getAttrDouble("simple-def-value");
  if (simple) value = simpleNormalized(value);
  dropError(setSimpleValue(value));
}

void CUIParam::copyGroupFrom(int32_t source) { copyGroup(source, group); }

void CUIParam::copyGroupTo(int32_t target) { copyGroup(group, target); }

void CUIParam::copyGroup(int32_t from, int32_t to) {
  flushPendingEdit();
  if (from == to || !bridge || !updateActive()) return;
  bridge->openUndoRecord(to, false, -1, nullptr, false);
  const int32_t count = bridge->getElementCount(from);
  CArray<double> records;
  records.setCapacity(uint32_t(count > 0 ? count * CParamBridge::kStride : 1));
  records.count = count * CParamBridge::kStride;
  for (int32_t i = 0; i < records.count; ++i) records[i] = 0.0;
  for (int32_t e = 0; e < count; ++e)
    bridge->getNormalizedValues(from, e, records.data + int64_t(e) * CParamBridge::kStride, CParamBridge::kStride);
  bridge->setNormalizedElements(to, 0, count, records.data, true);
  bridge->submitUndoRecord();
}

CError* CUIParam::setSimpleValue(double value) {
  if (simple) value = simpleMin + clamp01(value) * (simpleMax - simpleMin);
  const CString text = CString::fromFixedPoint(roundSaturated<int64_t>(value * 10000.0), 4);
  if (CError* e = setTextValue(text, true)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CUIParam::setTextValue(const CString& text, bool immediate) {
  if (sharedAttribute) {
    if (CError* e = sharedAttribute->setValue(text)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  if (!simple) return nullptr;
  if (CError* e = setAttribute(CString("shared-attribute-value"), text, immediate ? 1 : 0))
    return ZEL_PASS_ERROR(e, getFullName());
  valueText = text;
  if (CError* e = sendEvent(CString("value-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- gestures

void CUIParam::clearPending() {
  pending = false;
  pendingMerge = false;
  pendingNoUndo = false;
  pendingMergeId = -1;
  pendingGroups.count = 0;
}

void CUIParam::beginEdit(bool merge, int32_t mergeId, const CArray<int32_t>* groups, bool noUndo) {
  if (editDepth == 0) {
    pending = true;
    pendingMerge = merge;
    pendingMergeId = mergeId;
    pendingNoUndo = noUndo;
    pendingGroups.count = 0;
    if (groups)
      for (int32_t g : *groups) pendingGroups.add(g);
  }
  ++editDepth;
}

void CUIParam::flushPendingEdit() {
  if (!pending) return;
  if (bridge && updateActive()) {
    bridge->openUndoRecord(group, pendingMerge, pendingMergeId, &pendingGroups, pendingNoUndo);
    editChanged = true;
  }
  clearPending();
}

void CUIParam::endEdit(bool noSubmit) { closeEdit(noSubmit ? kKeepRecord : kSubmitRecord); }

void CUIParam::endEditUnrecorded() { closeEdit(kDropRecord); }

void CUIParam::closeEdit(ERecordEnd end) {
  if (editDepth > 0) --editDepth;
  if (editDepth > 0 || !editChanged) return;
  if (end != kKeepRecord && bridge && updateActive()) {
    if (end == kSubmitRecord) bridge->submitUndoRecord();
    else bridge->removeUndoRecord();
  }
  editChanged = false;
  clearPending();
}

} // namespace zel
