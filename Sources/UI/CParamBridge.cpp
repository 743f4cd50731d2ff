#include "UI/CParamBridge.h"

#include <algorithm>
#include <functional>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/AttrArgs.h"
#include "Core/CByteBuffer.h"
#include "Core/RoundSaturated.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "UI/CUIParam.h"

namespace zel {

namespace {

// Values of one operation: eight sit in the array itself, more come from
// the pools.
class CScratch {
public:
  explicit CScratch(int64_t n) {
    values.setCapacity(uint32_t(n > 0 ? n : 1));
    values.count = int32_t(n);
    data = values.data;
  }
  double* data;

private:
  CArray<double> values;
};

const CByteBuffer g_noBytes{};

double clampToRange(double x, double a, double b) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  return x < lo ? lo : x > hi ? hi : x;
}

double clamp01(double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; }

} // namespace

CObject* CParamBridge::create() { return createObject<CParamBridge>(); }

void CParamBridge::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "param", CParamBridge, attrParam);
  ZEL_EVENT_HANDLER_ARGS(table, "reset", CParamBridge, onReset);
}

CError* CParamBridge::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  client.required = true;
  return nullptr;
}

void CParamBridge::unlinkAll() {
  for (CUIParam* p : followers)
    if (p) p->onBridgeGone(this);
  followers.count = 0;
  if (CAudioInterfaceClient* c = client.resolve()) {
    if (listenerId != kNoId) c->removeParamListener(listenerId);
    if (undoId != kNoId) c->sendRemoveUndoData(undoId);
    undoId = kNoId;
  }
  CObject::unlinkAll();
}

void CParamBridge::stopListening() {
  if (listenerId == kNoId) return;
  if (CAudioInterfaceClient* c = client.resolve()) c->removeParamListener(listenerId);
  listenerId = kNoId;
  info.reset(nullptr);
}

CError* CParamBridge::attrParam(CAttrValue& value) {
  const CString name = value.getString();
  stopListening();
  if (name.isEmpty()) return nullptr;
  CAudioInterfaceClient* c = client.resolve();
  if (!c) return nullptr;
  const int32_t id = c->addParamListener(name, this);
  listenerId = id == CParamInterfaceClient::kNoId ? kNoId : id;
  return nullptr;
}

CError* CParamBridge::onReset(CAttrMap& args) {
  if (!info) return nullptr;
  bool ok = false;
  int32_t undo = argText(args, "undo-id").toInt(kNoId, &ok);
  if (!ok) undo = kNoId;
  resetParam(argInt(args, "group"), argInt(args, "element"), undo, argBool(args, "do-create-undo"),
             argBool(args, "use-first-element"));
  return nullptr;
}

CError* CParamBridge::updateParamInfo(const CAudioParamInfo* newInfo) {
  if (!newInfo) {
    info.reset(nullptr);
    values.clear();
    return nullptr;
  }
  if (CError* e = CAudioParamInfo::copyInto(info, *newInfo)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CParamBridge::updateParam(const CAudioParamValueBlock& block) {
  if (!info || !(block.format == info->getFormat())) return;
  values.applyValues(block);
  tellFollowers(block.group, block.first, block.count, block.mode != 0);
}

// --- followers

void CParamBridge::addFollower(CUIParam* param) {
  if (!param || std::find(followers.begin(), followers.end(), param) != followers.end()) return;
  followers.add(param);
  if (telling > 0) {
    followersTouched = true;
    return;
  }
  std::sort(followers.begin(), followers.end(), std::less<CUIParam*>());
}

void CParamBridge::removeFollower(CUIParam* param) {
  CUIParam** at = std::find(followers.begin(), followers.end(), param);
  if (!param || at == followers.end()) return;
  if (telling > 0) {
    *at = nullptr;
    followersTouched = true;
    return;
  }
  std::copy(at + 1, followers.end(), at);
  --followers.count;
}

void CParamBridge::tellFollowers(int32_t group, int32_t first, int32_t count, bool isReplacing) {
  ++telling;
  const int32_t n = followers.count;
  for (int32_t i = 0; i < n && i < followers.count; ++i)
    if (CUIParam* p = followers[i]) dropError(p->paramChanged(group, first, count, isReplacing));
  if (--telling > 0 || !followersTouched) return;
  followersTouched = false;
  CUIParam** end = std::remove(followers.begin(), followers.end(), nullptr);
  followers.count = int32_t(end - followers.begin());
  std::sort(followers.begin(), followers.end(), std::less<CUIParam*>());
}

// --- lookups

int32_t CParamBridge::groupOf(int32_t group) const { return info && info->isSingleGroup() ? 0 : group; }

double CParamBridge::sourceValue(int32_t group, int32_t element, int32_t k) const {
  // The storage reads stored values, else the fallback of the element or of
  // element 0, else 0.0 (no fallback before the first whole update).
  const int32_t g = groupOf(group);
  return values.getValue(g < 0 ? -1 : g, element, k);
}

int32_t CParamBridge::getElementCount(int32_t group) const {
  const int32_t g = groupOf(group);
  if (g < 0 || g >= values.getGroupCount()) return 0;
  return values.getElementCount(g);
}

void CParamBridge::getNormalizedValues(int32_t group, int32_t element, double* out, int32_t n) const {
  const int32_t size = info ? std::min(info->getElementSize(), n) : 0;
  for (int32_t k = 0; k < size; ++k) out[k] = plainToNormalized(k, sourceValue(group, element, k));
}

int32_t CParamBridge::getPlainValues(int32_t group, int32_t element, double* out, int32_t n) const {
  if (!info) return 0;
  const int32_t size = std::min(info->getElementSize(), n);
  for (int32_t k = 0; k < size; ++k) out[k] = sourceValue(group, element, k);
  return info->getElementSize();
}

double CParamBridge::getNormalizedDefault(int32_t element, int32_t component) const {
  if (!info) return 0.5;
  return plainToNormalized(component, getPlainDefault(element, component));
}

double CParamBridge::getPlainDefault(int32_t element, int32_t component) const {
  if (!info) return 0.0;
  return values.getValue(-1, element, component);
}

double CParamBridge::convert(Conversion op, int32_t component, double x) const {
  const CAudioParamConverter* c = info ? info->getConverter(component) : nullptr;
  return c ? (c->*op)(*info.get(), component, x) : 0.0;
}

double CParamBridge::normalizedToPlain(int32_t component, double x) const {
  return convert(&CAudioParamConverter::normalizedToPlain, component, x);
}

double CParamBridge::plainToNormalized(int32_t component, double x) const {
  return convert(&CAudioParamConverter::plainToNormalized, component, x);
}

double CParamBridge::normalizedToDisplay(int32_t component, double x) const {
  return convert(&CAudioParamConverter::normalizedToDisplay, component, x);
}

double CParamBridge::displayToNormalized(int32_t component, double x) const {
  return convert(&CAudioParamConverter::displayToNormalized, component, x);
}

CString CParamBridge::formatNormalizedValue(int32_t component, int32_t mode, double x) const {
  return formatPlainValue(component, mode, normalizedToPlain(component, x));
}

CString CParamBridge::formatPlainValue(int32_t component, int32_t mode, double x) const {
  const CAudioParamConverter* c = info ? info->getConverter(component) : nullptr;
  if (!c) return CString();
  return c->valueToText(*info.get(), component, &values.data, mode < 1 ? 0u : uint32_t(mode), x);
}

double CParamBridge::parseValueText(int32_t component, const CString& text) const {
  const CAudioParamConverter* c = info ? info->getConverter(component) : nullptr;
  return c ? c->textToValue(*info.get(), component, text, nullptr) : 0.0;
}

void CParamBridge::formatValue(int32_t group, int32_t element, int32_t component, CString& text, int32_t mode) const {
  const CAudioParamConverter* c = info ? info->getConverter(component) : nullptr;
  if (!c || component < 0 || component >= info->getElementSize()) {
    text = CString();
    return;
  }
  text = c->valueToText(*info.get(), component, &values.data, uint32_t(mode < 0 ? 0 : mode),
                        sourceValue(group, element, component));
}

const CByteBuffer& CParamBridge::getRawData(int32_t group, int32_t element, int32_t component) const {
  if (!info || component < 0 || component >= info->getElementSize()) return g_noBytes;
  return values.data.getRaw(roundSaturated<int32_t>(sourceValue(group, element, component)));
}

// --- writes

void CParamBridge::setNormalizedValues(int32_t group, int32_t element, const double* normalized) {
  setNormalizedElements(group, element, 1, normalized, false);
}

void CParamBridge::setNormalizedElements(int32_t group, int32_t first, int32_t count, const double* normalized,
                                         bool isReplacing) {
  if (!info || groupOf(group) < 0 || count < 0) return;
  const int32_t size = info->getElementSize();
  CScratch plain(int64_t(count) * size);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t k = 0; k < size; ++k)
      plain.data[int64_t(i) * size + k] =
          k < kStride ? normalizedToPlain(k, clamp01(normalized[int64_t(i) * kStride + k]))
                      : sourceValue(group, first + i, k);
  applyValues(group, first, count, plain.data, isReplacing, true);
}

void CParamBridge::setPlainValues(int32_t group, int32_t element, const double* plain) {
  if (!info || groupOf(group) < 0) return;
  applyValues(group, element, 1, plain, false, true);
}

void CParamBridge::applyOneComponent(int32_t group, int32_t element, int32_t component, double value,
                                     const CAudioParamData* data) {
  const int32_t size = info->getElementSize();
  CScratch plain(size);
  for (int32_t k = 0; k < size; ++k) plain.data[k] = k == component ? value : sourceValue(group, element, k);
  if (!data) {
    applyValues(group, element, 1, plain.data, false, true);
    return;
  }
  // The other components keep naming the copy's items: copied beside the
  // new one.
  CAudioParamData items;
  for (int32_t k = 0; k < size; ++k)
    plain.data[k] = k == component ? double(items.copyItem(roundSaturated<int32_t>(value), *data))
                                   : double(items.copyItem(roundSaturated<int32_t>(plain.data[k]), values.data));
  applyValues(group, element, 1, plain.data, false, true, &items);
}

bool CParamBridge::acceptsText(int32_t component, const CString& text) const {
  if (!info || component < 0 || component >= info->getElementSize()) return false;
  if (info->getDataType() == 1) return true;
  const CAudioParamConverter* c = info->getDataType() == 0 ? info->getConverter(component) : nullptr;
  bool ok = false;
  if (c) c->typedToValue(*info.get(), component, text, &ok);
  return ok;
}

void CParamBridge::setValueText(int32_t group, int32_t element, int32_t component, const CString& text) {
  if (!info || groupOf(group) < 0 || component < 0 || component >= info->getElementSize()) return;
  if (info->getDataType() == 0) {
    const CAudioParamConverter* c = info->getConverter(component);
    bool ok = false;
    const double v = c ? c->typedToValue(*info.get(), component, text, &ok) : 0.0;
    if (ok) applyOneComponent(group, element, component, v, nullptr);
  } else if (info->getDataType() == 1) {
    CAudioParamData item;
    applyOneComponent(group, element, component, double(item.addString(text)), &item);
  }
}

void CParamBridge::setRawData(int32_t group, int32_t element, int32_t component, const CByteBuffer& bytes) {
  if (!info || info->getDataType() != 2 || groupOf(group) < 0 || component < 0 || component >= info->getElementSize())
    return;
  CAudioParamData item;
  applyOneComponent(group, element, component, double(item.addRawCopy(bytes)), &item);
}

// --- messages

void CParamBridge::drainClient(CAudioInterfaceClient* c) {
  if (CParamInterfaceClientConnector* connector = c->getConnector()) dropError(connector->pollBaseData());
}

void CParamBridge::applyValues(int32_t group, int32_t first, int32_t count, const double* plain, bool isReplacing,
                               bool applyLocally, const CAudioParamData* data) {
  if (!info || first < 0 || count < 0) return;
  group = groupOf(group);
  if (group < 0) return;
  CAudioInterfaceClient* c = client.resolve();
  if (!c) return;
  changed = true;
  const CAudioParamFormat format = info->getFormat();
  const int32_t size = format.elementSize;
  const int32_t current = group < values.getGroupCount() ? values.getElementCount(group) : 0;
  const int32_t start = current < first ? current : first;
  const int64_t n = int64_t(first) - start + count;
  if (n * size > CAudioParamStorage::kMaxGroupValues) return;
  CScratch block(n * size);
  // The gap below the first new element holds the fallback, unclamped.
  int64_t i = 0;
  for (int32_t e = start; e < first; ++e)
    for (int32_t k = 0; k < size; ++k) block.data[i++] = values.getValue(-1, e, k);
  const int64_t gap = i;
  for (int64_t j = 0; j < int64_t(count) * size; ++j, ++i) {
    const int32_t k = int32_t(j % size);
    block.data[i] = clampToRange(plain[j], info->getMinimum(k), info->getMaximum(k));
  }
  CAudioParamData items;
  const CAudioParamData* source = data ? data : &values.data;
  if (format.holdsItems()) {
    // Ids are made to name copies in one set of items.
    for (int64_t j = 0; j < n * size; ++j)
      block.data[j] = double(items.copyItem(roundSaturated<int32_t>(block.data[j]), j < gap ? values.data : *source));
    source = &items;
  }

  CAudioParamValueBlock out;
  out.group = group;
  out.first = start;
  out.count = int32_t(n);
  out.mode = isReplacing ? 1 : 0;
  out.originator = this;
  out.format = format;
  out.values = block.data;
  out.data = source;
  c->sendChangeParam(listenerId, out, undoId);
  if (applyLocally) updateParam(out);
  drainClient(c);
}

void CParamBridge::sendChangeParam(int32_t sourceGroup, int32_t targetGroup, int32_t undo) {
  if (!info || info->isSingleGroup()) return;
  CAudioInterfaceClient* c = client.resolve();
  if (!c) return;
  const double* stored = sourceGroup >= 0 && sourceGroup < values.getGroupCount() ? values.getGroupValues(sourceGroup)
                                                                                 : nullptr;
  CAudioParamValueBlock out;
  out.group = targetGroup;
  out.first = 0;
  out.count = stored ? values.getElementCount(sourceGroup) : 0;
  out.mode = 1;
  out.originator = this;
  out.format = info->getFormat();
  out.values = stored;
  out.data = &values.data;
  c->sendChangeParam(listenerId, out, undo);
}

CString CParamBridge::changeText(int32_t group, const CArray<int32_t>* groups) {
  CString text = info->getVisualName() + CString(" change");
  if (info->isSingleGroup()) return text;
  CAudioInterfaceClient* c = client.resolve();
  text += CString(" (");
  if (groups && groups->count > 0) {
    for (int32_t i = 0; i < groups->count; ++i) {
      if (i) text += CString(", ");
      if (c) text += c->getGroupName((*groups)[i]);
    }
  } else if (c) {
    text += c->getGroupName(group);
  }
  return text + CString(")");
}

void CParamBridge::resetParam(int32_t group, int32_t element, int32_t undo, bool doCreateUndo, bool useFirstElement) {
  if (group != -1) group = groupOf(group);
  CAudioInterfaceClient* c = client.resolve();
  if (!c) return;
  if (undo != kNoId) {
    c->sendResetParam(listenerId, group, element, undo, useFirstElement);
    return;
  }
  if (!doCreateUndo) {
    c->sendResetParam(listenerId, group, element, kNoId, useFirstElement);
    return;
  }
  if (undoId != kNoId) {
    changed = true;
    c->sendResetParam(listenerId, group, element, undoId, useFirstElement);
    return;
  }
  CString text = (info ? info->getVisualName() : CString()) + CString(" reset");
  if (info && !info->isSingleGroup() && group >= 0) text += CString(" (") + c->getGroupName(group) + CString(")");
  const int32_t id = c->sendCreateUndoData(text, false, -1);
  if (id == CParamInterfaceClient::kNoId) return;
  c->sendResetParam(listenerId, group, element, id, useFirstElement);
  c->sendSubmitUndoData(id, CString());
}

void CParamBridge::openUndoRecord(int32_t group, bool merge, int32_t mergeId, const CArray<int32_t>* groups,
                                  bool noUndo) {
  if (!info) return;
  if (noUndo) {
    changed = false;
    return;
  }
  CAudioInterfaceClient* c = client.resolve();
  if (!c) return;
  if (undoId != kNoId) c->sendRemoveUndoData(undoId);
  const int32_t id = c->sendCreateUndoData(changeText(group, groups), merge, mergeId);
  undoId = id == CParamInterfaceClient::kNoId ? kNoId : id;
  changed = false;
}

void CParamBridge::submitUndoRecord() {
  if (undoId == kNoId) return;
  if (CAudioInterfaceClient* c = client.resolve()) c->sendSubmitUndoData(undoId, CString());
  undoId = kNoId;
}

void CParamBridge::removeUndoRecord() {
  if (undoId == kNoId) return;
  if (CAudioInterfaceClient* c = client.resolve()) c->sendRemoveUndoData(undoId);
  undoId = kNoId;
}

void CParamBridge::setUndoId(int32_t id) {
  if (id == undoId) return;
  if (id == kNoId) {
    undoId = kNoId;
    return;
  }
  if (!info) return;
  if (undoId != kNoId)
    if (CAudioInterfaceClient* c = client.resolve()) c->sendRemoveUndoData(undoId);
  undoId = id;
  changed = false;
}

} // namespace zel
