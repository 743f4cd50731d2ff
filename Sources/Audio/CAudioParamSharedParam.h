#pragma once
// A shared parameter of the collector: mirrors the first value of one
// parameter (group 0, element 0, component 0) into a named item of an
// application data store, so that every instance declaring the same item
// follows one value, and the value outlives the instance. A float is kept as
// its first converter's text and a string as its text (both "dstr" items), a
// raw value as its bytes ("adat").
//
// The two directions:
//   - a write of the parameter (onUpdate, inside the write) only asks for a
//     store; the store runs in the collector's deferred delivery, on the
//     thread that releases the last parameter guard, outside every parameter
//     lock, and stores the value the parameter holds by then. Storing inside
//     the write would notify other instances, which pull under their own
//     parameter locks, while this parameter's lock and the collector's
//     notifier mutex are held: two instances writing at once would deadlock,
//     and the item file would be written under the lock.
//   - a store of the item by anyone else reaches the data listener on the
//     storing thread, which pulls the item into the parameter under the
//     parameter's guard.
// Both directions carry the shared parameter as originator and skip their
// own changes, so a change never echoes back.

#include <atomic>

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CByteBuffer.h"
#include "Core/CAppDataListener.h"
#include "Core/CUpdateListener.h"

namespace zel {

class CAppData;
class CAudioParam;
class CAudioParamLockGuard;

class CAudioParamCollector::CSharedParam : public CUpdateListener, private CAudioExtParamHostBridge {
public:
  // Follows the item in the store and pulls on every store made by someone
  // else.
  class CDataListener : public CAppDataListener<CSharedParam> {
  public:
    using CAppDataListener::CAppDataListener;
    // Leaves the store first, waiting for a notification in progress.
    ~CDataListener() override;
    // [any thread] Pulls unless the store was the owner's own.
    void onUpdate(const CUpdate* update) override;
  };

  // Nothing is attached until setUp.
  CSharedParam(CAudioParamCollector* collector, CAudioParam* param, CAppData* store, const CString& dataName);
  // Detaches from the store, then from the collector, and drops a store
  // still waiting.
  ~CSharedParam() override;
  CSharedParam(const CSharedParam&) = delete;
  CSharedParam& operator=(const CSharedParam&) = delete;

  // Computes the default text, follows the parameter, pulls the stored item
  // and then follows the item.
  void setUp();

  // [any thread] A write of the parameter: asks for a deferred store unless
  // the write is this shared parameter's own or there is no first value.
  void onUpdate(const CUpdate* update) override;
  // [any thread] Reads the item into group 0 of the parameter, under its
  // guard and only while its values are formatted: a float through the first
  // converter (a text it refuses changes nothing), a string as it is (the
  // default text when the item is missing), raw bytes when there is at least
  // one. outer: a guard the caller holds, or none.
  void pull(CAudioParamLockGuard* outer = nullptr);

private:
  // What is stored of the first value: a text, or raw bytes.
  struct CFirstValue {
    uint32_t dataType = 0;
    CString text;
    CByteBuffer bytes;
  };

  // Under the parameter lock: the stored form of the first value; false
  // when there is none.
  bool takeFirstValue(CFirstValue& out) const;
  // [any thread] The deferred store, outside every parameter lock; then,
  // when the parameter changed meanwhile without asking for a store of its
  // own, it pulls the item again, so it ends where the store ends.
  void onParamValueChanged(uint32_t index, double normalized) override;

  CDataListener m_dataListener{this};
  CAudioParamCollector* const m_collector;
  CAudioParam* const m_param;
  CAppData* const m_store;
  const CString m_dataName;
  // The text of the parameter's first default value, the pull's answer for a
  // missing item; empty for raw values. Written by setUp only.
  CString m_defaultText;
  // Set when a store is asked for and cleared when it starts, so a burst of
  // writes is stored once, with the last value.
  std::atomic<bool> m_storePending{false};
};

} // namespace zel
