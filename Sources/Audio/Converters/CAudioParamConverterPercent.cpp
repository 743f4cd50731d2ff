#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/CAudioParamInfo.h"

namespace zel {

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                                bool* ok) const {
  double v = 0;
  if (info.getSwitchValue(text, &v)) {
    if (ok) *ok = true;
    return clampToRange(info, component, v);
  }
  bool parsed = false;
  double percent = text.toDouble(&parsed);
  if (!parsed) percent = 100 * info.getMinimum(component);
  if (ok) *ok = parsed;
  return clampToRange(info, component, percent * 0.01);
}

double CAudioParamConverterPercent::textToLimit(const CAudioParamInfo& info, int32_t, const CString& text,
                                                bool* ok) const {
  double v = 0;
  if (info.getSwitchValue(text, &v)) {
    if (ok) *ok = true;
    return v;
  }
  bool parsed = false;
  const double percent = text.toDouble(&parsed);
  if (ok) *ok = parsed;
  return parsed ? percent * 0.01 : 0.0;
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo& info, int32_t, const CAudioParamData*,
                                                 uint32_t mode, double value) const {
  CString name;
  if (info.getSwitchName(&name, value)) return name;
  const double percent = 100 * value;
  if (mode == kTextCompact) return intText(percent);
  return fixedText(10 * percent, 1);
}

double CAudioParamConverterPercent::normalizedToDisplay(const CAudioParamInfo& info, int32_t component,
                                                        double n) const {
  return 100 * normalizedToPlain(info, component, n);
}

double CAudioParamConverterPercent::displayToNormalized(const CAudioParamInfo& info, int32_t component,
                                                        double d) const {
  return plainToNormalized(info, component, clampToRange(info, component, d * 0.01));
}

} // namespace zel
