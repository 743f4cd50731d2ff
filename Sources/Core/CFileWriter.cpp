#include "Core/CFileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "Core/CError.h"

namespace zel {

CError* CFileWriter::open(const CString& given, bool append) {
  if (CError* e = close()) return ZEL_PASS_ERROR(e, g_emptyString);
  setPath(given);
  writable = true;
  if (takeStandard("*", STDOUT_FILENO, "stdout") || takeStandard("*e", STDERR_FILENO, "stderr")) return nullptr;
  const int flags = append ? O_WRONLY | O_APPEND | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC;
  if (const int error = openPath(flags))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).", path,
                     CString(append ? "appending" : "rewriting"), CString::fromInt64(error));
  return nullptr;
}

CError* CFileWriter::write(const uint8_t* buffer, int32_t count) {
  if (count < 1) return nullptr;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(descriptor, buffer + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", path,
                       CString::fromInt64(errno));
    }
    if (n == 0)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
                       path, CString::fromInt64(count), CString::fromInt64(done));
    done += int32_t(n);
  }
  return nullptr;
}

CError* CFileWriter::flush() {
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).", path,
                     CString::fromInt64(errno));
  return nullptr;
}

} // namespace zel
