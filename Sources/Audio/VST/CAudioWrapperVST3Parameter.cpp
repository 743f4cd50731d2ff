#include "Audio/VST/CAudioWrapperVST3Parameter.h"

#include <cmath>

#include "Audio/CAudioExtParam.h"
#include "Audio/VST/VST3Text.h"

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Host values arrive unchecked: NaN reads as 0, the rest clamps to 0..1.
double clampNormalized(double v) {
  if (std::isnan(v)) return 0.0;
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CAudioExtParam* param, std::optional<double> defaultNormalized)
    : m_param(param) {
  const bool bypass = param->getExtName().equals("Bypass");
  info.id = ParamID(param->getHostIndex());
  copyToString128(param->getExtName(), info.title);
  copyToString128(CString(), info.shortTitle);
  copyToString128(param->getUnitText(), info.units);
  info.stepCount = bypass ? 1 : param->getStepCount();
  info.defaultNormalizedValue =
      defaultNormalized ? clampNormalized(*defaultNormalized) : param->getDefaultNormalizedValue();
  info.unitId = kRootUnitId;
  info.flags = bypass ? kBypassFlags : int32(ParameterInfo::kCanAutomate);
  valueNormalized = param->getNormalizedValue();
}

void CAudioWrapperVST3Parameter::changed(int32 message) {
  m_param->setNormalizedValue(current().load(std::memory_order_relaxed));
  Parameter::changed(message);
}

bool CAudioWrapperVST3Parameter::setNormalized(ParamValue v) {
  const double value = clampNormalized(v);
  if (value == current().load(std::memory_order_relaxed)) return false;
  current().store(value, std::memory_order_relaxed);
  changed();
  return true;
}

ParamValue CAudioWrapperVST3Parameter::toPlain(ParamValue valueNormalized) const {
  return m_param->getPlainValue(valueNormalized);
}

ParamValue CAudioWrapperVST3Parameter::toNormalized(ParamValue plainValue) const {
  return m_param->getNormalizedFromPlain(plainValue);
}

void CAudioWrapperVST3Parameter::toString(ParamValue valueNormalized, String128 string) const {
  copyToString128(m_param->getValueText(valueNormalized), string);
}

bool CAudioWrapperVST3Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
  bool parsed = false;
  const double value = m_param->getValueFromText(stringFromHostText(string), &parsed);
  if (parsed) valueNormalized = value;
  return parsed;
}

bool CAudioWrapperVST3Parameter::takeValue(double normalized) {
  return current().exchange(clampNormalized(normalized), std::memory_order_relaxed) != clampNormalized(normalized);
}

bool CAudioWrapperVST3Parameter::wouldChange(double normalized) const {
  return current().load(std::memory_order_relaxed) != clampNormalized(normalized);
}

void CAudioWrapperVST3Parameter::endGesture() {
  // An end without its begin leaves the count at zero.
  int32_t open = m_openGestures.load(std::memory_order_relaxed);
  while (open > 0 && !m_openGestures.compare_exchange_weak(open, open - 1, std::memory_order_relaxed)) {
  }
}

bool CAudioWrapperVST3Parameter::setFromAudioThread(double normalized, CAudioParamWriteBatch* batch) {
  const double v = clampNormalized(normalized);
  if (v == current().load(std::memory_order_relaxed)) return true;
  if (!(batch ? m_param->trySetNormalizedValue(v, *batch) : m_param->trySetNormalizedValue(v))) return false;
  current().store(v, std::memory_order_relaxed);
  return true;
}

} // namespace zel
