#include "Audio/CAudioParamChange.h"

#include <algorithm>

#include "Core/RoundSaturated.h"

namespace zel {

CAudioParamChange::CAudioParamChange(CAudioParam* changed, const CAudioParamValueBlock& source)
    : param(changed), block(source) {
  const int64_t n = source.count > 0 && source.values ? source.getValueCount() : 0;
  if (n <= 0) block.count = 0;
  values.setCapacity(uint32_t(n));
  // Float values (every host write) are copied as they are.
  if (!source.format.holdsItems()) {
    for (int64_t i = 0; i < n; ++i) values.data[i] = source.values[i];
    values.count = int32_t(n);
    pointBlock();
    return;
  }
  for (int64_t i = 0; i < n; ++i)
    values.add(source.data ? data.copyItem(roundSaturated<int32_t>(source.values[i]), *source.data) : 0);
  pointBlock();
}

bool CAudioParamChange::merge(const CAudioParamValueBlock& later) {
  if (!(later.format == block.format) || later.group == CAudioParamValueBlock::kAllGroups) return false;
  const int64_t esize = block.format.elementSize;
  if (esize < 1 || later.count < 0 || (later.count > 0 && !later.values)) return false;
  const int64_t F = block.first, C = block.count, f = later.first, c = later.count;

  int64_t start, end;
  uint8_t mode = block.mode;
  if (f <= F) {
    if (later.mode == 0) {
      if (f + c < F) return false;
      start = f;
      end = std::max(F + C, f + c);
    } else {
      start = f;
      end = f + c;
      mode = 1;
    }
  } else {
    if (f > F + C) return false;
    start = F;
    if (later.mode == 0) {
      end = std::max(F + C, f + c);
    } else {
      end = f + c;
      mode = 1;
    }
  }

  // Element i of the merged range comes from the later block where it
  // writes, else from this record; record elements not kept lose their items.
  const bool items = block.format.holdsItems();
  CArray<double> merged;
  merged.setCapacity(uint32_t((end - start) * esize));
  for (int64_t i = start; i < end; ++i) {
    for (int64_t k = 0; k < esize; ++k) {
      double v;
      if (i >= f && i < f + c) {
        v = later.values[(i - f) * esize + k];
        if (items) v = later.data ? data.copyItem(roundSaturated<int32_t>(v), *later.data) : 0;
      } else {
        v = values[int32_t((i - F) * esize + k)];
      }
      merged.add(v);
    }
  }
  if (items) {
    for (int64_t i = F; i < F + C; ++i) {
      if (i >= start && i < end && !(i >= f && i < f + c)) continue; // kept
      for (int64_t k = 0; k < esize; ++k) data.removeItem(roundSaturated<int32_t>(values[int32_t((i - F) * esize + k)]));
    }
  }
  values.count = 0;
  for (double v : merged) values.add(v);
  block.first = int32_t(start);
  block.count = int32_t(end - start);
  block.mode = mode;
  pointBlock();
  return true;
}

} // namespace zel
