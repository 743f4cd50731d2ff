#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Core/RoundSaturated.h"

namespace zel {

CError* CAudioParamConverterGain::init() {
  if (CError* e = CAudioParamConverterLog::init()) return e;
  if (!readDecimals(&decimals))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value %1 specified.",
                     getAttrString("decimals"));
  return nullptr;
}

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const {
  bool parsed = false;
  const double dB = parseNumber(text, 0.0, &parsed);
  if (ok) *ok = parsed;
  if (!parsed) return info.getMinimum(component);
  return clampToRange(info, component, std::exp(dB / kDecibelsPerNeper));
}

double CAudioParamConverterGain::textToLimit(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const {
  bool parsed = false;
  const double dB = parseNumber(text, 0.0, &parsed);
  if (ok) *ok = parsed;
  return parsed ? std::exp(dB / kDecibelsPerNeper) : 1.0;
}

CString CAudioParamConverterGain::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, uint32_t mode,
                                              double value) const {
  const double x = kDecibelsPerNeper * std::log(value);
  if (mode == kTextCompact) {
    const double magnitude = std::fabs(x);
    if (roundSaturated<int64_t>(100 * magnitude) >= 1 && roundSaturated<int64_t>(10 * magnitude) < 100)
      return fixedText(10 * x, 1);
    return intText(x);
  }
  if (mode == kTextPrecise) return fixedText(100 * x, 2);
  if (decimals >= 1) return fixedText(x * powerOfTen(int32_t(decimals)), int32_t(decimals));
  return intText(x);
}

double CAudioParamConverterGain::normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const {
  return kDecibelsPerNeper * std::log(normalizedToPlain(info, component, n));
}

double CAudioParamConverterGain::displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const {
  return plainToNormalized(info, component, clampToRange(info, component, std::exp(d / kDecibelsPerNeper)));
}

} // namespace zel
