#pragma once
// A converter's normalised-to-plain mapping of one component of one
// description with the terms that depend on the range alone worked out in
// advance, so that a host write runs a few arithmetic operations instead of
// a virtual call with its range lookups. toPlain gives bit for bit what the
// converter's normalizedToPlain gives, NaN and values outside 0..1
// included: the same operations on the same operands in the same order.
//
// [any thread] A plain value: copies read nothing but themselves.

#include <cmath>
#include <cstdint>

namespace zel {

class CAudioParamInfo;

class CAudioParamPlainMapping {
public:
  // m + n (M - m), optionally rounded half away from zero.
  static CAudioParamPlainMapping linear(const CAudioParamInfo& info, int32_t component, bool rounded);
  // m + (M - m) n^2.
  static CAudioParamPlainMapping square(const CAudioParamInfo& info, int32_t component);
  // exp(ln(b / a) x + ln a) with x = n^(1 / power) (n itself when unit);
  // with a threshold t > 0 from a = m to b = 1 below t (x from n / t) and
  // from a = 1 to b = M above it (x = (n - t) / (1 - t), never shaped).
  static CAudioParamPlainMapping logarithmic(const CAudioParamInfo& info, int32_t component, bool unitPower,
                                             double power, double threshold);
  // m (M / m)^n.
  static CAudioParamPlainMapping ratioPower(const CAudioParamInfo& info, int32_t component);

  double toPlain(double n) const {
    switch (m_shape) {
    case Shape::kLinear:
      return m_base + n * m_span;
    case Shape::kRounded:
      return roundHalfAway(m_base + n * m_span);
    case Shape::kSquare:
      return m_base + m_span * (n * n);
    case Shape::kLog:
      return std::exp(m_span * shaped(n) + m_base);
    case Shape::kLogSplit:
      if (n >= m_threshold) return std::exp(m_upperSpan * ((n - m_threshold) / m_upperWidth) + m_upperBase);
      return std::exp(m_span * shaped(n / m_threshold) + m_base);
    case Shape::kRatioPower:
      break;
    }
    return m_base * std::pow(m_span, n);
  }

  // Rounding half away from zero: floor(x + 0.5), or -floor(0.5 - x) below 0.
  static double roundHalfAway(double x) { return x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5); }

private:
  enum class Shape : uint8_t { kLinear, kRounded, kSquare, kLog, kLogSplit, kRatioPower };

  double shaped(double x) const { return m_unitPower ? x : std::pow(x, m_inversePower); }

  Shape m_shape = Shape::kLinear;
  bool m_unitPower = true;
  double m_base = 0.0;
  double m_span = 0.0;
  double m_inversePower = 1.0;
  double m_threshold = 0.0;
  double m_upperWidth = 1.0;
  double m_upperBase = 0.0;
  double m_upperSpan = 0.0;
};

} // namespace zel
