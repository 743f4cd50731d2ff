#include "Other/CResampleAxis.h"

#include <algorithm>
#include <cmath>

#include "Core/CMemPool.h"
#include "Other/CResampleKernel.h"

namespace zel {

CResampleAxis::~CResampleAxis() {
  if (entries) poolFree(entries);
}

void CResampleAxis::build(int32_t n, int32_t m, CResampleKernel& kernel, double offset) {
  if (n == keySource && m == keyDest && offset == keyOffset) return;
  const double step = kernel.keyStep;
  const int32_t half = kernel.half;
  marginBefore = int32_t(std::max<int64_t>(0, half - int64_t(std::floor(offset)) - 1));
  marginAfter = int32_t(std::max<int64_t>(0, half - int64_t(n) + int64_t(std::floor(offset + (m - 1) * step)) + 1));
  if (capacity < m) {
    if (entries) poolFree(entries);
    entries = static_cast<Entry*>(poolAlloc(size_t(m) * sizeof(Entry)));
    capacity = m;
  }
  for (int32_t j = 0; j < m; ++j) {
    const double p = j == m - 1 ? (m - 1) * step + offset : offset + j * step;
    const double f = std::floor(p);
    entries[j].kernel = kernel.getPhase(p - f);
    entries[j].index = int64_t(f) + marginBefore - (half - 1);
  }
  keySource = n;
  keyDest = m;
  keyOffset = offset;
}

} // namespace zel
