#include "Audio/Converters/CAudioParamConverterRound.h"

namespace zel {

double CAudioParamConverterRound::normalizedToPlain(const CAudioParamInfo& info, int32_t component, double n) const {
  return roundHalfAway(linearToPlain(info, component, n));
}

CAudioParamPlainMapping CAudioParamConverterRound::plainMapping(const CAudioParamInfo& info, int32_t component) const {
  return CAudioParamPlainMapping::linear(info, component, true);
}

} // namespace zel
