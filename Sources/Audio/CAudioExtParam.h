#pragma once
// "audio:ext-param": one host-exposed parameter. It binds one element of one
// group of a collector's parameter, keeps the host's normalised view of it,
// writes host changes into the parameter and reports the parameter's other
// changes to the host through the collector's deferred notifications, so
// the host is never called while a parameter lock is held. Conversions go
// through the first converter of the description with element 0's range.
//
// Attributes: "param-collector" (path), "param-name", "group",
// "element-index", "ext-name" (1 to 7 characters, the host's title).

#include <atomic>
#include <cstdint>
#include <limits>

#include "Audio/Converters/CAudioParamPlainMapping.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CUpdateListener.h"

namespace zel {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
class CAudioParamLockGuard;
class CAudioParamWriteBatch;
struct CAudioParamChangeContext;

class CAudioExtParam : public CObject, public CUpdateListener {
public:
  // Both bases bring the pool's operators.
  using CObject::operator new;
  using CObject::operator delete;

  static constexpr int32_t kMaxExtNameLength = 7;

  CAudioExtParam() = default;

  // Binds the parameter, checks "ext-name" and takes the bound value's
  // normalised form. Errors carry the full name.
  [[nodiscard]] CError* init() override;

  // [any thread] The host changes the parameter: the value clamped to 0..1
  // (NaN as 0) is stored and written into the bound element, growing the
  // group with defaults up to it.
  void setNormalizedValue(double value);
  // [audio thread] The same, but never waits: false when the parameter lock
  // is busy, and then nothing changed. The parameter's listeners hear of the
  // write when the collector delivers its deferred updates.
  bool trySetNormalizedValue(double value);
  // [audio thread] The same as one write of the batch: false when the batch
  // could not take the parameter lock. A parameter of another collector is
  // written alone.
  bool trySetNormalizedValue(double value, CAudioParamWriteBatch& batch);

  // [any thread] Conversions of the bound element (see the header comment);
  // without a description 0.5 or empty texts.
  double getDefaultNormalizedValue();
  CString getUnitText();
  CString getValueText(double normalized);
  CString getCurrentValueText();
  // A text that does not parse gives the element's default; *parsed (when
  // given) says whether it parsed.
  double getValueFromText(const CString& text, bool* parsed = nullptr);
  // The value in the element's unit (hertz, decibels, a state number: the
  // converter's display value) of a normalised value clamped to 0..1 (NaN
  // as 0), and back, the value clamped into the range (the result NaN-free,
  // 0..1); without a description the normalised value itself.
  double getPlainValue(double normalized);
  double getNormalizedFromPlain(double plain);
  // The number of steps between the first state and the last of an
  // enumeration (states - 1); 0 for a continuous parameter. Step i is the
  // normalised value i / steps exactly.
  int32_t getStepCount();

  // [any thread] The host's view of the bound element.
  double getNormalizedValue() const { return m_normalized.load(std::memory_order_relaxed); }

  // Set by the wrapper when it starts; the bridge is read on [any thread].
  void setHostIndex(int32_t index) { m_hostIndex = index; }
  int32_t getHostIndex() const { return m_hostIndex; }
  void setHostBridge(CAudioExtParamHostBridge* bridge) { m_bridge.store(bridge, std::memory_order_release); }

  CAudioParam* getParam() const { return m_param; }
  CAudioParamCollector* getCollector() const { return m_collector; }
  int32_t getGroup() const { return m_group; }
  int32_t getElementIndex() const { return m_elementIndex; }
  const CString& getExtName() const { return m_extName; }

  // [any thread] A write of the parameter, inside it: follows changes of the
  // bound element that this object did not make (group 9999 always).
  void onUpdate(const CUpdate* update) override;

protected:
  ~CAudioExtParam() override;
  void unlinkAll() override;

private:
  // The bound element's value by the read rule; under the parameter lock.
  double boundValue() const;
  // The store and write of setNormalizedValue under the caller's guard.
  void writeLocked(double value, CAudioParamLockGuard* guard, const CAudioParamChangeContext& context);
  // Prepares the conversion of host values for the parameter's current
  // description (when it is prepared already, at once): at init, when the
  // description changes, and by a write that finds it changed otherwise;
  // false without a converter. Under the parameter lock.
  bool prepareMapping();

  int32_t m_group = 0;
  int32_t m_elementIndex = 0;
  CString m_extName;
  CAudioParamCollector* m_collector = nullptr;
  CAudioParam* m_param = nullptr;
  int32_t m_hostIndex = 0;
  std::atomic<CAudioExtParamHostBridge*> m_bridge{nullptr};
  std::atomic<double> m_normalized{0.0};
  // The value the host last wrote into the element through this object, NaN
  // once the element changed otherwise; under the parameter lock.
  double m_hostPlain = std::numeric_limits<double>::quiet_NaN();
  // A host value's plain value for the description m_mappedInfo (null while
  // none is prepared): the first converter's mapping and the range it is
  // kept in. Under the parameter lock.
  const CAudioParamInfo* m_mappedInfo = nullptr;
  CAudioParamPlainMapping m_mapping;
  double m_plainLow = 0.0;
  double m_plainHigh = 0.0;
};

} // namespace zel
