#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/RoundSaturated.h"

namespace zel {

double CAudioParamConverterFreq::parseHertz(const CString& text, double fallback, bool* ok) {
  const int32_t length = text.getLength();
  const uint32_t last = length > 0 ? text.charAt(length - 1) : 0;
  if (last != 'k' && last != 'K') return parseNumber(text, fallback, ok);
  return parseNumber(text.mid(0, length - 1), fallback, ok) * 1000;
}

double CAudioParamConverterFreq::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const {
  double v = 0;
  if (!matchSwitch(info, text, &v, ok)) v = parseHertz(text, info.getMinimum(component), ok);
  return clampToRange(info, component, v);
}

double CAudioParamConverterFreq::textToLimit(const CAudioParamInfo& info, int32_t, const CString& text, bool* ok) const {
  double v = 0;
  if (matchSwitch(info, text, &v, ok)) return v;
  return parseHertz(text, 0, ok);
}

CString CAudioParamConverterFreq::valueToText(const CAudioParamInfo& info, int32_t, const CAudioParamData*,
                                              uint32_t mode, double value) const {
  CString name;
  if (info.getSwitchName(&name, value)) return name;
  const int32_t tenths = roundSaturated<int32_t>(10 * value);
  if (mode == kTextCompact) {
    if (tenths <= 99) return fixedText(10 * value, 1);
    if (tenths <= 9999) return intText(value);
    if (tenths > 99999) return intText(value / 1000) + "k";
    return fixedText(10 * value / 1000, 1) + "k";
  }
  if (mode == kTextPrecise) return fixedText(100 * value, 2);
  if (tenths <= 999) return fixedText(10 * value, 1);
  if (roundSaturated<int64_t>(value) <= 999) return intText(value);
  if (roundSaturated<int64_t>(value / 10) > 999) return fixedText(10 * value / 1000, 1) + "k";
  return fixedText(100 * value / 1000, 2) + "k";
}

} // namespace zel
