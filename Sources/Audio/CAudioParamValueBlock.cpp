#include "Audio/CAudioParamValueBlock.h"

#include <cstring>

#include "Audio/StreamFields.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RoundSaturated.h"

namespace zel {

CError* CAudioParamValueBlock::save(COutputStream& out) const {
  const uint32_t head[8] = {uint32_t(group),       uint32_t(first),        uint32_t(count),
                            mode ? 1u : 0u,        uint32_t(format.elementSize), format.dataType,
                            format.singleGroup ? 1u : 0u, format.singleElement ? 1u : 0u};
  for (uint32_t field : head)
    if (CError* e = writeU32(out, field)) return ZEL_PASS_ERROR(e, g_emptyString);
  const int64_t n = getValueCount();
  if (!format.holdsItems()) {
    if (CError* e = writeF64s(out, values, uint64_t(n))) return ZEL_PASS_ERROR(e, g_emptyString);
    return nullptr;
  }
  static const CAudioParamData kNoData;
  CAudioParamData written;
  for (int64_t i = 0; i < n; ++i) {
    const int32_t id = written.copyItem(roundSaturated<int32_t>(values[i]), data ? *data : kNoData);
    if (CError* e = writeU32(out, uint32_t(id))) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  if (CError* e = written.save(out)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CAudioParamValueBlock::load(CBuffer& buffer, CInputStream& in, CAudioParamValueBlock& block,
                                    const void* originator) {
  uint32_t head[8];
  for (uint32_t& field : head)
    if (CError* e = readU32(in, field)) return ZEL_PASS_ERROR(e, g_emptyString);
  const uint32_t group = head[0], first = head[1], count = head[2], size = head[4], type = head[5];
  // group + 1 and first + count must stay within i32.
  const bool groupOk = group == uint32_t(kAllGroups) || group < uint32_t(INT32_MAX);
  if (!groupOk || uint64_t(first) + count > uint64_t(INT32_MAX) || size > uint32_t(INT32_MAX) ||
      type > CAudioParamDataItem::kTypeRaw)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamValueBlock_load_FormatError Invalid value block (group %1, first %2, count %3, esize %4, dtype %5).",
                     CString::fromInt64(group), CString::fromInt64(first), CString::fromInt64(count),
                     CString::fromInt64(size), CString::fromInt64(type));
  const uint64_t n = uint64_t(count) * size;
  CByteBuffer bytes;
  if (CError* e = readRecords(in, n, type ? 4 : 8, bytes)) return ZEL_PASS_ERROR(e, g_emptyString);
  buffer.values.count = 0;
  if (n > buffer.values.capacity) buffer.values.setCapacity(uint32_t(n));
  if (type == CAudioParamDataItem::kTypeFloat) {
    if (n) std::memcpy(buffer.values.data, bytes.getData(), size_t(n) * sizeof(double));
    buffer.data.clear();
  } else {
    for (uint32_t i = 0; i < n; ++i) buffer.values.data[i] = double(int32_t(recordU32(bytes, i)));
    if (CError* e = buffer.data.load(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  buffer.values.count = int32_t(n);

  block.group = int32_t(group);
  block.first = int32_t(first);
  block.count = int32_t(count);
  block.mode = head[3] ? 1 : 0;
  block.originator = originator;
  block.format = {int32_t(size), type, uint8_t(head[6] ? 1 : 0), uint8_t(head[7] ? 1 : 0)};
  block.values = n ? buffer.values.data : nullptr;
  block.data = &buffer.data;
  return nullptr;
}

} // namespace zel
