#pragma once
// "audio:cvt-freq": a frequency in hertz on the logarithmic mapping. Texts
// may end in 'k' for thousands; the description's first switch is shown by
// its name.

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zel {

class CAudioParamConverterFreq : public CAudioParamConverterLog {
public:
  // The first switch name, or a number (unparsable: the minimum); clamped.
  double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // The first switch name, or a number (unparsable: 0).
  double textToLimit(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
  // "20.0", "999", "1.00k", "21.0k"; compact "5.0", "20", "1.5k", "12k";
  // precise "100.00".
  CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, uint32_t mode,
                      double value) const override;

protected:
  ~CAudioParamConverterFreq() override = default;

private:
  // A number, times 1000 after a final 'k' or 'K'; fallback (also scaled)
  // when it does not parse.
  static double parseHertz(const CString& text, double fallback, bool* ok);
};

} // namespace zel
