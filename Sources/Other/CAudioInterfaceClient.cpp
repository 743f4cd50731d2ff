#include "Other/CAudioInterfaceClient.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Other/AudioInterfaceMessages.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"

namespace zel {

CObject* CAudioInterfaceClient::create() { return createObject<CAudioInterfaceClient>(); }

void CAudioInterfaceClient::registerHandlers(CClassTable& table) {
  CParamInterfaceClient::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "clear-client", CAudioInterfaceClient, onClearClient);
  ZEL_EVENT_HANDLER(table, "start-viz", CAudioInterfaceClient, onStartViz);
  ZEL_EVENT_HANDLER(table, "stop-viz", CAudioInterfaceClient, onStopViz);
  ZEL_EVENT_HANDLER(table, "update-internal-channel-count", CAudioInterfaceClient, onUpdateInternalChannelCount);
  ZEL_EVENT_HANDLER(table, "update-group-count", CAudioInterfaceClient, onUpdateGroupCount);
  ZEL_EVENT_HANDLER(table, "update-io-channel-counts", CAudioInterfaceClient, onUpdateIOChannelCounts);
  ZEL_EVENT_HANDLER(table, "update-sample-rate", CAudioInterfaceClient, onUpdateSampleRate);
  ZEL_EVENT_HANDLER(table, "viz-data", CAudioInterfaceClient, onVizData);
  ZEL_EVENT_HANDLER(table, "export-slot-names", CAudioInterfaceClient, onExportSlotNames);
  ZEL_EVENT_HANDLER(table, "import-channel-labels", CAudioInterfaceClient, onImportChannelLabels);
}

CError* CAudioInterfaceClient::init() {
  if (CError* e = CParamInterfaceClient::init()) return ZEL_PASS_ERROR(e, getFullName());
  intChannelCount = groupCount = inChannelCount = outChannelCount = 2;
  sideChainChannelCount = 0;
  sampleRate = 44100.0;
  sendRecord(CParamRequestInternalChannelCount{clientId});
  sendRecord(CParamRequestGroupCount{clientId});
  sendRecord(CParamRequestIOChannelCounts{clientId});
  sendRecord(CParamRequestSampleRate{clientId});
  const CString groupNames = getAttrString("group-names-param");
  if (!groupNames.isEmpty()) addParamListener(groupNames, &groupNamesListener);
  return nullptr;
}

void CAudioInterfaceClient::unlinkAll() {
  for (auto* node = vizListeners.first(); node; node = vizListeners.next(node))
    sendRecord(CParamRequestUnlistenViz{node->key});
  CParamInterfaceClient::unlinkAll();
}

// --- visualisation

int32_t CAudioInterfaceClient::addVizListener(uint32_t slot, const CString& source) {
  int32_t id = kNoId;
  if (!vizListenerCounter.next(clientId, id)) return kNoId;
  CVizRecord& record = vizListeners.findOrInsert(id)->value;
  record.slot = slot;
  record.source = source;
  CParamRequestListenViz request;
  request.slot = int32_t(slot);
  request.source = source;
  request.listenerId = id;
  sendRecord(request);
  return id;
}

void CAudioInterfaceClient::removeVizListener(int32_t listenerId) {
  auto* node = vizListeners.find(listenerId);
  if (!node) return;
  sendRecord(CParamRequestUnlistenViz{listenerId});
  vizListeners.erase(node);
}

void CAudioInterfaceClient::sendRequestVizData(double rate) {
  CParamRequestVizData request;
  request.id = clientId;
  request.rate = rate;
  sendRecord(request);
}

void CAudioInterfaceClient::sendRequestExportSlotNames() { sendRecord(CParamRequestExportSlotNames{clientId}); }

CError* CAudioInterfaceClient::onClearClient() {
  if (vizProcessor) vizProcessor->onClearClient();
  return nullptr;
}

CError* CAudioInterfaceClient::onStartViz() {
  if (vizProcessor) vizProcessor->onStartViz();
  return nullptr;
}

CError* CAudioInterfaceClient::onStopViz() {
  if (vizProcessor) vizProcessor->onStopViz();
  return nullptr;
}

CError* CAudioInterfaceClient::onVizData() {
  if (!vizProcessor) return nullptr;
  if (CError* e = vizProcessor->onVizData(updateReader)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CAudioInterfaceClient::onExportSlotNames() {
  if (!vizProcessor) return nullptr;
  if (CError* e = vizProcessor->onExportSlotNames(updateReader)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CAudioInterfaceClient::onImportChannelLabels() {
  sendRecord(CParamRequestImportChannelLabels{});
  return nullptr;
}

// --- facts

CError* CAudioInterfaceClient::sendFactEvent(const char* name) {
  if (CError* e = sendEvent(CString(name))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CAudioInterfaceClient::onUpdateInternalChannelCount() {
  CParamUpdateInternalChannelCount update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  intChannelCount = update.id;
  return sendFactEvent("update-internal-channel-count");
}

CError* CAudioInterfaceClient::onUpdateGroupCount() {
  CParamUpdateGroupCount update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  groupCount = update.id;
  return sendFactEvent("update-group-count");
}

CError* CAudioInterfaceClient::onUpdateIOChannelCounts() {
  CParamUpdateIOChannelCounts update;
  // All three are read before any is stored.
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  inChannelCount = update.inputs;
  outChannelCount = update.outputs;
  sideChainChannelCount = update.sideChain;
  return sendFactEvent("update-io-channel-counts");
}

CError* CAudioInterfaceClient::onUpdateSampleRate() {
  CParamUpdateSampleRate update;
  if (CError* e = readParamFields(updateReader, update)) return ZEL_PASS_ERROR(e, getFullName());
  // An older serial is stale; an equal one is applied.
  if (update.id < lastSampleRateSerial) return nullptr;
  lastSampleRateSerial = update.id;
  sampleRate = update.rate;
  return sendFactEvent("update-sample-rate");
}

// --- group names

CString CAudioInterfaceClient::getGroupName(int32_t index) const {
  return CAudioParamInfo::formatElementValue(groupNamesInfo.get(), groupNamesInfo.get() ? &groupNamesValues : nullptr,
                                             index);
}

CError* CAudioInterfaceClient::CGroupNamesParamListener::updateParamInfo(const CAudioParamInfo* info) {
  if (!info) {
    client->groupNamesInfo.reset(nullptr);
    client->groupNamesValues.clear();
    return nullptr;
  }
  if (CError* e = CAudioParamInfo::copyInto(client->groupNamesInfo, *info))
    return ZEL_PASS_ERROR(e, client->getFullName());
  return nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::updateParam(const CAudioParamValueBlock& block) {
  const CAudioParamInfo* info = client->groupNamesInfo.get();
  if (!info || !(block.format == info->getFormat())) return;
  client->groupNamesValues.applyValues(block);
}

} // namespace zel
