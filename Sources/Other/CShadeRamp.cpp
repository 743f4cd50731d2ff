#include "Other/CShadeRamp.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Other/CColor.h"

namespace zel {

namespace {

constexpr int32_t kShadeBytes = CShadeRamp::kShadeCount * 4;
constexpr int32_t kPlaneBytes = CShadeRamp::kShadeCount * 3;

// A channel on the 0..255 scale, clamped and rounded half away from zero;
// NaN gives 0.
uint8_t channelByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(std::floor(v + 0.5));
}

} // namespace

CShadeRamp::CShadeRamp(CShadeRamp&& other) noexcept
    : opacity(other.opacity), shades(std::exchange(other.shades, nullptr)), changeCount(other.changeCount) {}

CShadeRamp& CShadeRamp::operator=(CShadeRamp&& other) noexcept {
  if (this != &other) {
    if (shades) poolFree(shades);
    opacity = other.opacity;
    shades = std::exchange(other.shades, nullptr);
    changeCount = other.changeCount;
  }
  return *this;
}

CShadeRamp::~CShadeRamp() {
  if (shades) poolFree(shades);
}

void CShadeRamp::takeShades() {
  if (!shades) shades = static_cast<uint8_t*>(poolAlloc(kShadeBytes));
}

void CShadeRamp::build(int32_t r, int32_t g, int32_t b, double contrast, double rampOpacity, double lightnessOffset) {
  ++changeCount;
  takeShades();
  opacity = rampOpacity;
  const double e = (2.0 - 2.0 * contrast) * (2.0 - 2.0 * contrast);
  double L, A, B;
  CColor::sRGBToLab(r, g, b, L, A, B);
  L += lightnessOffset;
  for (int32_t i = 0; i < kShadeCount; ++i) {
    const double k = i < 8 ? 8 : i;
    double sr, sg, sb;
    CColor::labToSRGB(L * std::pow(k / 255.0, e), A, B, sr, sg, sb);
    uint8_t* shade = shades + i * 4;
    shade[0] = channelByte(sr);
    shade[1] = channelByte(sg);
    shade[2] = channelByte(sb);
    shade[3] = 255;
  }
}

void CShadeRamp::buildLinear(int32_t r, int32_t g, int32_t b) {
  ++changeCount;
  takeShades();
  opacity = 1.0;
  for (int32_t i = 0; i < kShadeCount; ++i) {
    const double t = i / 255.0;
    uint8_t* shade = shades + i * 4;
    shade[0] = channelByte(t * r);
    shade[1] = channelByte(t * g);
    shade[2] = channelByte(t * b);
    shade[3] = 255;
  }
}

CError* CShadeRamp::write(COutputStream& out) const {
  if (CError* e = writeF64s(out, &opacity, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  uint8_t planes[kPlaneBytes];
  if (shades) {
    for (int32_t i = 0; i < kShadeCount; ++i) {
      planes[i] = shades[i * 4];
      planes[kShadeCount + i] = shades[i * 4 + 1];
      planes[2 * kShadeCount + i] = shades[i * 4 + 2];
    }
  } else {
    std::memset(planes, kUnbuiltShade, sizeof planes);
  }
  if (CError* e = out.write(planes, kPlaneBytes)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CShadeRamp::read(CInputStream& in) {
  double stored = 0;
  if (CError* e = readF64s(in, &stored, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  opacity = stored;
  uint8_t planes[kPlaneBytes];
  if (CError* e = in.read(planes, kPlaneBytes)) return ZEL_PASS_ERROR(e, g_emptyString);
  takeShades();
  for (int32_t i = 0; i < kShadeCount; ++i) {
    uint8_t* shade = shades + i * 4;
    shade[0] = planes[i];
    shade[1] = planes[kShadeCount + i];
    shade[2] = planes[2 * kShadeCount + i];
    shade[3] = 255;
  }
  return nullptr;
}

} // namespace zel
