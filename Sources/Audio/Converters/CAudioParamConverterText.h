#pragma once
// "audio:cvt-text": the converter of string parameters, whose values are the
// ids of string items. A text is stored as an item, not converted, so the
// text-to-value operations give 0.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterText : public CAudioParamConverter {
public:
  // 0 and success for any text.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // The text of the string item whose id is the rounded value; empty when
  // data holds none.
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;

protected:
  ~CAudioParamConverterText() override = default;
};

} // namespace zel
