#pragma once
// The logarithmic normalised mapping of the frequency and gain converters:
// a (b / a)^x between the bounds, shaped by a power ("scale-power") and, with
// a positive "scale-threshold" t, split so that the plain value 1 sits at the
// normalised value t. No tag of its own.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterLog : public CAudioParamConverter {
public:
  // Reads the power (1 when absent or not a number; must be above 0) and
  // the threshold (-1 when absent or not a number; at most 1).
  [[nodiscard]] CError* init() override;

  double normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const override;
  CAudioParamPlainMapping plainMapping(const CAudioParamInfo& info, int32_t component) const override;
  double plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const override;

protected:
  ~CAudioParamConverterLog() override = default;

  // Whether the power is 1 within the rounding of a double.
  bool isUnitPower() const;
  // A numeric attribute, or fallback when absent or not a number.
  double readNumber(const char* name, double fallback);

  double scalePower = 1.0;
  double scaleThreshold = -1.0;
};

} // namespace zel
