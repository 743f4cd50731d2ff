#pragma once
// The rounding normalised mapping of discrete converters: the linear plain
// value rounded half away from zero; the inverse stays linear. No tag of its
// own.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterRound : public CAudioParamConverter {
public:
  double normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const override;
  CAudioParamPlainMapping plainMapping(const CAudioParamInfo& info, int32_t component) const override;

protected:
  ~CAudioParamConverterRound() override = default;
};

} // namespace zel
