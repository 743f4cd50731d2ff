#include "Other/CParamInterfaceBase.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceRequests.h"
#include "Other/ParamInterfaceUpdates.h"

namespace zel {

namespace {

using CUndoLock = std::lock_guard<std::recursive_mutex>;

// Groups with touched-element keys of their own (the key keeps the group in
// its low 8 bits) and elements whose key fits 32 bits.
constexpr int32_t kMaxKeyGroup = 255;
// The highest channel group a request may write: a group index makes every
// parameter it reaches grow to that many groups, so an unchecked 32-bit index
// from a client could exhaust memory.
constexpr int32_t kMaxRequestGroup = kMaxKeyGroup;
constexpr int32_t kMaxKeyElement = (1 << 24) - 1;

uint32_t touchedKey(int32_t element, int32_t group) { return (uint32_t(element) << 8) | uint32_t(group); }

int64_t paramKey(const CAudioParam* param) { return int64_t(reinterpret_cast<intptr_t>(param)); }

// Whether a request's write or reset from element `first` of the group stays
// next to what the parameter holds: it starts no further than the end of the
// group or of the defaults. Further out the parameter would grow by a gap of
// defaults that the message does not carry, as large as a 32-bit index
// says. Under the parameter's lock.
bool withinReach(CAudioParam& param, int32_t group, int64_t first) {
  if (group > kMaxRequestGroup) return false;
  const CAudioParamStorage& values = param.getValues();
  const int64_t held = group >= 0 && group < values.getGroupCount() ? values.getElementCount(group) : 0;
  return first <= std::max<int64_t>(held, values.getDefaultElementCount());
}

} // namespace

void CParamInterfaceBase::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "create-undo-data", CParamInterfaceBase, onCreateUndoData);
  ZEL_EVENT_HANDLER(table, "remove-undo-data", CParamInterfaceBase, onRemoveUndoData);
  ZEL_EVENT_HANDLER(table, "submit-undo-data", CParamInterfaceBase, onSubmitUndoData);
  ZEL_EVENT_HANDLER(table, "request-undo-history", CParamInterfaceBase, onRequestUndoHistory);
  ZEL_EVENT_HANDLER(table, "set-undo-history-pos", CParamInterfaceBase, onSetUndoHistoryPos);
  ZEL_EVENT_HANDLER(table, "listen-param", CParamInterfaceBase, onListenParam);
  ZEL_EVENT_HANDLER(table, "unlisten-param", CParamInterfaceBase, onUnlistenParam);
  ZEL_EVENT_HANDLER(table, "change-param", CParamInterfaceBase, onChangeParam);
  ZEL_EVENT_HANDLER(table, "reset-param", CParamInterfaceBase, onResetParam);
  ZEL_EVENT_HANDLER(table, "listen-registry", CParamInterfaceBase, onListenRegistry);
  ZEL_EVENT_HANDLER(table, "unlisten-registry", CParamInterfaceBase, onUnlistenRegistry);
  ZEL_EVENT_HANDLER(table, "set-current-program", CParamInterfaceBase, onSetCurrentProgram);
  ZEL_EVENT_HANDLER(table, "rename-preset", CParamInterfaceBase, onRenamePreset);
  ZEL_EVENT_HANDLER(table, "activate-factory-preset", CParamInterfaceBase, onActivateFactoryPreset);
  ZEL_EVENT_HANDLER(table, "activate-preset", CParamInterfaceBase, onActivatePreset);
  ZEL_EVENT_HANDLER(table, "request-preset", CParamInterfaceBase, onRequestPreset);
  ZEL_EVENT_HANDLER(table, "request-bank", CParamInterfaceBase, onRequestBank);
  ZEL_EVENT_HANDLER(table, "set-default-preset", CParamInterfaceBase, onSetDefaultPreset);
  ZEL_EVENT_HANDLER(table, "activate-default-preset", CParamInterfaceBase, onActivateDefaultPreset);
  ZEL_EVENT_HANDLER(table, "exchange-shadow-preset", CParamInterfaceBase, onExchangeShadowPreset);
  ZEL_EVENT_HANDLER(table, "update-shadow-preset", CParamInterfaceBase, onUpdateShadowPreset);
}

CParamInterfaceBase::~CParamInterfaceBase() {
  // Listeners first: they detach from notifiers that may still notify.
  registryListeners.clear();
  paramListeners.clear();
  for (auto* node = pendingUndo.first(); node; node = pendingUndo.next(node)) delete node->value;
}

CError* CParamInterfaceBase::init() {
  if (CError* e = CAudioParamUndo::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CParamInterfaceBaseConnector>(&connector, CString("base-connector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  CAudioParamCollector* collector = nullptr;
  if (CError* e = findObjectByAttr<CAudioParamCollector>(&collector, CString("param-collector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  setCollector(collector);
  connector->setBaseObject(this);
  return nullptr;
}

void CParamInterfaceBase::unlinkAll() {
  // The connector mutex first: a running request ends, and no later one
  // reaches this base.
  if (connector) connector->setBaseObject(nullptr);
  CArray<CUpdateListener*> listeners;
  {
    CUndoLock lock(getMutex());
    for (auto* node = paramListeners.first(); node; node = paramListeners.next(node)) listeners.add(&node->value);
    for (auto* node = registryListeners.first(); node; node = registryListeners.next(node))
      listeners.add(&node->value);
  }
  // Outside the undo lock: a registry notifies with its own locks held.
  for (CUpdateListener* listener : listeners) listener->attach(nullptr, 0);
  CAudioParamUndo::unlinkAll();
}

void CParamInterfaceBase::onHistoryChanged() { sendUpdateUndoHistory(CParamInterfaceMessage::kAllClients); }

void CParamInterfaceBase::beginParamEdit(CAudioParam*, int32_t, int32_t) {}

void CParamInterfaceBase::endParamEdit(CAudioParam*, int32_t, int32_t) {}

void CParamInterfaceBase::endUndoRecordEdits(CAudioParamUndoData& record) {
  CArray<CTreeMap<uint32_t, CAudioParam*>*> maps;
  record.collectItemMaps(maps);
  for (CTreeMap<uint32_t, CAudioParam*>* edits : maps) {
    for (auto* node = edits->first(); node; node = edits->next(node))
      endParamEdit(node->value, int32_t(node->key & 0xFF), int32_t(node->key >> 8));
    edits->clear();
  }
}

CAudioParamUndoData* CParamInterfaceBase::findPending(int32_t undoId) {
  auto* node = pendingUndo.find(undoId);
  return node ? node->value : nullptr;
}

// --- updates

void CParamInterfaceBase::sendMessage(int32_t clientId, CByteBuffer& message) {
  if (connector) connector->send(clientId, message);
}

void CParamInterfaceBase::sendUpdateUndoHistory(int32_t clientId) {
  CParamUpdateUndoHistory update;
  getHistory(update.names, update.position);
  CByteBuffer message;
  writeParamMessage(update, message);
  sendMessage(clientId, message);
}

void CParamInterfaceBase::sendUpdateParamInfo(int32_t listenerId, const CAudioParamInfo* info,
                                              const CAudioParamValueBlock* block) {
  CParamUpdateParamInfo update;
  update.listenerId = listenerId;
  update.info = info;
  update.hasFormat = block != nullptr;
  if (block) update.format = *block;
  CByteBuffer message;
  writeParamMessage(update, message);
  sendMessage(CParamInterfaceMessage::clientOf(listenerId), message);
}

void CParamInterfaceBase::sendUpdateParam(int32_t listenerId, const CAudioParamValueBlock& block) {
  CParamUpdateParam update;
  update.listenerId = listenerId;
  update.block = block;
  CByteBuffer message;
  writeParamMessage(update, message);
  sendMessage(CParamInterfaceMessage::clientOf(listenerId), message);
}

void CParamInterfaceBase::sendUpdateRegistry(int32_t listenerId, int32_t kind) {
  CAudioParamRegistry* registry = nullptr;
  if (CError* e = getRegistry(listenerId, registry)) {
    delete e;
    return;
  }
  sendRegistryNames(listenerId, registry, kind);
}

void CParamInterfaceBase::sendRegistryNames(int32_t listenerId, CAudioParamRegistry* registry, int32_t kind) {
  if (kind == 1 && !registry->isMaster()) return;
  // Names read and sent under the preset mutex, as the registry's own
  // notifications are: the last update a client gets is the newest state.
  std::lock_guard<std::recursive_mutex> lock(registry->getPresetMutex());
  CParamUpdateRegistry update;
  update.listenerId = listenerId;
  update.kind = kind;
  update.registryId = registry->getId();
  registry->getPresetNames(kind == 1, update.names, update.current);
  CByteBuffer message;
  writeParamMessage(update, message);
  sendMessage(CParamInterfaceMessage::clientOf(listenerId), message);
}

void CParamInterfaceBase::sendParamState(int32_t listenerId, CAudioParam* param) {
  const CAudioParamInfo* info = param->getInfo();
  if (!info) {
    sendUpdateParamInfo(listenerId, nullptr, nullptr);
    return;
  }
  const CAudioParamStorage& values = param->getValues();
  const int32_t elementSize = values.format.elementSize;
  CAudioParamValueBlock block;
  block.group = CAudioParamValueBlock::kAllGroups;
  block.count = elementSize > 0 ? values.defaults.count / elementSize : 0;
  block.mode = 1;
  block.originator = this;
  block.format = values.format;
  block.values = block.count ? values.defaults.data : nullptr;
  block.data = &values.data;
  sendUpdateParamInfo(listenerId, info, &block);
  for (int32_t g = 0; g < values.getGroupCount(); ++g) {
    block.group = g;
    block.values = values.formatted ? values.getGroupValues(g) : nullptr;
    block.count = block.values ? values.getElementCount(g) : 0;
    if (!block.count) block.values = nullptr;
    sendUpdateParam(listenerId, block);
  }
}

void CParamInterfaceBase::CParamListener::onUpdate(const CUpdate* update) {
  const auto* u = static_cast<const CAudioParamUpdate*>(update);
  if (!u || !u->block) return;
  if (u->block->group == CAudioParamValueBlock::kAllGroups)
    base->sendUpdateParamInfo(listenerId, param->getInfo(), u->block);
  else
    base->sendUpdateParam(listenerId, *u->block);
}

void CParamInterfaceBase::CRegistryListener::onUpdate(const CUpdate*) {
  if (registry) base->sendRegistryNames(listenerId, registry, 0);
}

// --- registry listeners

CError* CParamInterfaceBase::getRegistry(int32_t listenerId, CAudioParamRegistry*& registry) {
  CUndoLock lock(getMutex());
  auto* node = registryListeners.find(listenerId);
  if (!node)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
                     CString::fromInt64(listenerId));
  if (!node->value.registry)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is NULL.",
                     CString::fromInt64(listenerId));
  registry = node->value.registry;
  return nullptr;
}

CError* CParamInterfaceBase::readRegistry(CAudioParamRegistry*& registry, int32_t* listenerId) {
  CParamMessageReader reader(requestReader);
  int32_t id = 0;
  reader.i32(id);
  if (CError* e = reader.takeError()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = getRegistry(id, registry)) return ZEL_PASS_ERROR(e, getFullName());
  if (listenerId) *listenerId = id;
  return nullptr;
}

CError* CParamInterfaceBase::readRegistryWord(CAudioParamRegistry*& registry, int32_t& word) {
  if (CError* e = readRegistry(registry)) return e;
  CParamMessageReader reader(requestReader);
  reader.i32(word);
  if (CError* e = reader.takeError()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CParamInterfaceBase::checkPresetField() {
  int64_t start = 0;
  delete requestReader.getPosition(start); // a memory reader always knows it
  CAudioPreset preset;
  if (CError* e = preset.load(requestReader)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = requestReader.setPosition(start)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

int32_t CParamInterfaceBase::getParamListenerCount() {
  CUndoLock lock(getMutex());
  return int32_t(paramListeners.count);
}

int32_t CParamInterfaceBase::getRegistryListenerCount() {
  CUndoLock lock(getMutex());
  return int32_t(registryListeners.count);
}

int32_t CParamInterfaceBase::getPendingUndoCount() {
  CUndoLock lock(getMutex());
  return int32_t(pendingUndo.count);
}

// --- requests: undo records

CError* CParamInterfaceBase::onCreateUndoData() {
  CParamRequestCreateUndoData request;
  if (CError* e = readRequest(request)) return e;
  auto* record = new CAudioParamUndoData();
  record->name = request.text;
  record->mergeFlag = request.merge ? 1 : 0;
  record->mergeId = request.mergeId;
  CAudioParamUndoData* replaced = nullptr;
  {
    CUndoLock lock(getMutex());
    auto* node = pendingUndo.findOrInsert(request.undoId);
    replaced = node->value;
    node->value = record;
  }
  if (replaced) {
    // A replaced record's gestures end too, or the host would wait for them.
    endUndoRecordEdits(*replaced);
    delete replaced;
  }
  return nullptr;
}

CAudioParamUndoData* CParamInterfaceBase::takePending(int32_t undoId) {
  CAudioParamUndoData* record = nullptr;
  {
    CUndoLock lock(getMutex());
    auto* node = pendingUndo.find(undoId);
    if (!node) return nullptr;
    record = node->value;
    pendingUndo.erase(node);
  }
  endUndoRecordEdits(*record);
  return record;
}

CError* CParamInterfaceBase::onRemoveUndoData() {
  CParamRequestRemoveUndoData request;
  if (CError* e = readRequest(request)) return e;
  delete takePending(request.id);
  return nullptr;
}

CError* CParamInterfaceBase::onSubmitUndoData() {
  CParamRequestSubmitUndoData request;
  if (CError* e = readRequest(request)) return e;
  CAudioParamUndoData* record = takePending(request.undoId);
  if (!record) return nullptr;
  if (!request.text.isEmpty()) record->name = request.text;
  // Dropped when it stored nothing, merged, or appended (which broadcasts).
  submitUndoData(record);
  return nullptr;
}

CError* CParamInterfaceBase::onRequestUndoHistory() {
  CParamRequestUndoHistory request;
  if (CError* e = readRequest(request)) return e;
  sendUpdateUndoHistory(request.id);
  return nullptr;
}

CError* CParamInterfaceBase::onSetUndoHistoryPos() {
  CParamRequestSetUndoHistoryPos request;
  if (CError* e = readRequest(request)) return e;
  setHistoryPos(request.id, true);
  return nullptr;
}

// --- requests: parameters

template <class Use>
void CParamInterfaceBase::withListenedParam(int32_t listenerId, Use use) {
  CAudioParamCollector::CBatch batch(getCollector());
  CUndoLock lock(getMutex());
  auto* node = paramListeners.find(listenerId);
  if (!node) return;
  CAudioParam* param = node->value.param;
  CAudioParamLockGuard guard(param, nullptr);
  use(param, guard);
}

CError* CParamInterfaceBase::onListenParam() {
  CParamRequestListenParam request;
  if (CError* e = readRequest(request)) return e;
  CAudioParamCollector* collector = getCollector();
  if (!collector) return nullptr;
  // Made on the first request, so an unknown name still has a parameter.
  CAudioParam* param = collector->getParam(request.fullName);
  CAudioParamCollector::CBatch batch(collector);
  CUndoLock lock(getMutex());
  if (paramListeners.find(request.listenerId)) return nullptr;
  CParamListener& listener = paramListeners.findOrInsert(request.listenerId)->value;
  listener.base = this;
  listener.param = param;
  listener.listenerId = request.listenerId;
  CAudioParamLockGuard guard(param, nullptr);
  listener.attach(collector, paramKey(param));
  sendParamState(request.listenerId, param);
  return nullptr;
}

CError* CParamInterfaceBase::onUnlistenParam() {
  CParamRequestUnlistenParam request;
  if (CError* e = readRequest(request)) return e;
  CUndoLock lock(getMutex());
  auto* node = paramListeners.find(request.id);
  if (!node) return nullptr;
  node->value.attach(nullptr, 0);
  paramListeners.erase(node);
  return nullptr;
}

CError* CParamInterfaceBase::onChangeParam() {
  CParamRequestChangeParam request;
  if (CError* e = readRequest(request)) return e;
  CAudioParamValueBlock& block = request.block;
  block.originator = this;
  withListenedParam(request.listenerId, [&](CAudioParam* param, CAudioParamLockGuard& guard) {
    changeParam(param, guard, block, request.undoId);
  });
  return nullptr;
}

void CParamInterfaceBase::changeParam(CAudioParam* param, CAudioParamLockGuard& guard, CAudioParamValueBlock& block,
                                      int32_t undoId) {
  const CAudioParamInfo* info = param->getInfo();
  if (!info || !(block.format == info->getFormat())) return;
  if (block.group != CAudioParamValueBlock::kAllGroups && !withinReach(*param, block.group, block.first)) return;
  CAudioParamUndoData* record = findPending(undoId);
  if (record && block.group >= 0 && block.group <= kMaxKeyGroup) {
    CTreeMap<uint32_t, CAudioParam*>& touched = record->findOrAddItem(param->getFullName())->openEdits;
    const int64_t end = int64_t(block.first) + block.count;
    const int32_t size = block.format.elementSize;
    const CAudioParamStorage& stored = param->getValues();
    for (int64_t e = block.first; e < end && e <= kMaxKeyElement; ++e) {
      const uint32_t key = touchedKey(int32_t(e), block.group);
      if (touched.find(key)) continue;
      // A block that grows the group repeats the elements below its change;
      // those are no edit of theirs. Items are new copies, compared never.
      if (!block.format.holdsItems() && block.values) {
        bool same = true;
        for (int32_t k = 0; k < size && same; ++k)
          same = block.values[(e - block.first) * size + k] == stored.getValue(block.group, int32_t(e), k);
        if (same) continue;
      }
      openParamEdit(touched, key, param, block.group, int32_t(e));
    }
  }
  // A re-format (group 9999) names no group: the program name is group 0's.
  const int32_t nameGroup = block.group == CAudioParamValueBlock::kAllGroups ? 0 : block.group;
  param->markRegistriesUser(&guard, nameGroup, record);
  CAudioParamChangeContext context;
  context.undo = record;
  param->setValues(block, &guard, context);
}

CError* CParamInterfaceBase::onResetParam() {
  CParamRequestResetParam request;
  if (CError* e = readRequest(request)) return e;
  withListenedParam(request.listenerId, [&](CAudioParam* param, CAudioParamLockGuard& guard) {
    if (!param->getInfo()) return;
    if (request.group >= 0 && request.element >= 0 && !withinReach(*param, request.group, request.element)) return;
    CAudioParamChangeContext context;
    context.undo = findPending(request.undoId);
    // The reset of one element is a gesture of its record, as a change is
    // (a knob's double-click default): the value reports wait for the
    // guard's end, so the gesture opened here holds them.
    const int32_t g = request.group, e = request.element;
    constexpr int32_t kCompared = 16;
    const int32_t size = param->getValues().format.elementSize;
    const bool single = context.undo && g >= 0 && g <= kMaxKeyGroup && e >= 0 && e <= kMaxKeyElement &&
                        !param->getValues().format.holdsItems() && size > 0 && size <= kCompared;
    const bool existed = single && e < param->getValues().getElementCount(g);
    double before[kCompared];
    for (int32_t k = 0; existed && k < size; ++k) before[k] = param->getValues().getValue(g, e, k);
    param->reset(g, e, &guard, context, request.firstDefault);
    if (!single) return;
    bool same = existed;
    for (int32_t k = 0; same && k < size; ++k) same = before[k] == param->getValues().getValue(g, e, k);
    CTreeMap<uint32_t, CAudioParam*>& touched = context.undo->findOrAddItem(param->getFullName())->openEdits;
    if (!same) openParamEdit(touched, touchedKey(e, g), param, g, e);
  });
  return nullptr;
}

void CParamInterfaceBase::openParamEdit(CTreeMap<uint32_t, CAudioParam*>& touched, uint32_t key, CAudioParam* param,
                                        int32_t group, int32_t element) {
  if (touched.find(key)) return;
  beginParamEdit(param, group, element);
  touched.findOrInsert(key)->value = param;
}

// --- requests: registries

CError* CParamInterfaceBase::onListenRegistry() {
  CParamRequestListenRegistry request;
  if (CError* e = readRequest(request)) return e;
  CAudioParamCollector* collector = getCollector();
  CAudioParamRegistry* registry = collector ? collector->findRegistry(request.fullName) : nullptr;
  CRegistryListener* listener = nullptr;
  {
    CUndoLock lock(getMutex());
    if (registryListeners.find(request.listenerId)) return nullptr;
    listener = &registryListeners.findOrInsert(request.listenerId)->value;
    listener->base = this;
    listener->registry = registry;
    listener->listenerId = request.listenerId;
  }
  if (!registry) return nullptr;
  // Without the undo lock: a registry notifies, and takes the undo lock in a
  // program switch, with its preset mutex held. Requests run one at a time,
  // so the listener stays while it is used here.
  listener->attach(registry, 0);
  sendRegistryNames(request.listenerId, registry, 0);
  sendRegistryNames(request.listenerId, registry, 1);
  return nullptr;
}

CError* CParamInterfaceBase::onUnlistenRegistry() {
  CParamRequestUnlistenRegistry request;
  if (CError* e = readRequest(request)) return e;
  CRegistryListener* listener = nullptr;
  {
    CUndoLock lock(getMutex());
    auto* node = registryListeners.find(request.id);
    if (!node) return nullptr;
    listener = &node->value;
  }
  // Detached without the undo lock (see onListenRegistry), then forgotten.
  listener->attach(nullptr, 0);
  CUndoLock lock(getMutex());
  if (auto* node = registryListeners.find(request.id)) registryListeners.erase(node);
  return nullptr;
}

CError* CParamInterfaceBase::onSetCurrentProgram() {
  CAudioParamRegistry* registry = nullptr;
  int32_t index = 0;
  if (CError* e = readRegistryWord(registry, index)) return e;
  registry->setCurrentProgram(index, this);
  return nullptr;
}

CError* CParamInterfaceBase::onRenamePreset() {
  CAudioParamRegistry* registry = nullptr;
  int32_t index = 0;
  if (CError* e = readRegistryWord(registry, index)) return e;
  CParamMessageReader reader(requestReader);
  CString name;
  reader.string(name);
  if (CError* e = reader.takeError()) return ZEL_PASS_ERROR(e, getFullName());
  registry->renamePreset(index, name, this);
  return nullptr;
}

CError* CParamInterfaceBase::onActivateFactoryPreset() {
  CAudioParamRegistry* registry = nullptr;
  int32_t index = 0;
  if (CError* e = readRegistryWord(registry, index)) return e;
  registry->activateFactoryPreset(index);
  return nullptr;
}

CError* CParamInterfaceBase::onActivatePreset() {
  CAudioParamRegistry* registry = nullptr;
  int32_t group = -1;
  if (CError* e = readRegistryWord(registry, group)) return e;
  if (group > kMaxRequestGroup)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CParamInterfaceBase_onActivatePreset_BadGroup Bad group index.");
  if (CError* e = checkPresetField()) return e;
  if (CError* e = registry->activatePreset(requestReader, false, group)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// The answer of "request-preset" and "request-bank": the header words, then
// what the registry wrote; its error is printed and the answer still sent.
template <class Acquire>
static void answerRegistryData(CParamInterfaceBase& base, int32_t listenerId, int32_t tag, int32_t kind,
                               Acquire acquire) {
  CParamMessageWriter writer(CParamUpdateRegistryData::kName);
  writer.i32(listenerId);
  writer.i32(tag);
  writer.i32(kind);
  if (CError* e = acquire(writer.stream())) {
    printError(e);
    delete e;
  }
  CByteBuffer message;
  writer.take(message);
  base.sendMessage(CParamInterfaceMessage::clientOf(listenerId), message);
}

CError* CParamInterfaceBase::onRequestPreset() {
  CAudioParamRegistry* registry = nullptr;
  int32_t listenerId = 0;
  if (CError* e = readRegistry(registry, &listenerId)) return e;
  CParamMessageReader reader(requestReader);
  int32_t tag = 0, index = -1, group = -1;
  bool fromFactory = false;
  reader.i32(tag);
  reader.flag(fromFactory);
  reader.i32(index);
  reader.i32(group);
  if (CError* e = reader.takeError()) return ZEL_PASS_ERROR(e, getFullName());
  answerRegistryData(*this, listenerId, tag, 1, [&](COutputStream& out) {
    return registry->acquirePreset(fromFactory, index, group, out);
  });
  return nullptr;
}

CError* CParamInterfaceBase::onRequestBank() {
  CAudioParamRegistry* registry = nullptr;
  int32_t listenerId = 0;
  if (CError* e = readRegistry(registry, &listenerId)) return e;
  CParamMessageReader reader(requestReader);
  int32_t tag = 0;
  bool fromFactory = false;
  reader.i32(tag);
  reader.flag(fromFactory);
  if (CError* e = reader.takeError()) return ZEL_PASS_ERROR(e, getFullName());
  answerRegistryData(*this, listenerId, tag, 0,
                     [&](COutputStream& out) { return registry->acquireBank(fromFactory, out); });
  return nullptr;
}

CError* CParamInterfaceBase::onSetDefaultPreset() {
  CAudioParamRegistry* registry = nullptr;
  if (CError* e = readRegistry(registry)) return e;
  if (CError* e = checkPresetField()) return e;
  registry->setDefaultPreset(requestReader);
  return nullptr;
}

CError* CParamInterfaceBase::runRegistryOp(void (CAudioParamRegistry::*op)()) {
  CAudioParamRegistry* registry = nullptr;
  if (CError* e = readRegistry(registry)) return e;
  (registry->*op)();
  return nullptr;
}

CError* CParamInterfaceBase::onActivateDefaultPreset() {
  return runRegistryOp(&CAudioParamRegistry::activateDefaultPreset);
}

CError* CParamInterfaceBase::onExchangeShadowPreset() {
  return runRegistryOp(&CAudioParamRegistry::exchangeShadowPreset);
}

CError* CParamInterfaceBase::onUpdateShadowPreset() { return runRegistryOp(&CAudioParamRegistry::updateShadowPreset); }

} // namespace zel
