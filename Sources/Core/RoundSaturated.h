#pragma once
// Rounding a double to an integer type the way every integer read of the
// framework does: halves away from zero, NaN to 0, and values beyond the
// type's range to its nearest end, where a plain cast would be undefined.

#include <cmath>
#include <limits>
#include <type_traits>

namespace zel {

// [any thread]
template <class I>
  requires std::is_integral_v<I> && std::is_signed_v<I>
I roundSaturated(double x) {
  if (std::isnan(x)) return 0;
  const double r = x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
  constexpr double kLimit = -double(std::numeric_limits<I>::min()); // 2^(bits-1), exact
  if (r >= kLimit) return std::numeric_limits<I>::max();
  if (r < -kLimit) return std::numeric_limits<I>::min();
  return I(r);
}

} // namespace zel
