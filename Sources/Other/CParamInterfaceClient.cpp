#include "Other/CParamInterfaceClient.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ParamInterfaceRequests.h"
#include "Other/ParamInterfaceUpdates.h"

namespace zel {

void CParamInterfaceRegistryListener::updateRegistry(bool, const CString&, const CStringArray&, int32_t) {}

CError* CParamInterfaceRegistryListener::receivePreset(uint32_t, const CAudioPreset&) { return nullptr; }

CError* CParamInterfaceRegistryListener::receiveBank(uint32_t, const CAudioPresetBank&) { return nullptr; }

namespace {

// Writes the request's message and sends it; the connector's verdict.
template <class Record>
bool sendRecord(CParamInterfaceClient& client, const Record& record, bool (CParamInterfaceClient::*send)(CByteBuffer&)) {
  CByteBuffer message;
  writeParamMessage(record, message);
  return (client.*send)(message);
}

// A request of one id or index word.
template <class Record>
Record wordRequest(int32_t id) {
  Record record;
  record.id = id;
  return record;
}

template <class Record>
Record indexRequest(int32_t listenerId, int32_t index) {
  Record record;
  record.listenerId = listenerId;
  record.index = index;
  return record;
}

} // namespace

void CParamInterfaceClient::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "update-undo-history", CParamInterfaceClient, onUpdateUndoHistory);
  ZEL_EVENT_HANDLER(table, "update-param-info", CParamInterfaceClient, onUpdateParamInfo);
  ZEL_EVENT_HANDLER(table, "update-param", CParamInterfaceClient, onUpdateParam);
  ZEL_EVENT_HANDLER(table, "update-registry", CParamInterfaceClient, onUpdateRegistry);
  ZEL_EVENT_HANDLER(table, "registry-data", CParamInterfaceClient, onRegistryData);
}

CError* CParamInterfaceClient::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CParamInterfaceClientConnector>(&connector, CString("client-connector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  clientId = connector->attachClient(this);
  sendRequestUndoHistory();
  return nullptr;
}

void CParamInterfaceClient::unlinkAll() {
  for (auto* node = paramListeners.first(); node; node = paramListeners.next(node))
    sendRecord(*this, wordRequest<CParamRequestUnlistenParam>(node->key), &CParamInterfaceClient::sendMessage);
  for (auto* node = registryListeners.first(); node; node = registryListeners.next(node))
    sendRecord(*this, wordRequest<CParamRequestUnlistenRegistry>(node->key), &CParamInterfaceClient::sendMessage);
  if (connector) connector->detachClient();
  CObject::unlinkAll();
}

bool CParamInterfaceClient::sendMessage(CByteBuffer& message) { return connector && connector->send(message); }

// --- listeners

int32_t CParamInterfaceClient::addParamListener(const CString& fullName, CParamInterfaceParamListener* listener) {
  int32_t id = kNoId;
  if (!paramListenerCounter.next(clientId, id)) return kNoId;
  CParamRecord& record = paramListeners.findOrInsert(id)->value;
  record.fullName = fullName;
  record.listener = listener;
  CParamRequestListenParam request;
  request.fullName = fullName;
  request.listenerId = id;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
  return id;
}

void CParamInterfaceClient::removeParamListener(int32_t listenerId) {
  auto* node = paramListeners.find(listenerId);
  if (!node) return;
  sendRecord(*this, wordRequest<CParamRequestUnlistenParam>(listenerId), &CParamInterfaceClient::sendMessage);
  paramListeners.erase(node);
}

bool CParamInterfaceClient::addRegistryListener(const CString& fullName, CParamInterfaceRegistryListener* listener,
                                                int32_t& listenerId) {
  int32_t id = kNoId;
  if (!registryListenerCounter.next(clientId, id)) return false;
  CRegistryRecord& record = registryListeners.findOrInsert(id)->value;
  record.fullName = fullName;
  record.listener = listener;
  listenerId = id;
  CParamRequestListenRegistry request;
  request.fullName = fullName;
  request.listenerId = id;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
  if (listener) listener->registryListenStarted();
  return true;
}

void CParamInterfaceClient::removeRegistryListener(int32_t listenerId) {
  auto* node = registryListeners.find(listenerId);
  if (!node) return;
  sendRecord(*this, wordRequest<CParamRequestUnlistenRegistry>(listenerId), &CParamInterfaceClient::sendMessage);
  registryListeners.erase(node);
}

// --- requests

void CParamInterfaceClient::sendRequestUndoHistory() {
  sendRecord(*this, wordRequest<CParamRequestUndoHistory>(clientId), &CParamInterfaceClient::sendMessage);
}

int32_t CParamInterfaceClient::sendCreateUndoData(const CString& text, bool merge, int32_t mergeId) {
  CParamRequestCreateUndoData request;
  if (!undoCounter.next(clientId, request.undoId)) return kNoId;
  request.text = text;
  request.merge = merge;
  request.mergeId = mergeId;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
  return request.undoId;
}

void CParamInterfaceClient::sendRemoveUndoData(int32_t undoId) {
  sendRecord(*this, wordRequest<CParamRequestRemoveUndoData>(undoId), &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendSubmitUndoData(int32_t undoId, const CString& text) {
  CParamRequestSubmitUndoData request;
  request.undoId = undoId;
  request.text = text;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendSetUndoHistoryPos(int32_t position) {
  sendRecord(*this, wordRequest<CParamRequestSetUndoHistoryPos>(position), &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendChangeParam(int32_t listenerId, const CAudioParamValueBlock& block, int32_t undoId) {
  CParamRequestChangeParam request;
  request.listenerId = listenerId;
  request.undoId = undoId;
  request.block = block;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendResetParam(int32_t listenerId, int32_t group, int32_t element, int32_t undoId,
                                           bool firstDefault) {
  CParamRequestResetParam request;
  request.listenerId = listenerId;
  request.group = group;
  request.element = element;
  request.undoId = undoId;
  request.firstDefault = firstDefault;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendSetCurrentProgram(int32_t listenerId, int32_t index) {
  sendRecord(*this, indexRequest<CParamRequestSetCurrentProgram>(listenerId, index), &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendRenamePreset(int32_t listenerId, int32_t index, const CString& name) {
  CParamRequestRenamePreset request;
  request.listenerId = listenerId;
  request.index = index;
  request.name = name;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendActivateFactoryPreset(int32_t listenerId, int32_t index) {
  sendRecord(*this, indexRequest<CParamRequestActivateFactoryPreset>(listenerId, index),
             &CParamInterfaceClient::sendMessage);
}

bool CParamInterfaceClient::sendActivatePreset(int32_t listenerId, const CAudioPreset& preset, int32_t group) {
  CParamRequestActivatePreset request;
  request.listenerId = listenerId;
  request.group = group;
  request.preset = &preset;
  return sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendRequestPreset(int32_t listenerId, uint32_t tag, bool fromFactory, int32_t index,
                                              int32_t group) {
  CParamRequestRequestPreset request;
  request.listenerId = listenerId;
  request.tag = int32_t(tag);
  request.fromFactory = fromFactory;
  request.index = index;
  request.group = group;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendRequestBank(int32_t listenerId, uint32_t tag, bool fromFactory) {
  CParamRequestRequestBank request;
  request.listenerId = listenerId;
  request.tag = int32_t(tag);
  request.fromFactory = fromFactory;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendSetDefaultPreset(int32_t listenerId, const CAudioPreset& preset) {
  CParamRequestSetDefaultPreset request;
  request.listenerId = listenerId;
  request.preset = &preset;
  sendRecord(*this, request, &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendActivateDefaultPreset(int32_t listenerId) {
  sendRecord(*this, wordRequest<CParamRequestActivateDefaultPreset>(listenerId), &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendExchangeShadowPreset(int32_t listenerId) {
  sendRecord(*this, wordRequest<CParamRequestExchangeShadowPreset>(listenerId), &CParamInterfaceClient::sendMessage);
}

void CParamInterfaceClient::sendUpdateShadowPreset(int32_t listenerId) {
  sendRecord(*this, wordRequest<CParamRequestUpdateShadowPreset>(listenerId), &CParamInterfaceClient::sendMessage);
}

// --- updates

template <class Map>
CError* CParamInterfaceClient::peekListener(const Map& map, bool& known) {
  int64_t start = 0;
  delete updateReader.getPosition(start); // a memory reader always knows it
  CParamMessageReader reader(updateReader);
  int32_t listenerId = 0;
  reader.i32(listenerId);
  if (CError* e = reader.takeError()) return e;
  if (CError* e = updateReader.setPosition(start)) return e;
  known = map.find(listenerId) != nullptr;
  return nullptr;
}

CError* CParamInterfaceClient::onUpdateUndoHistory() {
  CParamUpdateUndoHistory update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  undoNames.assign(update.names);
  undoPosition = update.position;
  if (CError* e = sendEvent(CString("undo-history-changed"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CParamInterfaceClient::onUpdateParamInfo() {
  bool known = false;
  if (CError* e = peekListener(paramListeners, known)) return ZEL_PASS_ERROR(e, getFullName());
  if (!known) return nullptr;
  CParamUpdateParamInfo update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  CParamInterfaceParamListener* listener = paramListeners.find(update.listenerId)->value.listener;
  if (!listener) return nullptr;
  if (CError* e = listener->updateParamInfo(update.info)) return ZEL_PASS_ERROR(e, getFullName());
  // The listener may have left meanwhile.
  auto* node = paramListeners.find(update.listenerId);
  if (update.hasFormat && node && node->value.listener == listener) listener->updateParam(update.format);
  return nullptr;
}

CError* CParamInterfaceClient::onUpdateParam() {
  bool known = false;
  if (CError* e = peekListener(paramListeners, known)) return ZEL_PASS_ERROR(e, getFullName());
  if (!known) return nullptr;
  CParamUpdateParam update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  if (CParamInterfaceParamListener* listener = paramListeners.find(update.listenerId)->value.listener)
    listener->updateParam(update.block);
  return nullptr;
}

CError* CParamInterfaceClient::onUpdateRegistry() {
  bool known = false;
  if (CError* e = peekListener(registryListeners, known)) return ZEL_PASS_ERROR(e, getFullName());
  if (!known) return nullptr;
  CParamUpdateRegistry update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  if (CParamInterfaceRegistryListener* listener = registryListeners.find(update.listenerId)->value.listener)
    listener->updateRegistry(update.kind != 0, update.registryId, update.names, update.current);
  return nullptr;
}

CError* CParamInterfaceClient::onRegistryData() {
  bool known = false;
  if (CError* e = peekListener(registryListeners, known)) return ZEL_PASS_ERROR(e, getFullName());
  if (!known) return nullptr;
  CParamUpdateRegistryData update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  CParamInterfaceRegistryListener* listener = registryListeners.find(update.listenerId)->value.listener;
  if (!listener) return nullptr;
  CError* e = nullptr;
  if (update.preset) e = listener->receivePreset(uint32_t(update.tag), *update.preset);
  else if (update.bank) e = listener->receiveBank(uint32_t(update.tag), *update.bank);
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
