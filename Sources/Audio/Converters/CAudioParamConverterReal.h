#pragma once
// "audio:cvt-real": a plain number with "decimals" decimals (0..10).

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
  // Reads "decimals".
  [[nodiscard]] CError* init() override;

  // Unparsable: the minimum; clamped.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // Unparsable: 0.
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // Compact: one decimal below 10, none from there on.
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;

protected:
  ~CAudioParamConverterReal() override = default;

private:
  uint32_t decimals = 0;
};

} // namespace zel
