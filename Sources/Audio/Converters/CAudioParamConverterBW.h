#pragma once
// "audio:cvt-bw": a bandwidth in octaves, shown with two decimals (three in
// the precise mode), mapped with the square law m + (M - m) n^2.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterBW : public CAudioParamConverter {
public:
  // Unparsable: the minimum.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // Unparsable: 0.001.
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;
  double normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const override;
  CAudioParamPlainMapping plainMapping(const CAudioParamInfo& info, int32_t component) const override;
  double plainToNormalized(const CAudioParamInfo& info, int32_t component, double v) const override;

protected:
  ~CAudioParamConverterBW() override = default;
};

} // namespace zel
