#include "Audio/CAudioVizDataVScope.h"

#include <cstring>

#include "Audio/StreamFields.h"

namespace zel {

namespace {

template <class T>
void sizeArray(CArray<T>& array, uint32_t n) {
  array.count = 0;
  if (n > array.capacity) array.setCapacity(growCapacity(array.capacity, n));
  array.count = int32_t(n);
}

} // namespace

uint64_t CAudioVizDataVScope::gridSampleTotal() const {
  // Stops once past what an array can hold, so the sum never wraps.
  uint64_t total = 0;
  for (uint32_t size : gridSizes) {
    if (size > 46340) return UINT64_MAX;
    total += uint64_t(size) * size;
    if (total > uint64_t(INT32_MAX)) return total;
  }
  return total;
}

bool CAudioVizDataVScope::layoutGrids(bool reset) {
  gridStart.count = 0;
  rowLengths.count = 0;
  const uint64_t total = gridSampleTotal();
  if (total > uint64_t(INT32_MAX)) return false;
  if (reset) {
    samples.count = 0;
    if (total > samples.capacity) samples.setCapacity(uint32_t(total));
    samples.count = int32_t(total);
    if (total > 0) std::memset(samples.data, 0, size_t(total) * 4);
  }
  if (total != uint64_t(samples.count)) return false;
  const uint32_t grids = uint32_t(gridSizes.count);
  sizeArray(gridStart, grids);
  sizeArray(rowLengths, grids);
  uint64_t offset = 0;
  for (uint32_t k = 0; k < grids; ++k) {
    gridStart[int32_t(k)] = samples.data + offset;
    rowLengths[int32_t(k)] = gridSizes[int32_t(k)];
    offset += uint64_t(gridSizes[int32_t(k)]) * gridSizes[int32_t(k)];
  }
  return true;
}

CError* CAudioVizDataVScope::write(COutputStream& out) const {
  if (CError* e = CAudioVizData::write(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = writeU32(out, uint32_t(samples.count))) return ZEL_PASS_ERROR(e, g_emptyString);
  if (samples.count > 0) {
    if (CError* e = out.write(reinterpret_cast<const uint8_t*>(samples.data), samples.count * 4))
      return ZEL_PASS_ERROR(e, g_emptyString);
  }
  if (CError* e = writeU32(out, uint32_t(gridSizes.count))) return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t size : gridSizes)
    if (CError* e = writeU32(out, size)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioVizDataVScope::read(CInputStream& in) {
  if (CError* e = CAudioVizData::read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  uint32_t sampleCount = 0;
  if (CError* e = readU32(in, sampleCount)) return ZEL_PASS_ERROR(e, g_emptyString);
  // The samples and the grid count after them must be there first.
  if (CError* e = checkVizBytes(in, uint64_t(sampleCount) * 4 + 4, "@zelstr_CAudioVizDataVScope_read_TooManySamples Scope record needs %1 more bytes than it holds."))
    return ZEL_PASS_ERROR(e, g_emptyString);
  gridStart.count = 0;
  rowLengths.count = 0;
  gridSizes.count = 0;
  if (CError* e = readVizArray(in, samples, sampleCount)) return ZEL_PASS_ERROR(e, g_emptyString);
  uint32_t gridCount = 0;
  if (CError* e = readU32(in, gridCount)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = checkVizBytes(in, uint64_t(gridCount) * 4, "@zelstr_CAudioVizDataVScope_read_TooManyGrids Scope record needs %1 more bytes than it holds."))
    return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t k = 0; k < gridCount; ++k) {
    uint32_t size = 0;
    if (CError* e = readU32(in, size)) return ZEL_PASS_ERROR(e, g_emptyString);
    gridSizes.add(size);
  }
  // Grids must cover the samples exactly, or gridStart would point past them.
  if (!layoutGrids(false))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioVizDataVScope_read_GridMismatch Scope record holds %1 samples but its grids need %2.",
                     CString::fromInt64(sampleCount), CString::fromInt64(int64_t(gridSampleTotal())));
  return nullptr;
}

CAudioVizData* CAudioVizDataVScope::copyKind() const {
  auto* copy = new CAudioVizDataVScope();
  sizeArray(copy->samples, uint32_t(samples.count));
  if (samples.count > 0) std::memcpy(copy->samples.data, samples.data, size_t(samples.count) * 4);
  sizeArray(copy->gridSizes, uint32_t(gridSizes.count));
  if (gridSizes.count > 0) std::memcpy(copy->gridSizes.data, gridSizes.data, size_t(gridSizes.count) * 4);
  copy->layoutGrids(false);
  return copy;
}

} // namespace zel
