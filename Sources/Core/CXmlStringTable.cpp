#include "Core/CXmlStringTable.h"

#include <climits>
#include <cstring>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CPosStream.h"
#include "Core/RawBytes.h"

namespace zel {

void CXmlStringTable::release() {
  if (--references == 0) delete this;
}

CError* CXmlStringTable::checkHeader(uint32_t n, uint32_t e, uint64_t available) {
  if (n > kMaxStrings)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CXmlStringTable_checkHeader_Count Malformed data set: %1 strings are more than its ids can name.",
                     CString::fromInt64(n));
  if (uint64_t(4) * n > e)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CXmlStringTable_checkHeader_Table Malformed data set: the offsets of %1 strings do not fit in the %2 bytes of the string table.",
                     CString::fromInt64(n), CString::fromInt64(e));
  if (e > available)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CXmlStringTable_checkHeader_End Malformed data set: its string table of %1 bytes runs past the end (%2 bytes left).",
                     CString::fromInt64(e), CString::fromInt64(int64_t(available)));
  return nullptr;
}

CError* CXmlStringTable::readFromMemory(const uint8_t* data, uint32_t size, uint32_t& elementOffset) {
  if (size < 8)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CXmlStringTable_readFromMemory_Header Malformed data set: %1 bytes are too few for its header.",
                     CString::fromInt64(size));
  const uint32_t n = loadU32LE(data);
  const uint32_t e = loadU32LE(data + 4);
  if (CError* error = checkHeader(n, e, size - 8)) return ZEL_PASS_ERROR(error, g_emptyString);
  if (CError* error = decode(data + 8, n, e)) return ZEL_PASS_ERROR(error, g_emptyString);
  elementOffset = 8 + e;
  return nullptr;
}

CError* CXmlStringTable::readFromStream(CPosInputStream& stream) {
  uint8_t header[8];
  if (CError* error = stream.read(header, int32_t(8))) return ZEL_PASS_ERROR(error, g_emptyString);
  int64_t position = 0, size = 0;
  if (CError* error = stream.getPosition(position)) return ZEL_PASS_ERROR(error, g_emptyString);
  if (CError* error = stream.getSize(size)) return ZEL_PASS_ERROR(error, g_emptyString);
  const uint32_t n = loadU32LE(header);
  const uint32_t e = loadU32LE(header + 4);
  // One read takes at most 2^31 - 1 bytes.
  const int64_t left = size > position ? size - position : 0;
  if (CError* error = checkHeader(n, e, uint64_t(left < INT32_MAX ? left : INT32_MAX)))
    return ZEL_PASS_ERROR(error, g_emptyString);
  CByteBuffer table;
  table.allocate(e);
  if (CError* error = stream.read(table.getData(), int32_t(e))) return ZEL_PASS_ERROR(error, g_emptyString);
  if (CError* error = decode(table.getData(), n, e)) return ZEL_PASS_ERROR(error, g_emptyString);
  return nullptr;
}

CError* CXmlStringTable::decode(const uint8_t* table, uint32_t n, uint32_t e) {
  strings.clear();
  if (n > uint32_t(strings.capacity)) strings.setCapacity(n);
  // Sound strings are disjoint, so with their terminators they take at most
  // the pool's bytes. Offsets that share bytes could make a small file decode
  // to gigabytes, and a scan per offset take minutes: refused.
  const uint64_t pool = uint64_t(e) - 4 * uint64_t(n);
  uint64_t taken = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t offset = loadU32LE(table + 4 * k);
    if (offset < 4 * n || offset >= e)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CXmlStringTable_decode_Offset Malformed data set: string %1 starts outside the string pool.",
                       CString::fromInt64(k));
    const void* zero = std::memchr(table + offset, 0, e - offset);
    if (!zero)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CXmlStringTable_decode_Unterminated Malformed data set: string %1 is not terminated inside the string pool.",
                       CString::fromInt64(k));
    const uint32_t length = uint32_t(static_cast<const uint8_t*>(zero) - (table + offset));
    taken += uint64_t(length) + 1;
    if (taken > pool)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CXmlStringTable_decode_Overlap Malformed data set: string %1 overlaps other strings in the string pool.",
                       CString::fromInt64(k));
    strings.addEmpty()->fromUTF8(table + offset, length);
  }
  return nullptr;
}

CError* CXmlStringTable::getString(uint32_t id, const CString*& out) const {
  if (id >= uint32_t(strings.count))
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CXmlStringTable_getString_Id Malformed data set: string id %1 is not below the string count %2.",
                     CString::fromInt64(id), CString::fromInt64(strings.count));
  out = strings[int32_t(id)];
  return nullptr;
}

} // namespace zel
