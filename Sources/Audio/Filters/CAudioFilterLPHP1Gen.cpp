#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include <cmath>

namespace zel {

namespace {
constexpr double kMinus3dB = 0.7079457843841379; // 10^(-3/20)
}

CError* CAudioFilterLPHP1Gen::init() {
  if (CError* e = CAudioFilterGen::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = readFilterType(&m_type, 2,
                                 "@zelstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified."))
    return e;
  return nullptr;
}

void CAudioFilterLPHP1Gen::generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params,
                                    CTALVOContext* context, double sampleRate) const {
  double freq;
  if (!params.getValue("freq", &freq) || 2.0 * freq > sampleRate) return;
  const double w = 2.0 * M_PI * freq / sampleRate;
  const double c = std::cos(w);
  const double p = c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
  static constexpr uint32_t kSetIds[] = {CTALVOFilterWorkspace::kFirstOrderLowPass,
                                         CTALVOFilterWorkspace::kFirstOrderHighPass,
                                         CTALVOFilterWorkspace::kFirstOrderHighPassGain};
  CTALVOFilterStage* stage = appendStage(stages, context, kSetIds[m_type]);
  double b0 = p, b1 = 0.0;
  if (m_type != 0) {
    b0 = 1.0 - p;
    b1 = p - 1.0;
  }
  if (m_type == 2) {
    // Scaled so that the magnitude at freq is exactly -3 dB.
    const double s = (p - 1.0) * std::sin(w);
    const double re = (1.0 - p) + (p - 1.0) * c;
    const double den = 1.0 + (p - 1.0) * c;
    const double magnitude = std::sqrt(re * re + s * s) / std::sqrt(den * den + s * s);
    const double g = kMinus3dB / magnitude;
    b0 *= g;
    b1 *= g;
  }
  stage->numerator.add(b0);
  stage->numerator.add(b1);
  stage->denominator.add(p - 1.0);
}

} // namespace zel
