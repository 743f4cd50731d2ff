#include "Audio/CAudioVizDataSpectrum.h"

#include <cstring>

#include "Audio/StreamFields.h"

namespace zel {

void CAudioVizDataSpectrum::setBinCount(uint32_t n) {
  bins.count = 0;
  if (n > bins.capacity) bins.setCapacity(n);
  bins.count = int32_t(n);
}

CError* CAudioVizDataSpectrum::write(COutputStream& out) const {
  if (CError* e = CAudioVizData::write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, uint32_t(bins.count))) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeF64s(out, bins.data, uint64_t(bins.count))) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeF64s(out, &meta1, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, meta2)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, meta3)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeF64s(out, &meta4, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, meta5)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioVizDataSpectrum::read(CInputStream& in) {
  if (CError* e = CAudioVizData::read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  uint32_t n = 0;
  if (CError* e = readU32(in, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  // The bins and the values after them must be there before the bins take memory.
  if (CError* e = checkVizBytes(in, uint64_t(n) * 8 + 28, "@zelstr_CAudioVizDataSpectrum_read_TooManyBins Spectrum record needs %1 more bytes than it holds."))
    return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readVizArray(in, bins, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readF64s(in, &meta1, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readU32(in, meta2)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readU32(in, meta3)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readF64s(in, &meta4, 1)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readU32(in, meta5)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CAudioVizData* CAudioVizDataSpectrum::copyKind() const {
  auto* copy = new CAudioVizDataSpectrum();
  copy->setBinCount(uint32_t(bins.count));
  if (bins.count > 0) std::memcpy(copy->bins.data, bins.data, size_t(bins.count) * 8);
  copy->meta1 = meta1;
  copy->meta2 = meta2;
  copy->meta3 = meta3;
  copy->meta4 = meta4;
  copy->meta5 = meta5;
  return copy;
}

} // namespace zel
