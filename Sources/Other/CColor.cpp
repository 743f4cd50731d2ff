#include "Other/CColor.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The D65 white point.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;
// Below this a Lab component is on the linear segment.
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.787;
constexpr double kLabOffset = 16.0 / 116.0;

double toLinear(double c) {
  const double v = c / 255.0;
  return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

double fromLinear(double v) {
  return (v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v) * 255.0;
}

double labF(double t) { return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset; }

double labFInverse(double f) {
  const double cube = f * f * f;
  return cube > kLabEpsilon ? cube : (f - kLabOffset) / kLabSlope;
}

} // namespace

void CColor::hueToRGB(double hue, double& r, double& g, double& b) {
  // NaN counts as 0, like any hue below the range.
  const double h = (hue > 0 ? std::min(hue, 1.0) : 0.0) * 6.0;
  const double whole = std::floor(h);
  const double f = h - whole;
  switch (int(whole) % 6) {
  case 0: r = 1, g = f, b = 0; break;
  case 1: r = 1 - f, g = 1, b = 0; break;
  case 2: r = 0, g = 1, b = f; break;
  case 3: r = 0, g = 1 - f, b = 1; break;
  case 4: r = f, g = 0, b = 1; break;
  default: r = 1, g = 0, b = 1 - f; break;
  }
}

void CColor::sRGBToLab(double r, double g, double b, double& L, double& a, double& bOut) {
  const double lr = toLinear(r), lg = toLinear(g), lb = toLinear(b);
  const double x = 41.24 * lr + 35.76 * lg + 18.05 * lb;
  const double y = 21.26 * lr + 71.52 * lg + 7.22 * lb;
  const double z = 1.93 * lr + 11.92 * lg + 95.05 * lb;
  const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
  L = 116.0 * fy - 16.0;
  a = 500.0 * (fx - fy);
  bOut = 200.0 * (fy - fz);
}

void CColor::labToSRGB(double L, double a, double b, double& r, double& g, double& bOut) {
  const double fy = (L + 16.0) / 116.0;
  const double x = 0.95047 * labFInverse(fy + a / 500.0);
  const double y = labFInverse(fy);
  const double z = 1.08883 * labFInverse(fy - b / 200.0);
  r = fromLinear(3.2406 * x - 1.5372 * y - 0.4986 * z);
  g = fromLinear(-0.9689 * x + 1.8758 * y + 0.0415 * z);
  bOut = fromLinear(0.0557 * x - 0.2040 * y + 1.0570 * z);
}

} // namespace zel
