#pragma once
// "audio:cvt-time": the plain value is in seconds; texts and display values
// are in units of "scale" seconds (0.001 for milliseconds). The normalised
// mapping is logarithmic ("is-log"), linear ("is-exact") or the square law;
// "is-exact" also keeps two decimals in texts, "is-precise" adds one.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
  // Reads the flags and the scale, which must be above 0.
  [[nodiscard]] CError* init() override;

  // Units to clamped seconds; unparsable: the minimum.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // Units to seconds; unparsable: 0.
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // "2.00", "50.0", "750"; compact thousands of units end in '*' ("1.5*").
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;
  double normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const override;
  CAudioParamPlainMapping plainMapping(const CAudioParamInfo& info, int32_t component) const override;
  double plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const override;
  double normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const override;
  double displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const override;

protected:
  ~CAudioParamConverterTime() override = default;

private:
  uint8_t isLog = 0;
  double scale = 0.0;
  uint8_t isExact = 0;
  uint32_t precise = 0; // 0 or 1: one more decimal
};

} // namespace zel
