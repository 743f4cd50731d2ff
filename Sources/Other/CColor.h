#pragma once
// Colour maths of the editor: hue to RGB for the colour picker, and sRGB to
// CIE Lab and back (D65 white point), which the shade ramps are built in.
// The forward and inverse matrices are a rounded four-digit pair, so a round
// trip is close to, not exactly, the identity. Pure functions: [any thread].

namespace zel {

class CColor {
public:
  // The hue (clamped to 0..1; 1 is red again) as r, g, b in 0..1.
  static void hueToRGB(double hue, double& r, double& g, double& b);
  // r, g, b on the 0..255 scale to L, a, b.
  static void sRGBToLab(double r, double g, double b, double& L, double& a, double& bOut);
  // L, a, b to r, g, b on the 0..255 scale, not clamped.
  static void labToSRGB(double L, double a, double b, double& r, double& g, double& bOut);
};

} // namespace zel
