#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"
#include "Core/RoundSaturated.h"

namespace zel {

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const {
  if (ok) *ok = true;
  return 0.0;
}

double CAudioParamConverterText::textToLimit(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const {
  if (ok) *ok = true;
  return 0.0;
}

CString CAudioParamConverterText::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData* data, uint32_t,
                                              double value) const {
  if (!data) return CString();
  return data->getString(roundSaturated<int32_t>(value));
}

} // namespace zel
