#pragma once
// A drawing colour: an opacity and 256 shades of one colour, from very dark
// (shade 0) to the colour itself (shade 255), built in CIE Lab so that the
// shades darken evenly to the eye. Shades 0 to 8 are equal.
//
// Stored as a 776-byte record, no tag and no version: f64 opacity, then the
// R, G and B planes of shades 0 to 255 (256 bytes each). The fourth byte of
// a shade is not stored; it is always 255.
//
// A ramp belongs to one thread at a time while it is built or read; a built
// ramp is read-only and may be read by any thread. Every member is
// [any thread] for a ramp that thread owns. Nothing locks.

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CShadeRamp {
public:
  static constexpr int32_t kShadeCount = 256;
  static constexpr int32_t kRecordSize = 8 + 3 * kShadeCount;
  // The shade an unbuilt ramp is written with (what the palette shows for
  // a colour it cannot find).
  static constexpr uint8_t kUnbuiltShade = 64;

  CShadeRamp() = default;
  // Takes the other ramp's shades; the other is left unbuilt.
  CShadeRamp(CShadeRamp&& other) noexcept;
  CShadeRamp& operator=(CShadeRamp&& other) noexcept;
  CShadeRamp(const CShadeRamp&) = delete;
  CShadeRamp& operator=(const CShadeRamp&) = delete;
  ~CShadeRamp();

  // Shades from the colour (0..255 each) in Lab: shade i has the colour's
  // lightness, plus lightnessOffset, times (max(i, 8) / 255)^((2 - 2 contrast)^2),
  // and its a and b. Contrast 0.5 is a linear lightness ramp, 1 makes every
  // shade the colour. Adds 1 to the change count.
  void build(int32_t r, int32_t g, int32_t b, double contrast, double opacity, double lightnessOffset);
  // A plain ramp from black to the colour, opacity 1. Adds 1 to the change count.
  void buildLinear(int32_t r, int32_t g, int32_t b);

  // The 776-byte record. An unbuilt ramp writes its opacity and every shade
  // as (64, 64, 64).
  [[nodiscard]] CError* write(COutputStream& out) const;
  // Reads a record; the change count stays. A stream ending after the
  // opacity leaves the opacity read and the shades as they were.
  [[nodiscard]] CError* read(CInputStream& in);

  // 0..1; multiplies the opacity of every drawing done with the ramp.
  double opacity = 1.0;
  // 256 shades of R, G, B, 255; null until the first build or read.
  uint8_t* shades = nullptr;
  int32_t changeCount = 0;

private:
  void takeShades();
};

} // namespace zel
