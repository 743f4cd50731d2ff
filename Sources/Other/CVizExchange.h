#pragma once
// "ui:viz-exchange": the editor-side end of visualisation data. On every
// tick of its timer it asks the audio side for "viz-data" through the
// editor's audio interface client ("interface-client"), at a rate that
// follows the measured tick rate (1 to 144 Hz); it rebuilds the records,
// holds back those whose time has not come (at most 1,024 per source) and
// hands each to the receivers subscribed to its source. It keeps the
// published export slot names and tells receivers when their data stopped.
//
// Attributes: "fps" (at least 1), "inactive-timeout" (seconds; below 0.01
// means 0.5), "interface-client", "timer-tag" (the run-time template or tag
// of the timer child, which sends "tick"). Tick times come from the main
// loop's clock (CMainLoop::now), so a manual loop drives them in tests.
// Sends "export-slot-names-changed" when the names were replaced.
//
// Everything runs on the [main thread]; no locks.

#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Other/CAudioInterfaceVizProcessor.h"

namespace zel {

class CAudioInterfaceClient;

// What a view implements to receive visualisation data.
class CVizExchangeReceiver : public CCheckedObject {
public:
  virtual ~CVizExchangeReceiver() = default;
  // The receiver's data stopped, or was cleared.
  virtual void onVizIdle() = 0;
  // One record of the source, lent for the call.
  virtual void onVizRecord(const CString& source, const CAudioVizData& record) = 0;
};

// One receiver's subscription to one source name.
struct CVizSubscription {
  int32_t listenerId = 0;
  uint32_t slot = 0xFFFFFFFF;        // all ones: the instance's own source
  uint32_t groupFilter = 0xFFFFFFFF; // all ones: any group
  uint32_t itemFilter = 0xFFFFFFFF;  // all ones: any item
  uint32_t idleTicks = 0;
  uint8_t idle = 1;
};

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
  // Records held back per source at most; the oldest goes first.
  static constexpr int32_t kMaxDeferredPerSource = 1024;

  CVizExchange() = default;

  static CObject* create();
  // CObject's entries, then "fps" and "on-timer".
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] virtual CError* attrFps(CAttrValue& value);
  [[nodiscard]] virtual CError* onOnTimer();

  void onStartViz() override;
  void onStopViz() override;
  void onClearClient() override;
  [[nodiscard]] CError* onVizData(CInputStream& in) override;
  [[nodiscard]] CError* onExportSlotNames(CInputStream& in) override;

  // Subscribes the receiver to the source (slot all ones: the instance's
  // own); a receiver already subscribed to the name changes nothing.
  void addReceiver(CVizExchangeReceiver* receiver, const CString& source, uint32_t slot, uint32_t groupFilter,
                   uint32_t itemFilter);
  void removeReceiver(CVizExchangeReceiver* receiver, const CString& source);

  // Reads.
  bool isActive() const { return active != 0; }
  double getRate() const { return rate; }
  int64_t getInactiveTicks() const { return inactiveTicks; }
  const CTreeMap<int32_t, CString>& getSlotNames() const { return slotNames; }
  int32_t getDeferredCount() const;

protected:
  ~CVizExchange() override;
  void unlinkAll() override;

private:
  struct CDeferred {
    CString* source;
    CAudioVizData* record;
  };
  using CSubscriptions = CTreeMap<CVizExchangeReceiver*, CVizSubscription>;

  void deliver(const CString& source, const CAudioVizData& record);
  void defer(const CString& source, CAudioVizData* record);
  void freeDeferred();
  static uint64_t nowNs();

  uint8_t active = 0;
  CTarget<CAudioInterfaceClient*> client;
  double fps = 1.0;
  double period1 = 1.0;
  double period2 = 1.0;
  double rate = 1.0;
  uint64_t lastTick = nowNs();
  CObject* timer = nullptr;
  CTreeMap<int32_t, CString> slotNames;
  CTreeMap<CString, CSubscriptions> subscriptions;
  int64_t inactiveTicks = 0;
  CTreeMap<double, CArray<CDeferred>> deferred;
};

} // namespace zel
