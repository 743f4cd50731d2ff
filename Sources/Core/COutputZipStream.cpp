#include "Core/COutputZipStream.h"

#include "Core/CError.h"

namespace zel {

COutputZipStream::COutputZipStream() : buffer(kBufferSize) {}

COutputZipStream::~COutputZipStream() {
  if (CError* e = close()) {
    printError(e);
    delete e;
  }
}

CError* COutputZipStream::open(COutputStream& newTarget, int32_t level) {
  if (CError* e = close()) return ZEL_PASS_ERROR(e, g_emptyString);
  resetState();
  const int result = deflateInit(&zip, level);
  if (result != Z_OK) {
    CError* e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                          CString::fromInt64(result), zlibMessage());
    return e;
  }
  target = &newTarget;
  zip.next_out = buffer.getData();
  zip.avail_out = kBufferSize;
  return nullptr;
}

CError* COutputZipStream::writeWindow(COutputStream& out, int32_t count) {
  zip.next_out = buffer.getData();
  zip.avail_out = kBufferSize;
  CError* e = out.write(buffer.getData(), count);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* COutputZipStream::write(const uint8_t* bytes, int32_t count) {
  if (!target) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputZipStream_write_NoStream Output stream not specified.");
  if (count < 1) return nullptr;
  zip.next_in = const_cast<Bytef*>(bytes);
  zip.avail_in = uInt(count);
  while (zip.avail_in > 0) {
    const int result = deflate(&zip, Z_NO_FLUSH);
    if (result != Z_OK)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                       CString::fromInt64(result), zlibMessage());
    if (zip.avail_out == 0)
      if (CError* e = writeWindow(*target, kBufferSize)) return e;
  }
  return nullptr;
}

CError* COutputZipStream::close() {
  if (!target) return nullptr;
  COutputStream* out = target;
  target = nullptr;
  zip.next_in = nullptr;
  zip.avail_in = 0;
  CError* error = nullptr;
  for (;;) {
    const int result = deflate(&zip, Z_FINISH);
    if (result == Z_STREAM_END) {
      error = writeWindow(*out, kBufferSize - int32_t(zip.avail_out));
      break;
    }
    if (result != Z_OK) {
      error = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                        CString::fromInt64(result), zlibMessage());
      break;
    }
    if (zip.avail_out == 0)
      if ((error = writeWindow(*out, kBufferSize))) break;
  }
  // The zlib state goes back to the pools even when the stream could not be
  // finished.
  const int result = deflateEnd(&zip);
  if (!error && result != Z_OK)
    error = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                      CString::fromInt64(result), zlibMessage());
  return error;
}

} // namespace zel
