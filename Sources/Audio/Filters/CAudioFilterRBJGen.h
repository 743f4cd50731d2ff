#pragma once
// "audio:fltgen-rbj": one biquad stage after the audio-EQ cookbook formulas
// from "freq", "gain" (a linear amplitude ratio) and "bw" (octaves, or Q).
// "type" 0 to 10: low-pass, high-pass, band-pass with 0 dB peak, band-pass
// with constant skirt, notch, all-pass, peaking, low shelf, high shelf,
// all-pass with pole radius, unity at 0 and half the rate. "is-gain-q" takes
// Q from the gain, else "is-q" from bw, else bw is a bandwidth in octaves
// ("is-type2": without the digital correction); "is-inverted" negates the
// numerator of the low-pass and high-pass.

#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
  CAudioFilterRBJGen() = default;

  // Base init, "type" (0 to 10), then the four flags.
  [[nodiscard]] CError* init() override;
  void generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params, CTALVOContext* context,
                double sampleRate) const override;

protected:
  ~CAudioFilterRBJGen() override = default;

private:
  int32_t m_type = 0;
  bool m_isQ = false;
  bool m_isType2 = false;
  bool m_isInverted = false;
  bool m_isGainQ = false;
};

} // namespace zel
