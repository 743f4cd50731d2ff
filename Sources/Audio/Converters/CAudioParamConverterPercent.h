#pragma once
// "audio:cvt-percent": the plain value is a fraction, 1 being 100 %; texts
// and display values are percent. The description's first switch is shown
// by its name.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:
  // The first switch name, or percent (unparsable: the minimum); clamped.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // The first switch name, or percent (unparsable: 0).
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // "50.0"; compact "50".
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;
  double normalizedToDisplay(const CAudioParamInfo& info, int32_t component, double n) const override;
  double displayToNormalized(const CAudioParamInfo& info, int32_t component, double d) const override;

protected:
  ~CAudioParamConverterPercent() override = default;
};

} // namespace zel
