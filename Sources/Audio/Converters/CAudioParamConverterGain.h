#pragma once
// "audio:cvt-gain": the plain value is a linear gain factor; texts and
// display values are in decibels, 20 log10 of the factor, with "decimals"
// decimals (0..10) in the plain and automation modes.

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zel {

class CAudioParamConverterGain : public CAudioParamConverterLog {
public:
  // The logarithmic mapping's attributes, then "decimals".
  [[nodiscard]] CError* init() override;

  // Decibels to a clamped factor; unparsable: the minimum, unclamped.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // Decibels to a factor; unparsable: 1 (0 dB).
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;
  // Decibels of the plain value.
  double normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const override;
  double displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const override;

  // 20 / ln 10: decibels per natural-log unit of a factor.
  static constexpr double kDecibelsPerNeper = 8.685889638065037;

protected:
  ~CAudioParamConverterGain() override = default;

private:
  uint32_t decimals = 0;
};

} // namespace zel
