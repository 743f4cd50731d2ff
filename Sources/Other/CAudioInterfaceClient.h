#pragma once
// "audio:interface-client": the parameter interface client that the editor
// holds. Besides the base client it keeps the audio facts of the instance
// as last reported (internal channel count, group count, input, output and
// side-chain channel counts, sample rate), the editor's visualisation
// subscriptions, the hand-over of visualisation updates to the editor's
// visualisation exchange (its CAudioInterfaceVizProcessor) and a copy of
// the group-names parameter ("group-names-param"), from which channel
// group names are made.
//
// After each fact update it sends the event of the update's name. A
// sample-rate update whose serial is below the last applied one is stale
// and dropped. Visualisation updates without a processor are dropped.
//
// Everything runs on the [main thread], updates under the connector's mutex
// and the update lock.

#include <cstdint>

#include "Audio/CAudioParamStorage.h"
#include "Core/CByteBuffer.h"
#include "Core/COwned.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CAudioInterfaceVizProcessor.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamMessageWriter.h"

namespace zel {

class CAudioParamInfo;

class CAudioInterfaceClient : public CParamInterfaceClient {
public:
  // Keeps the description and values of the group-names parameter.
  class CGroupNamesParamListener : public CParamInterfaceParamListener {
  public:
    explicit CGroupNamesParamListener(CAudioInterfaceClient* client) : client(client) {}
    [[nodiscard]] CError* updateParamInfo(const CAudioParamInfo* info) override;
    void updateParam(const CAudioParamValueBlock& block) override;

  private:
    CAudioInterfaceClient* client;
  };

  CAudioInterfaceClient() = default;
  static CObject* create();
  // The base client's table, then the ten audio updates and requests.
  static void registerHandlers(CClassTable& table);

  // The base's init, the defaults, the four fact requests, then the
  // group-names listener when "group-names-param" is set.
  [[nodiscard]] CError* init() override;

  // --- visualisation
  // A listener id for a subscription to the source of the export slot (all
  // ones: the instance's own), "listen-viz" sent; kNoId when the ids are
  // used up.
  int32_t addVizListener(uint32_t slot, const CString& source);
  // "unlisten-viz" and the record forgotten; an unknown id does nothing.
  void removeVizListener(int32_t listenerId);
  void sendRequestVizData(double rate);
  void sendRequestExportSlotNames();
  void setVizProcessor(CAudioInterfaceVizProcessor* processor) { vizProcessor = processor; }
  CAudioInterfaceVizProcessor* getVizProcessor() const { return vizProcessor; }
  int32_t getVizListenerCount() const { return int32_t(vizListeners.count); }

  // --- facts as last reported
  int32_t getIntChannelCount() const { return intChannelCount; }
  int32_t getGroupCount() const { return groupCount; }
  int32_t getInChannelCount() const { return inChannelCount; }
  int32_t getOutChannelCount() const { return outChannelCount; }
  int32_t getSideChainChannelCount() const { return sideChainChannelCount; }
  double getSampleRate() const { return sampleRate; }
  // The text of the group-names parameter's element index; without a
  // description the number index + 1.
  CString getGroupName(int32_t index) const;

  // --- updates (and the one request run as an event)
  [[nodiscard]] virtual CError* onClearClient();
  [[nodiscard]] virtual CError* onStartViz();
  [[nodiscard]] virtual CError* onStopViz();
  [[nodiscard]] virtual CError* onUpdateInternalChannelCount();
  [[nodiscard]] virtual CError* onUpdateGroupCount();
  [[nodiscard]] virtual CError* onUpdateIOChannelCounts();
  [[nodiscard]] virtual CError* onUpdateSampleRate();
  [[nodiscard]] virtual CError* onVizData();
  [[nodiscard]] virtual CError* onExportSlotNames();
  [[nodiscard]] virtual CError* onImportChannelLabels();

protected:
  ~CAudioInterfaceClient() override = default;
  // "unlisten-viz" for every subscription (the records stay), then the base's.
  void unlinkAll() override;

private:
  struct CVizRecord {
    uint32_t slot = 0xFFFFFFFF;
    CString source;
  };

  [[nodiscard]] CError* sendFactEvent(const char* name);
  // Writes the record's message and sends it.
  template <class Record>
  void sendRecord(const Record& record) {
    CByteBuffer message;
    writeParamMessage(record, message);
    sendMessage(message);
  }

  CParamInterfaceIdCounter vizListenerCounter;
  CTreeMap<int32_t, CVizRecord> vizListeners;
  CAudioInterfaceVizProcessor* vizProcessor = nullptr; // not owned
  int32_t intChannelCount = 2;
  int32_t groupCount = 2;
  int32_t inChannelCount = 2;
  int32_t outChannelCount = 2;
  int32_t sideChainChannelCount = 0;
  double sampleRate = 44100.0;
  COwned<CAudioParamInfo> groupNamesInfo;
  CAudioParamStorage groupNamesValues;
  CGroupNamesParamListener groupNamesListener{this};
};

} // namespace zel
