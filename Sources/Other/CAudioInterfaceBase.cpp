#include "Other/CAudioInterfaceBase.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/TypedLookup.h"
#include "Other/AudioInterfaceMessages.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"

namespace zel {

namespace {

using CGuard = std::lock_guard<std::recursive_mutex>;

template <class Record>
void sendRecord(CAudioInterfaceBase* base, int32_t clientId, const Record& record) {
  CByteBuffer message;
  writeParamMessage(record, message);
  base->sendMessage(clientId, message);
}

} // namespace

CObject* CAudioInterfaceBase::create() { return createObject<CAudioInterfaceBase>(); }

void CAudioInterfaceBase::registerHandlers(CClassTable& table) {
  CParamInterfaceBase::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "listen-viz", CAudioInterfaceBase, onListenViz);
  ZEL_EVENT_HANDLER(table, "unlisten-viz", CAudioInterfaceBase, onUnlistenViz);
  ZEL_EVENT_HANDLER(table, "request-viz-data", CAudioInterfaceBase, onRequestVizData);
  ZEL_EVENT_HANDLER(table, "request-export-slot-names", CAudioInterfaceBase, onRequestExportSlotNames);
  ZEL_EVENT_HANDLER(table, "request-internal-channel-count", CAudioInterfaceBase, onRequestInternalChannelCount);
  ZEL_EVENT_HANDLER(table, "request-group-count", CAudioInterfaceBase, onRequestGroupCount);
  ZEL_EVENT_HANDLER(table, "request-io-channel-counts", CAudioInterfaceBase, onRequestIOChannelCounts);
  ZEL_EVENT_HANDLER(table, "request-sample-rate", CAudioInterfaceBase, onRequestSampleRate);
  ZEL_EVENT_HANDLER(table, "import-channel-labels", CAudioInterfaceBase, onImportChannelLabels);
}

CAudioInterfaceBase::~CAudioInterfaceBase() { delete exportSlotNameListener; }

CError* CAudioInterfaceBase::init() {
  if (CError* e = CParamInterfaceBase::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = findObjectByAttr<CAudioVizCollector>(&vizCollector, CString("viz-collector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  delete exportSlotNameListener;
  exportSlotNameListener = new CExportSlotNameListener(this);
  exportSlotNameListener->attach(vizCollector, 0);
  return nullptr;
}

void CAudioInterfaceBase::unlinkAll() {
  if (exportSlotNameListener) exportSlotNameListener->attach(nullptr, 0);
  {
    CGuard undo(getMutex());
    for (auto* node = vizSubscriptions.first(); node; node = vizSubscriptions.next(node)) withdraw(node->value);
  }
  CParamInterfaceBase::unlinkAll();
}

int32_t CAudioInterfaceBase::getVizSubscriptionCount() {
  CGuard undo(getMutex());
  return int32_t(vizSubscriptions.count);
}

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element) {
  if (CAudioInterfaceDataProvider* p = getDataProvider()) p->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element) {
  if (CAudioInterfaceDataProvider* p = getDataProvider()) p->endParamEdit(param, group, element);
}

// --- visualisation requests

void CAudioInterfaceBase::withdraw(const CVizSubscriptionRecord& record) {
  if (!vizCollector) return;
  if (record.slot == kAll) vizCollector->queueSourceUnlisten(record.handle);
  else vizCollector->removeListener(record.slot, record.source);
}

CError* CAudioInterfaceBase::onListenViz() {
  CParamRequestListenViz request;
  if (CError* e = readRequest(request)) return e;
  // An index outside the slot table (other than all-ones) names no slot.
  if (request.slot != kAll && !CAudioVizSlotManager::isSlotIndex(request.slot)) return nullptr;
  CGuard undo(getMutex());
  if (vizSubscriptions.find(request.listenerId)) return nullptr;
  CVizSubscriptionRecord& record = vizSubscriptions.findOrInsert(request.listenerId)->value;
  record.slot = request.slot;
  record.listenerId = request.listenerId;
  if (request.slot == kAll) {
    record.handle = vizCollector->findOrAddSource(request.source);
    vizCollector->queueSourceListen(record.handle);
  } else {
    record.source = request.source;
    vizCollector->addListener(request.slot, request.source);
  }
  return nullptr;
}

CError* CAudioInterfaceBase::onUnlistenViz() {
  CParamRequestUnlistenViz request;
  if (CError* e = readRequest(request)) return e;
  CGuard undo(getMutex());
  auto* node = vizSubscriptions.find(request.id);
  if (!node) return nullptr;
  withdraw(node->value);
  vizSubscriptions.erase(node);
  return nullptr;
}

CError* CAudioInterfaceBase::onRequestVizData() {
  CParamRequestVizData request;
  if (CError* e = readRequest(request)) return e;
  CParamMessageWriter writer(kVizData);
  if (CError* e = vizCollector->writeVizData(writer.stream(), request.rate)) {
    // Sent with what was written.
    printError(e);
    delete e;
  }
  CByteBuffer message;
  writer.take(message);
  sendMessage(request.id, message);
  return nullptr;
}

// The requests of a client id alone, each answered to that client.
template <class Request>
CError* CAudioInterfaceBase::answer(void (CAudioInterfaceBase::*send)(int32_t)) {
  Request request;
  if (CError* e = readRequest(request)) return e;
  (this->*send)(request.id);
  return nullptr;
}

CError* CAudioInterfaceBase::onRequestExportSlotNames() {
  return answer<CParamRequestExportSlotNames>(&CAudioInterfaceBase::sendExportSlotNames);
}

// --- audio facts

CError* CAudioInterfaceBase::onRequestInternalChannelCount() {
  return answer<CParamRequestInternalChannelCount>(&CAudioInterfaceBase::sendUpdateInternalChannelCount);
}

CError* CAudioInterfaceBase::onRequestGroupCount() {
  return answer<CParamRequestGroupCount>(&CAudioInterfaceBase::sendUpdateGroupCount);
}

CError* CAudioInterfaceBase::onRequestIOChannelCounts() {
  return answer<CParamRequestIOChannelCounts>(&CAudioInterfaceBase::sendUpdateIOChannelCounts);
}

CError* CAudioInterfaceBase::onRequestSampleRate() {
  return answer<CParamRequestSampleRate>(&CAudioInterfaceBase::sendUpdateSampleRate);
}

CError* CAudioInterfaceBase::onImportChannelLabels() {
  if (CAudioInterfaceDataProvider* p = getDataProvider()) p->importChannelLabels();
  return nullptr;
}

// --- senders

void CAudioInterfaceBase::sendClearClient() { sendRecord(this, kAll, CParamUpdateClearClient{}); }
void CAudioInterfaceBase::sendStartViz(int32_t clientId) { sendRecord(this, clientId, CParamUpdateStartViz{}); }
void CAudioInterfaceBase::sendStopViz(int32_t clientId) { sendRecord(this, clientId, CParamUpdateStopViz{}); }

void CAudioInterfaceBase::sendUpdateInternalChannelCount(int32_t clientId) {
  CParamUpdateInternalChannelCount update;
  CAudioInterfaceDataProvider* p = getDataProvider();
  update.id = p ? int32_t(p->getIntChannelCount()) : 1;
  sendRecord(this, clientId, update);
}

void CAudioInterfaceBase::sendUpdateGroupCount(int32_t clientId) {
  CParamUpdateGroupCount update;
  CAudioInterfaceDataProvider* p = getDataProvider();
  update.id = p ? int32_t(p->getGroupCount()) : 1;
  sendRecord(this, clientId, update);
}

void CAudioInterfaceBase::sendUpdateIOChannelCounts(int32_t clientId) {
  CParamUpdateIOChannelCounts update;
  if (CAudioInterfaceDataProvider* p = getDataProvider()) {
    update.inputs = int32_t(p->getInChannelCount());
    update.outputs = int32_t(p->getOutChannelCount());
    update.sideChain = int32_t(p->getSideChainChannelCount());
  }
  sendRecord(this, clientId, update);
}

void CAudioInterfaceBase::sendUpdateSampleRate(int32_t clientId) {
  CGuard lock(requestLock);
  CParamUpdateSampleRate update;
  update.id = int32_t(++sampleRateSerial);
  CAudioInterfaceDataProvider* p = getDataProvider();
  update.rate = p ? p->getSampleRate() : CAudioEnv::kDefaultSampleRate;
  sendRecord(this, clientId, update);
}

void CAudioInterfaceBase::sendExportSlotNames(int32_t clientId) {
  CParamMessageWriter writer(kExportSlotNames);
  if (CError* e = vizCollector ? vizCollector->writeExportSlotNames(writer.stream()) : nullptr) {
    printError(e);
    delete e;
  }
  CByteBuffer message;
  writer.take(message);
  sendMessage(clientId, message);
}

void CAudioInterfaceBase::CExportSlotNameListener::onUpdate(const CUpdate*) { getOwner()->sendExportSlotNames(kAll); }

} // namespace zel
