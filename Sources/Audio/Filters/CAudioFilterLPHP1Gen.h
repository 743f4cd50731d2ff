#pragma once
// "audio:fltgen-lphp1": one first-order stage from "freq". "type" 0 is a
// low-pass, 1 a high-pass, 2 a high-pass scaled to exactly -3 dB at freq.

#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

class CAudioFilterLPHP1Gen : public CAudioFilterGen {
public:
  CAudioFilterLPHP1Gen() = default;

  // Base init, then "type", which must be 0, 1 or 2.
  [[nodiscard]] CError* init() override;
  void generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params, CTALVOContext* context,
                double sampleRate) const override;

protected:
  ~CAudioFilterLPHP1Gen() override = default;

private:
  int32_t m_type = 0;
};

} // namespace zel
