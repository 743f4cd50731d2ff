#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/CAudioParamInfo.h"

namespace zel {

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                                bool* ok) const {
  double v = 0;
  if (!matchSwitch(info, text, &v, ok)) v = parseNumber(text, 100 * info.getMinimum(component), ok) * 0.01;
  return clampToRange(info, component, v);
}

double CAudioParamConverterPercent::textToLimit(const CAudioParamInfo& info, int32_t, const CString& text,
                                                bool* ok) const {
  double v = 0;
  if (matchSwitch(info, text, &v, ok)) return v;
  return parseNumber(text, 0.0, ok) * 0.01;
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
