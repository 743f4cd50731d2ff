#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <cmath>

namespace zel {

CError* CAudioFilterRBJGen::init() {
  if (CError* e = CAudioFilterGen::init()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = readFilterType(&m_type, 10,
                                 "@zelstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified."))
    return e;
  m_isQ = getAttrBool("is-q");
  m_isType2 = getAttrBool("is-type2");
  m_isInverted = getAttrBool("is-inverted");
  m_isGainQ = getAttrBool("is-gain-q");
  return nullptr;
}

void CAudioFilterRBJGen::generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params,
                                  CTALVOContext* context, double sampleRate) const {
  double freq, gain, bw;
  if (!params.getValue("freq", &freq) || 2.0 * freq > sampleRate) return;
  if (!params.getValue("gain", &gain) || !params.getValue("bw", &bw)) return;
  const double w0 = 2.0 * M_PI * freq / sampleRate;
  const double s = std::sin(w0);
  const double c = std::cos(w0);
  const double A = std::sqrt(gain);
  double alpha, q;
  if (m_isGainQ) {
    q = gain;
    alpha = s / (2.0 * q);
  } else if (m_isQ) {
    q = bw;
    alpha = s / (2.0 * q);
  } else {
    q = bw;
    const double octaves = M_LN2 / 2.0 * bw;
    alpha = s * std::sinh(m_isType2 ? octaves : octaves * w0 / s);
  }
  const double beta = 2.0 * std::sqrt(A) * alpha;

  double b0, b1, b2, a0, a1 = -2.0 * c, a2;
  uint32_t kind = 0;
  switch (m_type) {
  case 0: // low-pass
    b0 = b2 = (1.0 - c) / 2.0;
    b1 = 1.0 - c;
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    kind = 1;
    break;
  case 1: // high-pass
    b0 = b2 = (1.0 + c) / 2.0;
    b1 = -(1.0 + c);
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    kind = 2;
    break;
  case 2: // band-pass, 0 dB peak
    b0 = alpha, b1 = 0.0, b2 = -alpha;
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    kind = 3;
    break;
  case 3: // band-pass, constant skirt gain
    b0 = s / 2.0, b1 = 0.0, b2 = -s / 2.0;
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    kind = 3;
    break;
  case 4: // notch
    b0 = 1.0, b1 = -2.0 * c, b2 = 1.0;
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    kind = 4;
    break;
  case 5: // all-pass
    b0 = 1.0 - alpha, b1 = -2.0 * c, b2 = 1.0 + alpha;
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    break;
  case 6: // peaking
    b0 = 1.0 + alpha * A, b1 = -2.0 * c, b2 = 1.0 - alpha * A;
    a0 = 1.0 + alpha / A, a2 = 1.0 - alpha / A;
    break;
  case 7: // low shelf
    b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
    b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
    b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
    a0 = (A + 1.0) + (A - 1.0) * c + beta;
    a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
    a2 = (A + 1.0) + (A - 1.0) * c - beta;
    break;
  case 8: // high shelf
    b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
    b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
    b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
    a0 = (A + 1.0) - (A - 1.0) * c + beta;
    a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
    a2 = (A + 1.0) - (A - 1.0) * c - beta;
    break;
  case 9: // all-pass with pole radius r
    b0 = q * q, b1 = -2.0 * q * c, b2 = 1.0;
    a0 = 1.0, a1 = -2.0 * q * c, a2 = q * q;
    break;
  default: // 10: unity at 0 Hz, -1 at half the rate
    b0 = -c, b1 = 2.0, b2 = -c;
    a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    break;
  }
  if (m_isInverted && m_type <= 1) {
    b0 = -b0;
    b1 = -b1;
    b2 = -b2;
  }
  CTALVOFilterStage* stage = appendStage(stages, context, CTALVOFilterWorkspace::kBiquadBase + kind);
  stage->numerator.add(b0 / a0);
  stage->numerator.add(b1 / a0);
  stage->numerator.add(b2 / a0);
  stage->denominator.add(a1 / a0);
  stage->denominator.add(a2 / a0);
}

} // namespace zel
