#include "Audio/Converters/CAudioParamConverterReal.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Core/RoundSaturated.h"

namespace zel {

CError* CAudioParamConverterReal::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (!readDecimals(&decimals))
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                     getAttrString("decimals"));
  return nullptr;
}

double CAudioParamConverterReal::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const {
  return clampToRange(info, component, parseNumber(text, info.getMinimum(component), ok));
}

double CAudioParamConverterReal::textToLimit(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const {
  return parseNumber(text, 0.0, ok);
}

CString CAudioParamConverterReal::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, uint32_t mode,
                                              double value) const {
  if (mode == kTextCompact) {
    if (roundSaturated<int64_t>(10 * std::fabs(value)) >= 100) return intText(value);
    return fixedText(10 * value, 1);
  }
  if (decimals >= 1) return fixedText(value * powerOfTen(int32_t(decimals)), int32_t(decimals));
  return intText(value);
}

} // namespace zel
