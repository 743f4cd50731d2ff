#include "Other/CFont.h"

#include <cmath>
#include <cstdio>

#include "Audio/StreamFields.h"

namespace zel {

namespace {

constexpr uint32_t kVersion = 1;

} // namespace

CError* CFont::readData(CInputStream& stream) {
  if (CError* e = read(stream)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CFont::writeData(COutputStream& stream) {
  if (CError* e = write(stream)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CFont::read(CInputStream& in) {
  uint32_t version = 0;
  if (CError* e = readU32(in, version)) return ZEL_PASS_ERROR(e, g_emptyString);
  // A font of another version would load as an empty font that draws nothing.
  if (version != kVersion)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFont_read_Version Unsupported font version %1 (1 expected).",
                     CString::fromInt64(version));
  if (CError* e = CImageSet::read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  static const char* const kNames[] = {"ascent", "descent", "third metric", "height"};
  double* const fields[] = {&ascent, &descent, &thirdMetric, &height};
  for (int i = 0; i < 4; ++i) {
    double value = 0.0;
    if (CError* e = readF64s(in, &value, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
    // The text layout rounds line heights up from these: a NaN or a negative
    // metric would give lines of no or absurd height.
    if (!std::isfinite(value) || value < 0.0) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", value);
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFont_read_Metric Font %1 %2 is not a finite, non-negative number.",
                       CString(kNames[i]), CString(text));
    }
    *fields[i] = value;
  }
  return nullptr;
}

CError* CFont::write(COutputStream& out) const {
  if (CError* e = writeU32(out, kVersion)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = CImageSet::write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  const double metrics[] = {ascent, descent, thirdMetric, height};
  if (CError* e = writeF64s(out, metrics, 4)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
