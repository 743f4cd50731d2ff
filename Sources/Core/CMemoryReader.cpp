#include "Core/CMemoryReader.h"

#include <algorithm>
#include <cstring>

#include "Core/CError.h"

namespace zel {

CMemoryReader::CMemoryReader(const uint8_t* data, int32_t size) : data(data), size(std::max(size, 0)) {}

CError* CMemoryReader::skip(int32_t count) {
  const int64_t target = int64_t(position) + count;
  if (target < 0 || target > size)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3).",
                     CString::fromInt64(position), CString::fromInt64(count), CString::fromInt64(size));
  position = int32_t(target);
  return nullptr;
}

CError* CMemoryReader::read(uint8_t* buffer, int32_t count) {
  if (count < 1) return nullptr;
  if (count > size - position)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3).",
                     CString::fromInt64(position), CString::fromInt64(count), CString::fromInt64(size));
  std::memcpy(buffer, data + position, uint32_t(count));
  position += count;
  return nullptr;
}

CError* CMemoryReader::read(uint8_t* buffer, uint32_t& count) {
  count = std::min(count, uint32_t(size - position));
  if (count) std::memcpy(buffer, data + position, count);
  position += int32_t(count);
  return nullptr;
}

CError* CMemoryReader::getPosition(int64_t& out) {
  out = position;
  return nullptr;
}

CError* CMemoryReader::setPosition(int64_t target) {
  if (target < 0 || target > size)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
                     CString::fromInt64(target), CString::fromInt64(size));
  position = int32_t(target);
  return nullptr;
}

CError* CMemoryReader::getSize(int64_t& out) {
  out = size;
  return nullptr;
}

bool CMemoryReader::bytesLeft(int64_t& left) {
  left = int64_t(size) - position;
  return true;
}

const uint8_t* CMemoryReaderStatic::getDirectBuffer() { return position < size ? data + position : nullptr; }

} // namespace zel
