#include "Audio/Converters/CAudioParamConverterBW.h"

#include "Audio/CAudioParamInfo.h"

namespace zel {

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                           bool* ok) const {
  return clampToRange(info, component, parseNumber(text, info.getMinimum(component), ok));
}

double CAudioParamConverterBW::textToLimit(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const {
  return parseNumber(text, 0.001, ok);
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, uint32_t mode,
                                            double value) const {
  if (mode == kTextPrecise) return fixedText(1000 * value, 3);
  return fixedText(100 * value, 2);
}

double CAudioParamConverterBW::normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const {
  return squareToPlain(info, component, n);
}

double CAudioParamConverterBW::plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const {
  return squareToNormalized(info, component, v);
}

CAudioParamPlainMapping CAudioParamConverterBW::plainMapping(const CAudioParamInfo& info, int32_t component) const {
  return CAudioParamPlainMapping::square(info, component);
}

} // namespace zel
