#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Core/RoundSaturated.h"

namespace zel {

CError* CAudioParamConverterTime::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  isLog = getAttrBool("is-log") ? 1 : 0;
  scale = getAttrDouble("scale");
  isExact = getAttrBool("is-exact") ? 1 : 0;
  precise = getAttrBool("is-precise") ? 1 : 0;
  if (!(scale > 0))
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                     CString::fromFixedPoint(roundSaturated<int64_t>(scale * 10000), 4));
  return nullptr;
}

double CAudioParamConverterTime::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const {
  return clampToRange(info, component, parseNumber(text, info.getMinimum(component) / scale, ok) * scale);
}

double CAudioParamConverterTime::textToLimit(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const {
  return parseNumber(text, 0.0, ok) * scale;
}

CString CAudioParamConverterTime::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, uint32_t mode,
                                              double value) const {
  const double t = value / scale;
  const int32_t n = roundSaturated<int32_t>(std::fabs(t));
  const int32_t p = int32_t(precise);
  if (mode == kTextCompact) {
    if (roundSaturated<int64_t>(10 * std::fabs(t)) <= 0) return intText(t);
    if (n <= 9) return fixedText(10 * t, 1);
    if (n <= 999) return intText(t);
    const double thousands = value * 0.001 / scale;
    if (n >= 10000) return intText(thousands) + "*";
    return fixedText(10 * thousands, 1) + "*";
  }
  if (!isExact && n > 9) {
    if (n > 99) return p == 1 ? fixedText(10 * t, 1) : intText(t);
    return fixedText(t * powerOfTen(p + 1), p + 1);
  }
  return fixedText(t * powerOfTen(p + 2), p + 2);
}

double CAudioParamConverterTime::normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const {
  if (isLog) {
    const double m = info.getMinimum(component), M = info.getMaximum(component);
    return m * std::pow(M / m, n);
  }
  return isExact ? linearToPlain(info, component, n) : squareToPlain(info, component, n);
}

double CAudioParamConverterTime::plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const {
  if (isLog) {
    const double m = info.getMinimum(component), M = info.getMaximum(component);
    return std::log(v / m) / std::log(M / m);
  }
  return isExact ? linearToNormalized(info, component, v) : squareToNormalized(info, component, v);
}

double CAudioParamConverterTime::normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const {
  return normalizedToPlain(info, component, n) / scale;
}

double CAudioParamConverterTime::displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const {
  return plainToNormalized(info, component, clampToRange(info, component, d * scale));
}

CAudioParamPlainMapping CAudioParamConverterTime::plainMapping(const CAudioParamInfo& info, int32_t component) const {
  if (isLog) return CAudioParamPlainMapping::ratioPower(info, component);
  return isExact ? CAudioParamPlainMapping::linear(info, component, false) : CAudioParamPlainMapping::square(info, component);
}

} // namespace zel
