#include "Core/CAttrExpansion.h"

namespace zel {

bool CAttrExpansion::mayHaveReference(const CString& text) {
  const int32_t open = text.find(CString("{"));
  return open >= 0 && text.find(CString("}"), open + 1) >= 0;
}

bool CAttrExpansion::findReference(int32_t& open, int32_t& close) const {
  // Backwards to the last "{", stepping over raw ranges.
  int32_t i = text.getLength() - 1;
  int32_t r = rawRanges.count - 1;
  while (i >= 0) {
    while (r >= 0 && rawRanges[r].start > i) --r;
    if (r >= 0 && i < rawRanges[r].end) {
      i = rawRanges[r].start - 1;
      --r;
      continue;
    }
    if (text.charAt(i) == '{') break;
    --i;
  }
  if (i < 0) return false;

  // Forwards to the first "}" after it, stepping over raw ranges.
  int32_t k = r + 1;
  for (int32_t j = i + 1; j < text.getLength(); ++j) {
    if (k < rawRanges.count && j == rawRanges[k].start) {
      j = rawRanges[k++].end - 1;
      continue;
    }
    if (text.charAt(j) == '}') {
      open = i;
      close = j;
      return true;
    }
  }
  return false;
}

void CAttrExpansion::replace(int32_t open, int32_t close, const CString& replacement, bool raw) {
  const int32_t delta = replacement.getLength() - (close - open + 1);
  // Ranges inside the braces become part of the reference and go; those after
  // it move. The new range, if any, goes where the first moved one was.
  int32_t kept = 0;
  int32_t insertAt = -1;
  for (int32_t r = 0; r < rawRanges.count; ++r) {
    CRange range = rawRanges[r];
    if (range.start > open && range.start < close) continue;
    if (range.start > close) {
      if (insertAt < 0) insertAt = kept;
      range.start += delta;
      range.end += delta;
    }
    rawRanges[kept++] = range;
  }
  rawRanges.count = kept;
  text.replace(open, close - open + 1, replacement);

  if (!raw || replacement.isEmpty()) return;
  if (insertAt < 0) insertAt = kept;
  rawRanges.add(CRange{});
  for (int32_t r = rawRanges.count - 1; r > insertAt; --r) rawRanges[r] = rawRanges[r - 1];
  rawRanges[insertAt] = CRange{open, open + replacement.getLength()};
}

} // namespace zel
