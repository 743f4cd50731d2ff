#include "Core/CFileReader.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "Core/CError.h"

namespace zel {

CError* CFileReader::open(const CString& given, bool writableFile) {
  if (CError* e = close()) return ZEL_PASS_ERROR(e, g_emptyString);
  setPath(given);
  writable = writableFile;
  locked = false;
  if (takeStandard("*", STDIN_FILENO, "stdin")) return nullptr;
  if (const int error = openPath(writableFile ? O_RDWR | O_CREAT : O_RDONLY, true)) {
    if (error == kNotRegular)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileReader_open_NotAFile '%1' is not a regular file.", path);
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).", path,
                     CString::fromInt64(error));
  }
  return nullptr;
}

CError* CFileReader::skip(int32_t count) {
  if (::lseek(descriptor, count, SEEK_CUR) < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).",
                     path, CString::fromInt64(count), CString::fromInt64(errno));
  return nullptr;
}

int CFileReader::readFully(uint8_t* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::read(descriptor, buffer + got, count - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += uint32_t(n);
  }
  return 0;
}

CError* CFileReader::read(uint8_t* buffer, int32_t count) {
  if (count < 1) return nullptr;
  uint32_t got;
  if (const int error = readFully(buffer, uint32_t(count), got))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                     path, CString::fromInt64(count), CString::fromInt64(error));
  if (got < uint32_t(count))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read %3 bytes).",
                     path, CString::fromInt64(count), CString::fromInt64(got));
  return nullptr;
}

CError* CFileReader::read(uint8_t* buffer, uint32_t& count) {
  if (count < 1) return nullptr;
  uint32_t got;
  if (const int error = readFully(buffer, count, got))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                     path, CString::fromInt64(count), CString::fromInt64(error));
  count = got;
  return nullptr;
}

} // namespace zel
