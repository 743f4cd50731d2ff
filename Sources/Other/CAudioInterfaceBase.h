#pragma once
// "audio:interface-base": the audio interface of one plug-in instance, the
// parameter interface base that also answers the audio questions of the
// editors: the channel counts and the sample rate (from its data provider,
// the plug-in wrapper), visualisation subscriptions and data (through the
// visualisation collector named by "viz-collector"), export slot names and
// the import of the host's channel labels. The edit gestures of undo
// records become host edit gestures through the provider.
//
// Without a provider the answers are 1 internal channel, 1 group, 1 input,
// 1 output, 0 side-chain channels and 44100 Hz, and gestures and label
// imports do nothing.
//
// Threads: requests run on the requesting thread under the connector's
// mutex and the request lock; "listen-viz" and "unlisten-viz" also hold the
// undo lock while they use the subscriptions. The senders the wrapper calls
// run on [any thread]; "update-sample-rate" takes the request lock for its
// serial. The export slot name listener runs on the collector's notifying
// thread.

#include <atomic>
#include <cstdint>

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceBase.h"

namespace zel {

class CAudioVizCollector;
struct CAudioVizSource;

class CAudioInterfaceBase : public CParamInterfaceBase {
public:
  // All-ones: every client; an export slot index meaning the own source.
  static constexpr int32_t kAll = -1;

  class CExportSlotNameListener : public COwnedUpdateListener<CAudioInterfaceBase> {
  public:
    using COwnedUpdateListener::COwnedUpdateListener;
    ~CExportSlotNameListener() override { attach(nullptr, 0); }
    // [any thread] "export-slot-names" to every client.
    void onUpdate(const CUpdate* update) override;
  };

  CAudioInterfaceBase() = default;
  static CObject* create();
  // CParamInterfaceBase's table, then the nine audio requests.
  static void registerHandlers(CClassTable& table);

  // The base's init, then the collector named by "viz-collector"
  // (required) and the export slot name listener on it.
  [[nodiscard]] CError* init() override;

  // [any thread] Set by the wrapper during its initialisation; not owned.
  void setDataProvider(CAudioInterfaceDataProvider* provider) { dataProvider.store(provider); }
  CAudioInterfaceDataProvider* getDataProvider() const { return dataProvider.load(); }
  CAudioVizCollector* getVizCollector() const { return vizCollector; }
  // [any thread] Diagnostics, under the undo lock.
  int32_t getVizSubscriptionCount();

  // [requesting thread] Forwarded to the provider.
  void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
  void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;

  // --- requests: [requesting thread], under the request lock
  [[nodiscard]] virtual CError* onListenViz();
  [[nodiscard]] virtual CError* onUnlistenViz();
  [[nodiscard]] virtual CError* onRequestVizData();
  [[nodiscard]] virtual CError* onRequestExportSlotNames();
  [[nodiscard]] virtual CError* onRequestInternalChannelCount();
  [[nodiscard]] virtual CError* onRequestGroupCount();
  [[nodiscard]] virtual CError* onRequestIOChannelCounts();
  [[nodiscard]] virtual CError* onRequestSampleRate();
  [[nodiscard]] virtual CError* onImportChannelLabels();

  // --- updates: [any thread]; client id all-ones for every client
  void sendClearClient();
  void sendStartViz(int32_t clientId);
  void sendStopViz(int32_t clientId);
  void sendUpdateIOChannelCounts(int32_t clientId);
  void sendUpdateSampleRate(int32_t clientId);
  void sendUpdateInternalChannelCount(int32_t clientId);
  void sendUpdateGroupCount(int32_t clientId);
  void sendExportSlotNames(int32_t clientId);

protected:
  ~CAudioInterfaceBase() override;
  // Detaches the name listener and withdraws every subscription from the
  // collector (the records stay), then the base's.
  void unlinkAll() override;

private:
  struct CVizSubscriptionRecord {
    int32_t slot = kAll;
    CString source;                   // for a slot subscription
    CAudioVizSource* handle = nullptr; // for an own-source subscription
    int32_t listenerId = 0;
  };

  void withdraw(const CVizSubscriptionRecord& record);
  // Reads a request of a client id alone and answers it with send.
  template <class Request>
  [[nodiscard]] CError* answer(void (CAudioInterfaceBase::*send)(int32_t));

  std::atomic<CAudioInterfaceDataProvider*> dataProvider{nullptr};
  CAudioVizCollector* vizCollector = nullptr;
  CTreeMap<int32_t, CVizSubscriptionRecord> vizSubscriptions; // guarded by the undo lock
  CExportSlotNameListener* exportSlotNameListener = nullptr;
};

} // namespace zel
