#include "Audio/CAudioParamInfo.h"

#include <cmath>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CObject.h"

namespace zel {

namespace {

// The range of string and raw parameters: their values are item ids.
constexpr double kItemIdLimit = 8388608.0; // 2^23

} // namespace

bool CAudioParamInfo::getSwitchValue(const CString& switchName, double* value) const {
  if (switchValues.count == 0 || switchNames.count == 0 || !switchNames[0]) return false;
  if (switchNames[0]->compare(switchName) != 0) return false;
  *value = switchValues[0];
  return true;
}

bool CAudioParamInfo::getSwitchName(CString* switchName, double value) const {
  if (switchValues.count == 0 || switchNames.count == 0 || !switchNames[0]) return false;
  const double s = switchValues[0];
  const double distance = std::fabs(value - s);
  if (!(distance < s * 0.005 || distance < 0.005)) return false;
  *switchName = *switchNames[0];
  return true;
}

CError* CAudioParamInfo::parseConverterNames() {
  for (int32_t i = 0; i < converterPaths.count; ++i) {
    const CString& path = *converterPaths[i];
    CObject* found = path.isEmpty() || !g_sharedRoot ? nullptr : g_sharedRoot->findObject(path);
    auto* converter = dynamic_cast<CAudioParamConverter*>(found);
    if (!converter)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
                       path);
    converters.add(converter);
  }
  if (converters.count < elementSize)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                     CString::fromInt(converters.count), CString::fromInt(elementSize));
  return nullptr;
}

CError* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText) {
  minimums.count = 0;
  maximums.count = 0;
  if (dataType != kAudioParamFloat) {
    for (int32_t k = 0; k < elementSize; ++k) {
      minimums.add(0.0);
      maximums.add(kItemIdLimit);
    }
    return nullptr;
  }
  struct {
    const CString& text;
    CArray<double>& values;
    const char* error;
  } const bounds[] = {
      {minText, minimums,
       "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined %1 (should be %2)."},
      {maxText, maximums,
       "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 (should be %2)."},
  };
  CStringArray parts;
  for (const auto& bound : bounds) {
    bound.text.split(parts, ' ', true, true);
    if (parts.count < elementSize)
      return ZEL_ERROR(nullptr, g_emptyString, bound.error, CString::fromInt(parts.count), CString::fromInt(elementSize));
    for (int32_t k = 0; k < elementSize; ++k) {
      const CAudioParamConverter* converter = getConverter(k);
      bound.values.add(converter ? converter->textToLimit(*this, k, *parts[k], nullptr) : 0.0);
    }
  }
  for (int32_t k = 0; k < elementSize; ++k) {
    if (maximums[k] == minimums[k])
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference detected in element %1.",
                       CString::fromInt(k));
  }
  return nullptr;
}

} // namespace zel
