#include "Core/CXmlCursor.h"

#include "Core/CError.h"
#include "Core/RawBytes.h"
#include "Core/CXmlStringTable.h"

namespace zel {

CError* CXmlCursor::need(uint32_t count, const char* what) const {
  if (count <= remaining()) return nullptr;
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_CXmlCursor_need_End Malformed data set: %1 needs %2 bytes where %3 are left.",
                   CString(what), CString::fromInt64(count), CString::fromInt64(remaining()));
}

CError* CXmlCursor::readU8(uint8_t& out, const char* what) {
  if (CError* e = need(1, what)) return e;
  out = *position++;
  return nullptr;
}

CError* CXmlCursor::readU16(uint16_t& out, const char* what) {
  if (CError* e = need(2, what)) return e;
  out = uint16_t(position[0] | position[1] << 8);
  position += 2;
  return nullptr;
}

CError* CXmlCursor::readU32(uint32_t& out, const char* what) {
  if (CError* e = need(4, what)) return e;
  out = loadU32LE(position);
  position += 4;
  return nullptr;
}

CError* CXmlCursor::take(uint32_t count, const uint8_t*& start, const char* what) {
  if (CError* e = need(count, what)) return e;
  start = position;
  position += count;
  return nullptr;
}

CError* CXmlCursor::readString16(const CXmlStringTable& table, const CString*& out, const char* what) {
  uint16_t id;
  if (CError* e = readU16(id, what)) return e;
  return table.getString(id, out);
}

CError* CXmlCursor::readString32(const CXmlStringTable& table, const CString*& out, const char* what) {
  uint32_t id;
  if (CError* e = readU32(id, what)) return e;
  return table.getString(id, out);
}

} // namespace zel
