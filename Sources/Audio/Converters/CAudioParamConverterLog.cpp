#include "Audio/Converters/CAudioParamConverterLog.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"

namespace zel {

CError* CAudioParamConverterLog::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  scalePower = readNumber("scale-power", 1.0);
  if (!(scalePower > 0))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute value %1 specified.",
                     getAttrString("scale-power"));
  scaleThreshold = readNumber("scale-threshold", -1.0);
  if (scaleThreshold > 1)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' attribute value %1 specified.",
                     getAttrString("scale-threshold"));
  return nullptr;
}

double CAudioParamConverterLog::readNumber(const char* attrName, double fallback) {
  auto* entry = getAttributes().find(attrName);
  if (!entry) return fallback;
  bool ok = false;
  const double value = entry->value.getDouble(&ok);
  return ok ? value : fallback;
}

bool CAudioParamConverterLog::isUnitPower() const {
  return std::fabs(scalePower - 1.0) <= (std::fabs(scalePower) + 1.0) * 2.2204461e-16;
}

double CAudioParamConverterLog::normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const {
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  const double t = scaleThreshold;
  double x, a, b;
  if (t > 0 && n >= t) {
    x = (n - t) / (1 - t);
    a = 1;
    b = M;
  } else {
    x = t > 0 ? n / t : n;
    if (!isUnitPower()) x = std::pow(x, 1 / scalePower);
    a = m;
    b = t > 0 ? 1 : M;
  }
  return std::exp(std::log(b / a) * x + std::log(a));
}

double CAudioParamConverterLog::plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const {
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  const double t = scaleThreshold;
  if (t > 0 && v >= 1) return (1 - t) * std::log(v) / std::log(M) + t;
  const double q = std::log(v / m) / std::log((t > 0 ? 1 : M) / m);
  const double shaped = isUnitPower() ? q : std::pow(q, scalePower);
  return t > 0 ? t * shaped : shaped;
}

CAudioParamPlainMapping CAudioParamConverterLog::plainMapping(const CAudioParamInfo& info, int32_t component) const {
  return CAudioParamPlainMapping::logarithmic(info, component, isUnitPower(), scalePower, scaleThreshold);
}

} // namespace zel
