#include "Other/CDynamicColorData.h"

#include <cmath>
#include <initializer_list>

#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Other/CShadeRamp.h"

namespace zel {

namespace {

// Equal within the relative epsilon the record has always used.
bool sameDouble(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; }

int32_t red(uint32_t tone) { return int32_t((tone >> 16) & 0xFF); }
int32_t green(uint32_t tone) { return int32_t((tone >> 8) & 0xFF); }
int32_t blue(uint32_t tone) { return int32_t(tone & 0xFF); }

// a + (b - a) * t rounded half away from zero; a, b in 0..255, t in 0..1.
int32_t mix(int32_t a, int32_t b, double t) { return int32_t(std::floor(a + (b - a) * t + 0.5)); }

} // namespace

CDynamicColorData::CDynamicColorData(int32_t gradientSize, bool hoverable) {
  if (gradientSize > 0) {
    setRampCount(gradientSize);
    for (CShadeRamp*& ramp : ramps) ramp = new CShadeRamp();
  }
  if (hoverable) hoverRamp = new CShadeRamp();
}

CDynamicColorData::~CDynamicColorData() {
  delete hoverRamp;
  setRampCount(0);
}

void CDynamicColorData::setRampCount(int32_t n) {
  if (n < 0) n = 0;
  while (ramps.count > n) delete ramps[--ramps.count];
  while (ramps.count < n) ramps.add(nullptr);
}

void CDynamicColorData::buildRamp(CShadeRamp* ramp, int32_t r, int32_t g, int32_t b, double offset) const {
  ramp->build(r, g, b, contrast, opacity, offset);
}

bool CDynamicColorData::update(uint32_t newTone, uint32_t newTone2, uint32_t newTone3, double newLightnessOffset,
                               double newContrast, double newOpacity, double newHoverLightnessOffset) {
  if (sameDouble(lightnessOffset, newLightnessOffset) && sameDouble(contrast, newContrast) &&
      sameDouble(hoverLightnessOffset, newHoverLightnessOffset) && sameDouble(opacity, newOpacity) &&
      tone == newTone && tone2 == newTone2 && tone3 == newTone3)
    return false;
  lightnessOffset = newLightnessOffset;
  contrast = newContrast;
  hoverLightnessOffset = newHoverLightnessOffset;
  opacity = newOpacity;
  tone = newTone;
  tone2 = newTone2;
  tone3 = newTone3;

  const int32_t n = ramps.count;
  if (n >= 2) {
    const double step = 1.0 / (n - 1);
    for (int32_t k = 0; k < n; ++k) {
      const double t = k * step;
      int32_t rgb[3];
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t shift = 16 - 8 * c;
        const int32_t c1 = int32_t((tone >> shift) & 0xFF), c2 = int32_t((tone2 >> shift) & 0xFF),
                      c3 = int32_t((tone3 >> shift) & 0xFF);
        if (tone3 == kNoTone)
          rgb[c] = mix(c1, c2, t);
        else if (t < 0.5)
          rgb[c] = mix(c1, c2, 2 * t);
        else
          rgb[c] = mix(c2, c3, 2 * (t - 0.5));
      }
      buildRamp(ramps[k], rgb[0], rgb[1], rgb[2], lightnessOffset);
    }
  } else if (n == 1) {
    buildRamp(ramps[0], red(tone), green(tone), blue(tone), lightnessOffset);
  }
  if (hoverRamp) buildRamp(hoverRamp, red(tone), green(tone), blue(tone), lightnessOffset + hoverLightnessOffset);
  return true;
}

CError* CDynamicColorData::read(CInputStream& in) {
  for (double* field : {&lightnessOffset, &contrast, &hoverLightnessOffset, &opacity})
    if (CError* e = readF64s(in, field, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t* t : {&tone, &tone2, &tone3})
    if (CError* e = readU32(in, *t)) return ZEL_PASS_ERROR(e, g_emptyString);
  uint32_t stored = 0;
  if (CError* e = readU32(in, stored)) return ZEL_PASS_ERROR(e, g_emptyString);
  const int32_t n = int32_t(stored);
  if (n < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CDynamicColorData_read_BadRampCount Invalid ramp count %1 in a colour record.",
                     CString::fromInt(n));
  // Checked against what is there before anything is sized for it.
  int64_t left = 0;
  if (in.bytesLeft(left) && int64_t(n) * CShadeRamp::kRecordSize > left)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CDynamicColorData_read_RampCountTooLarge Ramp count %1 too large for the %2 bytes left in a colour record.",
                     CString::fromInt(n), CString::fromInt64(left));
  setRampCount(n);
  for (int32_t k = 0; k < n; ++k) {
    delete ramps[k];
    ramps[k] = new CShadeRamp();
    if (CError* e = ramps[k]->read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  uint8_t hover = 0;
  if (CError* e = in.read(&hover, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  delete hoverRamp;
  hoverRamp = nullptr;
  if (hover == 0) return nullptr;
  hoverRamp = new CShadeRamp();
  if (CError* e = hoverRamp->read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CDynamicColorData::write(COutputStream& out) const {
  const double inputs[4] = {lightnessOffset, contrast, hoverLightnessOffset, opacity};
  if (CError* e = writeF64s(out, inputs, 4)) return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t t : {tone, tone2, tone3})
    if (CError* e = writeU32(out, t)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, uint32_t(ramps.count))) return ZEL_PASS_ERROR(e, g_emptyString);
  for (const CShadeRamp* ramp : ramps)
    if (CError* e = ramp->write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  const uint8_t hover = hoverRamp ? 1 : 0;
  if (CError* e = out.write(&hover, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (hoverRamp)
    if (CError* e = hoverRamp->write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
