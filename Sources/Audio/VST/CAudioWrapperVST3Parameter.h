#pragma once
// One host-exposed parameter as the host's VST3 parameter. Its record comes
// from the host-exposed parameter: id = host index, title = "ext-name", its
// unit text, its step count (states - 1 for an enumeration or a switch, 0
// when continuous), the default the host shows; the parameter named exactly
// "Bypass" is the host's bypass switch. Plain values are in the parameter's
// unit (hertz, decibels, a state number). Values the host sets reach the
// instance through changed(); values the instance reports are taken without
// it, so they do not travel back.
//
// Texts: the host-exposed parameter's value texts, one UTF-16 unit per
// character. A text it cannot parse is refused and the value stays.

#include <atomic>
#include <optional>

#include "public.sdk/source/vst/vstparameters.h"

namespace zel {

class CAudioExtParam;
class CAudioParamWriteBatch;

class CAudioWrapperVST3Parameter : public Steinberg::Vst::Parameter {
public:
  // The flags of the bypass parameter: can-automate and is-bypass.
  static constexpr Steinberg::int32 kBypassFlags =
      Steinberg::Vst::ParameterInfo::kCanAutomate | Steinberg::Vst::ParameterInfo::kIsBypass;

  // [main thread] param is not owned; it outlives the parameter container.
  // The host's default is defaultNormalized when given (what a fresh
  // instance holds), else the description's default.
  explicit CAudioWrapperVST3Parameter(CAudioExtParam* param,
                                      std::optional<double> defaultNormalized = std::nullopt);

  // [main thread] Reached through the SDK's setNormalized when the value
  // changed: the value goes into the host-exposed parameter, then to the
  // SDK's dependents.
  void changed(Steinberg::int32 message = kChanged) override;

  // [main thread] The value text for a normalised value (clamped to 0..1).
  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  // [main thread] False, and valueNormalized untouched, for a text the
  // host-exposed parameter cannot parse.
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;

  // [main thread] The value in the parameter's unit, and back (clamped into
  // the range; 0..1, NaN-free).
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

  // [main thread] The SDK's setNormalized with the value written atomically:
  // the audio thread writes it too.
  bool setNormalized(Steinberg::Vst::ParamValue v) override;
  // [any thread] The current normalised value.
  double normalizedValue() const { return current().load(std::memory_order_relaxed); }

  // [any thread] A value the instance reported: it becomes the current
  // value without changed(), so it is not written back into the instance.
  // False when the current value was that already.
  bool takeValue(double normalized);
  // [any thread] Whether takeValue(normalized) would change the value.
  bool wouldChange(double normalized) const;

  // [audio thread] A host automation value, without the SDK's update
  // machinery (it locks): clamped (NaN as 0); an unchanged value reaches
  // nothing; otherwise the host-exposed parameter takes it through its
  // never-waiting form and then the current value follows. False when the
  // parameter lock was busy: nothing changed, the value should be offered
  // again later. With a batch, the write is one of the batch's.
  bool setFromAudioThread(double normalized, CAudioParamWriteBatch* batch = nullptr);

  // [any thread] Edit gestures the instance opened on this parameter and
  // has not ended yet: a value reported inside one is the gesture's own
  // edit, one reported outside every gesture is not.
  void beginGesture() { m_openGestures.fetch_add(1, std::memory_order_relaxed); }
  void endGesture();
  bool isInGesture() const { return m_openGestures.load(std::memory_order_relaxed) > 0; }

  CAudioExtParam* getExtParam() const { return m_param; }

  OBJ_METHODS(CAudioWrapperVST3Parameter, Parameter)

private:
  // The SDK keeps the value as a plain double; the instance's reports and
  // the audio thread's events write it from other threads.
  std::atomic_ref<double> current() const { return std::atomic_ref<double>(const_cast<double&>(valueNormalized)); }

  CAudioExtParam* m_param;
  std::atomic<int32_t> m_openGestures{0};
};

} // namespace zel
