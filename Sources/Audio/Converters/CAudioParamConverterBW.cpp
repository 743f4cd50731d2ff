#include "Audio/Converters/CAudioParamConverterBW.h"

#include "Audio/CAudioParamInfo.h"

namespace zel {

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                           bool* ok) const {
  bool parsed = false;
  double v = text.toDouble(&parsed);
  if (!parsed) v = info.getMinimum(component);
  if (ok) *ok = parsed;
  return clampToRange(info, component, v);
}

double CAudioParamConverterBW::textToLimit(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const {
  bool parsed = false;
  const double v = text.toDouble(&parsed);
  if (ok) *ok = parsed;
  return parsed ? v : 0.001;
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

} // namespace zel
