#pragma once
// The computed form of one palette colour: the inputs it was last built from
// (lightness offset, contrast, hover lightness offset, opacity and up to three
// tones) and the shade ramps built from them, one per gradient step, plus a
// hover ramp when the colour is hoverable. The palette owns one record per
// colour name and keeps them in its cache, so that a colour whose inputs are
// unchanged after a restart keeps its stored shades.
//
// Tones are packed 0x00RRGGBB; kNoTone (all ones) is none, and a tone of none
// that takes part in a build reads as white. A new record holds the sentinel
// inputs (-1 for the lightness offset, contrast and opacity, 0 for the hover
// offset, every tone none), so the first update of a real colour builds.
//
// Stream record, little-endian: four f64 (lightness offset, contrast, hover
// lightness offset, opacity), three u32 tones, i32 ramp count n, n shade-ramp
// records (CShadeRamp, 776 bytes each), a u8 hover flag (0: none) and, when it
// is not 0, the hover ramp's record.
//
// A record belongs to the palette's [main thread]; ramps it hands out are
// read by paint jobs only once built. No locks.

#include <cstdint>

#include "Core/CArray.h"

namespace zel {

class CError;
class CInputStream;
class COutputStream;
class CShadeRamp;

class CDynamicColorData {
public:
  static constexpr uint32_t kNoTone = 0xFFFFFFFF;

  // gradientSize fresh ramps (none for 0 or less) and a fresh hover ramp when
  // hoverable.
  CDynamicColorData(int32_t gradientSize, bool hoverable);
  ~CDynamicColorData();
  CDynamicColorData(const CDynamicColorData&) = delete;
  CDynamicColorData& operator=(const CDynamicColorData&) = delete;

  // Stores the inputs and rebuilds every ramp; false, storing and building
  // nothing, when the doubles equal the stored ones within a relative
  // epsilon and the tones exactly. A gradient runs from tone over tone2 (or
  // white when none) to tone3 when given, its middle step of an odd count
  // exactly tone2; the hover ramp comes from the first tone with both
  // lightness offsets added.
  bool update(uint32_t tone, uint32_t tone2, uint32_t tone3, double lightnessOffset, double contrast, double opacity,
              double hoverLightnessOffset);

  // Reads the stream record: the inputs as stored (nothing is built), the
  // ramps and the hover ramp replaced by the stored ones. A negative ramp
  // count, or more ramp records than the stream has bytes left for, is an
  // error before the ramps change. Stops at the first error; what was read
  // stays.
  [[nodiscard]] CError* read(CInputStream& in);
  // Writes the stream record; stops at the first write error.
  [[nodiscard]] CError* write(COutputStream& out) const;

  int32_t getRampCount() const { return ramps.count; }
  // Ramp k, 0 <= k < getRampCount().
  CShadeRamp* getRamp(int32_t k) const { return ramps[k]; }
  // Null when the colour is not hoverable.
  CShadeRamp* getHoverRamp() const { return hoverRamp; }

  double getLightnessOffset() const { return lightnessOffset; }
  double getContrast() const { return contrast; }
  double getHoverLightnessOffset() const { return hoverLightnessOffset; }
  double getOpacity() const { return opacity; }
  uint32_t getTone() const { return tone; }
  uint32_t getTone2() const { return tone2; }
  uint32_t getTone3() const { return tone3; }

private:
  // Destroys the ramps beyond n from the last; new slots are null.
  void setRampCount(int32_t n);
  void buildRamp(CShadeRamp* ramp, int32_t r, int32_t g, int32_t b, double offset) const;

  double lightnessOffset = -1.0;
  double contrast = -1.0;
  double hoverLightnessOffset = 0.0;
  double opacity = -1.0;
  uint32_t tone = kNoTone;
  uint32_t tone2 = kNoTone;
  uint32_t tone3 = kNoTone;
  CArray<CShadeRamp*> ramps; // owned
  CShadeRamp* hoverRamp = nullptr;
};

} // namespace zel
