#include "Audio/Converters/CAudioParamPlainMapping.h"

#include "Audio/CAudioParamInfo.h"

namespace zel {

CAudioParamPlainMapping CAudioParamPlainMapping::linear(const CAudioParamInfo& info, int32_t component, bool rounded) {
  CAudioParamPlainMapping p;
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  p.m_shape = rounded ? Shape::kRounded : Shape::kLinear;
  p.m_base = m;
  p.m_span = M - m;
  return p;
}

CAudioParamPlainMapping CAudioParamPlainMapping::square(const CAudioParamInfo& info, int32_t component) {
  CAudioParamPlainMapping p = linear(info, component, false);
  p.m_shape = Shape::kSquare;
  return p;
}

CAudioParamPlainMapping CAudioParamPlainMapping::logarithmic(const CAudioParamInfo& info, int32_t component,
                                                             bool unitPower, double power, double threshold) {
  CAudioParamPlainMapping p;
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  const double t = threshold;
  // The lower (or only) part runs from a = m to b, the upper one from 1 to M.
  const double a = m, b = t > 0 ? 1 : M;
  p.m_shape = t > 0 ? Shape::kLogSplit : Shape::kLog;
  p.m_unitPower = unitPower;
  p.m_inversePower = 1 / power;
  p.m_span = std::log(b / a);
  p.m_base = std::log(a);
  p.m_threshold = t;
  p.m_upperWidth = 1 - t;
  p.m_upperSpan = std::log(M / 1.0);
  p.m_upperBase = std::log(1.0);
  return p;
}

CAudioParamPlainMapping CAudioParamPlainMapping::ratioPower(const CAudioParamInfo& info, int32_t component) {
  CAudioParamPlainMapping p;
  const double m = info.getMinimum(component), M = info.getMaximum(component);
  p.m_shape = Shape::kRatioPower;
  p.m_base = m;
  p.m_span = M / m;
  return p;
}

} // namespace zel
