#include "Audio/CAudioParamStorage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioParamValueParser.h"
#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

constexpr uint32_t kStorageVersion = 1;

int32_t idOf(double value) { return roundSaturated<int32_t>(value); }

// Writes the ids of n values as u32s, each naming a copy of the item in
// target, so that the written ids run 1, 2, 3, ... in value order.
[[nodiscard]] CError* writeRenumbered(COutputStream& out, const double* values, int64_t n, const CAudioParamData& source,
                        CAudioParamData& target) {
  for (int64_t i = 0; i < n; ++i)
    if (CError* e = writeU32(out, uint32_t(target.copyItem(idOf(values[i]), source)))) return e;
  return nullptr;
}

} // namespace

CAudioParamStorage::~CAudioParamStorage() {
  deleteGroups(false);
  releaseSpares();
}

void CAudioParamStorage::removeLastGroup(bool keepSpare) {
  const int32_t g = getGroupCount() - 1;
  if (double* values = groupValues[g]) {
    if (keepSpare && spareValues.count < kMaxSpares) {
      spareValues.add(values);
      spareCapacity.add(groupCapacity[g]);
    } else {
      poolFree(values);
    }
  }
  groupValues.count = g;
  groupCounts.count = g;
  groupCapacity.count = g;
}

void CAudioParamStorage::deleteGroups(bool keepSpares) {
  while (getGroupCount() > 0) removeLastGroup(keepSpares);
}

void CAudioParamStorage::releaseSpares() {
  for (double* values : spareValues) poolFree(values);
  spareValues.count = 0;
  spareCapacity.count = 0;
}

void CAudioParamStorage::deleteDefaults() { defaults.count = 0; }

void CAudioParamStorage::clear() {
  deleteGroups();
  deleteDefaults();
  data.clear();
}

void CAudioParamStorage::setFormat(const CAudioParamFormat& newFormat) {
  clear();
  format = newFormat;
  formatted = 1;
}

void CAudioParamStorage::setDefaults(const double* values, int32_t n, const CAudioParamData& source) {
  if (n < 0) n = 0;
  if (format.holdsItems()) {
    // A default item goes with the defaults unless a value names it too
    // (defaults parsed from text share their items with group 0).
    for (int32_t i = 0; i < defaults.count; ++i) {
      const int32_t id = idOf(defaults[i]);
      bool named = false;
      for (int32_t g = 0; g < getGroupCount() && !named; ++g)
        for (int64_t v = 0; v < int64_t(groupCounts[g]) * format.elementSize && !named; ++v)
          named = idOf(groupValues[g][v]) == id;
      if (!named) data.removeItem(id);
    }
  }
  defaults.count = 0;
  if (uint32_t(n) > defaults.capacity) defaults.setCapacity(uint32_t(n));
  for (int32_t i = 0; i < n; ++i)
    defaults.add(format.holdsItems() ? double(data.copyItem(idOf(values[i]), source)) : values[i]);
}

void CAudioParamStorage::dropItem(double idValue) {
  const int32_t id = idOf(idValue);
  for (double d : defaults)
    if (idOf(d) == id) return;
  data.removeItem(id);
}

void CAudioParamStorage::dropItems(const double* values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) dropItem(values[i]);
}

void CAudioParamStorage::setGroupCount(int32_t n) {
  if (n < 0) n = 0;
  while (getGroupCount() > n) {
    const int32_t g = getGroupCount() - 1;
    if (format.holdsItems() && groupValues[g]) dropItems(groupValues[g], int64_t(groupCounts[g]) * format.elementSize);
    removeLastGroup(true);
  }
  while (getGroupCount() < n) {
    if (spareValues.count > 0) {
      const int32_t last = spareValues.count - 1;
      groupValues.add(spareValues[last]);
      groupCapacity.add(spareCapacity[last]);
      spareValues.count = last;
      spareCapacity.count = last;
    } else {
      groupValues.add(nullptr);
      groupCapacity.add(0);
    }
    groupCounts.add(0);
  }
}

const double* CAudioParamStorage::getGroupValues(int32_t group) const {
  return group >= 0 && group < getGroupCount() ? groupValues[group] : nullptr;
}

int32_t CAudioParamStorage::getDefaultElementCount() const {
  return format.elementSize > 0 ? defaults.count / format.elementSize : 0;
}

double CAudioParamStorage::defaultValue(int32_t e, int32_t k) const {
  const int32_t size = format.elementSize;
  if (e >= getDefaultElementCount()) e = 0;
  const int64_t i = int64_t(e) * size + k;
  return i >= 0 && i < defaults.count ? defaults[int32_t(i)] : 0.0;
}

double CAudioParamStorage::getValue(int32_t group, int32_t element, int32_t component) const {
  if (component < 0 || component >= format.elementSize || element < 0) return 0.0;
  if (element < getElementCount(group)) return groupValues[group][int64_t(element) * format.elementSize + component];
  return defaultValue(element, component);
}

void CAudioParamStorage::reserveElements(int32_t g, int32_t n) {
  const int64_t values = int64_t(n) * format.elementSize;
  if (values <= 0 || values <= groupCapacity[g]) return;
  groupValues[g] = static_cast<double*>(poolRealloc(groupValues[g], size_t(values) * sizeof(double)));
  groupCapacity[g] = int32_t(values);
}

void CAudioParamStorage::applyValues(const CAudioParamValueBlock& block) {
  const CAudioParamFormat& f = block.format;
  const int64_t end = int64_t(block.first) + block.count;
  // The common write: float elements that the group already holds, its
  // length kept (a host's automation, a knob). The same stores as below.
  const int32_t at = block.group;
  if (formatted && !format.holdsItems() && block.mode == 0 && at >= 0 && at < getGroupCount() && block.first >= 0 &&
      block.count > 0 && end <= groupCounts[at] && block.values && f == format) {
    std::memcpy(groupValues[at] + int64_t(block.first) * format.elementSize, block.values,
                size_t(block.count) * size_t(format.elementSize) * sizeof(double));
    return;
  }
  // Nothing a writer makes; ignored like a block of another format. An
  // element of no values would pass the size bound at any element count.
  if (block.first < 0 || block.count < 0 || f.elementSize < 1 || end * f.elementSize > kMaxGroupValues) return;
  if (block.getValueCount() > 0 && (!block.values || (f.holdsItems() && !block.data))) return;

  int32_t g = block.group;
  if (g == CAudioParamValueBlock::kAllGroups) {
    static const CAudioParamData kNoData;
    setFormat(f);
    setDefaults(block.values, int32_t(block.getValueCount()), block.data ? *block.data : kNoData);
    g = 0;
  } else if (!formatted || !(f == format) || g < 0 || g == INT32_MAX) {
    return;
  }
  const int32_t size = format.elementSize;
  const int64_t count = block.getValueCount();

  // String and raw values become copies of the block's items before any
  // item of this storage goes, so a block may name this storage's own items.
  CArray<double> ids;
  if (format.holdsItems()) {
    ids.setCapacity(uint32_t(count));
    for (int64_t i = 0; i < count; ++i) ids.add(double(data.copyItem(idOf(block.values[i]), *block.data)));
  }

  if (g >= getGroupCount()) setGroupCount(g + 1);
  int32_t n = groupCounts[g];
  // A gap before the written range takes the per-element defaults.
  if (block.first > n) {
    reserveElements(g, block.first);
    for (int32_t e = n; e < block.first; ++e)
      for (int32_t k = 0; k < size; ++k) {
        double v = defaultValue(e, k);
        if (format.holdsItems()) v = double(data.copyItem(idOf(v), data));
        groupValues[g][int64_t(e) * size + k] = v;
      }
    n = groupCounts[g] = block.first;
  }
  if (format.holdsItems()) {
    const int32_t last = block.mode ? n : int32_t(std::min<int64_t>(end, n));
    if (last > block.first) dropItems(groupValues[g] + int64_t(block.first) * size, int64_t(last - block.first) * size);
  }
  if (end > n) {
    reserveElements(g, int32_t(end));
    groupCounts[g] = int32_t(end);
  } else if (block.mode) {
    groupCounts[g] = int32_t(end);
  }
  if (count > 0)
    std::memcpy(groupValues[g] + int64_t(block.first) * size, format.holdsItems() ? ids.data : block.values,
                size_t(count) * sizeof(double));
}

bool CAudioParamStorage::isWrittenInPlaceBy(const CAudioParamValueBlock& block) const {
  const CAudioParamFormat& f = block.format;
  if (!formatted || !(f == format) || f.holdsItems() || f.elementSize < 1) return false;
  const int32_t g = block.group;
  if (g < 0 || g >= getGroupCount() || block.first < 0 || block.count < 0) return false;
  const int64_t end = int64_t(block.first) + block.count;
  const int32_t n = groupCounts[g];
  return end <= n && (!block.mode || end == n) && (block.count == 0 || block.values);
}

double* CAudioParamStorage::getWrittenValues(const CAudioParamValueBlock& block) const {
  return groupValues[block.group] + int64_t(block.first) * format.elementSize;
}

bool CAudioParamStorage::isUnchangedBy(const CAudioParamValueBlock& block) const {
  if (!isWrittenInPlaceBy(block)) return false;
  const int64_t count = int64_t(block.count) * format.elementSize;
  return count == 0 ||
         std::memcmp(getWrittenValues(block), block.values, size_t(count) * sizeof(double)) == 0;
}

void CAudioParamStorage::clampValues(const double* minimums, const double* maximums) {
  const int32_t size = format.elementSize;
  for (int32_t g = 0; g < getGroupCount(); ++g) {
    double* values = groupValues[g];
    for (int32_t e = 0; e < groupCounts[g]; ++e)
      for (int32_t k = 0; k < size; ++k) {
        const double lo = std::min(minimums[k], maximums[k]), hi = std::max(minimums[k], maximums[k]);
        double& v = values[int64_t(e) * size + k];
        if (v < lo) v = lo;
        if (v > hi) v = hi;
      }
  }
}

CError* CAudioParamStorage::storeDefValue(int32_t group, int32_t element, int32_t component, const CString& token,
                                          const CAudioParamValueParser* parser) {
  const int32_t size = format.elementSize;
  if (component >= size) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
  double value = 0.0;
  if (format.dataType == CAudioParamDataItem::kTypeString) {
    value = data.addString(token);
  } else if (format.dataType == CAudioParamDataItem::kTypeRaw) {
    value = data.addEmptyRaw();
  } else {
    bool ok = false;
    if (parser)
      ok = parser->parseDefValue(component, token, value);
    else
      value = token.toDouble(&ok);
    if (!ok) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
  }
  if (group == getGroupCount()) setGroupCount(group + 1);
  if (element == groupCounts[group]) {
    if (int64_t(element + 1) * size > kMaxGroupValues)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
    reserveElements(group, element + 1);
    std::fill_n(groupValues[group] + int64_t(element) * size, size, 0.0);
    groupCounts[group] = element + 1;
  }
  groupValues[group][int64_t(element) * size + component] = value;
  return nullptr;
}

CError* CAudioParamStorage::parseDefValues(const CString& text, const CAudioParamFormat& newFormat,
                                           const CAudioParamValueParser* parser) {
  setFormat(newFormat);
  const int32_t size = format.elementSize;
  const int32_t length = text.getLength();
  int32_t group = 0, element = 0, component = 0, tokenStart = 0;
  CError* error = nullptr;
  for (int32_t i = 0; i <= length && !error; ++i) {
    const uint32_t c = i < length ? text.charAt(i) : ';';
    if (c != ';' && c != ',' && !(c == ' ' && size >= 2)) continue;
    error = storeDefValue(group, element, component, text.mid(tokenStart, i - tokenStart), parser);
    tokenStart = i + 1;
    if (error || c == ' ') {
      ++component;
      continue;
    }
    if (component + 1 != size) {
      error = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos %1.",
                        CString::fromInt(i));
      break;
    }
    component = 0;
    ++element;
    if (c == ';') {
      ++group;
      element = 0;
    }
  }
  if (error) {
    clear();
    return error;
  }
  takeGroupAsDefaults();
  return nullptr;
}

void CAudioParamStorage::takeGroupAsDefaults() {
  defaults.count = 0;
  if (getGroupCount() == 0) return;
  // Defaults and group 0 name the same items.
  const int64_t n = int64_t(groupCounts[0]) * format.elementSize;
  if (uint64_t(n) > defaults.capacity) defaults.setCapacity(uint32_t(n));
  for (int64_t i = 0; i < n; ++i) defaults.add(groupValues[0][i]);
}

CError* CAudioParamStorage::save(COutputStream& out, int32_t group) const {
  if (group != -1 && (group < 0 || group >= getGroupCount()))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_save_GroupError Group %1 does not exist.",
                     CString::fromInt(group));
  const int32_t firstGroup = group == -1 ? 0 : group;
  const int32_t groups = group == -1 ? getGroupCount() : 1;
  const int32_t size = format.elementSize;
  CError* e = writeU32(out, kStorageVersion);
  if (!e) e = writeU32(out, uint32_t(size));
  if (!e) e = writeU32(out, format.dataType);
  if (!e) e = writeU32(out, uint32_t(groups));
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  if (!format.holdsItems()) {
    for (int32_t g = firstGroup; g < firstGroup + groups; ++g) {
      e = writeU32(out, uint32_t(groupCounts[g]));
      if (!e) e = writeF64s(out, groupValues[g], uint64_t(groupCounts[g]) * uint64_t(size));
      if (e) return ZEL_PASS_ERROR(e, g_emptyString);
    }
    return nullptr;
  }
  // The ids are known only once the items are copied, and the items go first.
  CAudioParamData written;
  CWriteSeqBuffer ids;
  for (int32_t g = firstGroup; g < firstGroup + groups; ++g) {
    e = writeU32(ids, uint32_t(groupCounts[g]));
    if (!e) e = writeRenumbered(ids, groupValues[g], int64_t(groupCounts[g]) * size, data, written);
    if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  e = written.save(out);
  if (!e) e = ids.writeTo(out);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioParamStorage::load(CInputStream& in) {
  uint32_t version = 0, size = 0, type = 0, groups = 0;
  CError* e = readU32(in, version);
  if (!e && version != kStorageVersion)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                     CString::fromInt64(int32_t(version)));
  if (!e) e = readU32(in, size);
  if (!e) e = readU32(in, type);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  if (size != uint32_t(format.elementSize) || type != format.dataType)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: esize=%3, dtype=%4).",
                     CString::fromInt64(int32_t(size)), CString::fromInt64(int32_t(type)),
                     CString::fromInt(format.elementSize), CString::fromInt64(int32_t(format.dataType)));
  if (CError* e = readU32(in, groups)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (groups > kMaxGroups)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_load_GroupCountError Group count %1 too large (at most %2).",
                     CString::fromInt64(groups), CString::fromInt64(kMaxGroups));

  // Everything is read into a fresh storage first; groups are added as they
  // arrive, so nothing is sized from a stored count before its bytes came.
  CAudioParamStorage fresh;
  fresh.format = format;
  if (format.holdsItems())
    if (CError* e = fresh.data.load(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  const uint32_t unit = format.holdsItems() ? 4 : 8;
  CByteBuffer bytes;
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t elements = 0;
    if (CError* e = readU32(in, elements)) return ZEL_PASS_ERROR(e, g_emptyString);
    const uint64_t n = uint64_t(elements) * size;
    if (elements > uint32_t(INT32_MAX) || n > uint64_t(kMaxGroupValues))
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_load_CountError Element count %1 too large.",
                       CString::fromInt64(elements));
    if (CError* e = readRecords(in, n, unit, bytes)) return ZEL_PASS_ERROR(e, g_emptyString);
    fresh.setGroupCount(int32_t(g) + 1);
    fresh.reserveElements(int32_t(g), int32_t(elements));
    fresh.groupCounts[int32_t(g)] = int32_t(elements);
    double* values = fresh.groupValues[int32_t(g)];
    if (!format.holdsItems()) {
      if (n) std::memcpy(values, bytes.getData(), size_t(n) * sizeof(double));
      // No writer stores NaN, and no range clamp can mend it: the stream is
      // damaged. Infinities are clamped by the loaders like any value.
      for (uint64_t i = 0; i < n; ++i)
        if (std::isnan(values[i]))
          return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStorage_load_NotANumber Stored value %1 of group %2 is not a number.",
                           CString::fromInt64(int64_t(i)), CString::fromInt64(g));
    } else {
      // Ids are copied into this storage's data once the whole stream has come.
      for (uint32_t i = 0; i < n; ++i) values[i] = double(int32_t(recordU32(bytes, i)));
    }
  }

  if (format.holdsItems()) {
    for (int32_t g = 0; g < getGroupCount(); ++g)
      if (groupValues[g]) dropItems(groupValues[g], int64_t(groupCounts[g]) * size);
    for (int32_t g = 0; g < fresh.getGroupCount(); ++g)
      for (int64_t i = 0; i < int64_t(fresh.groupCounts[g]) * size; ++i) {
        double& v = fresh.groupValues[g][i];
        v = double(data.copyItem(idOf(v), fresh.data));
      }
  }
  // Copied into this storage's own blocks, which keep their size: an element
  // count the audio thread grew back after a restore needs no new block.
  deleteGroups();
  for (int32_t g = 0; g < fresh.getGroupCount(); ++g) {
    setGroupCount(g + 1);
    const int32_t n = fresh.groupCounts[g];
    reserveElements(g, n);
    if (n > 0) std::memcpy(groupValues[g], fresh.groupValues[g], size_t(n) * size_t(size) * sizeof(double));
    groupCounts[g] = n;
  }
  return nullptr;
}

} // namespace zel
