#include "Core/CInputZipStream.h"

#include <algorithm>

#include "Core/CError.h"

namespace zel {

CInputZipStream::CInputZipStream() : buffer(kBufferSize) {}

CInputZipStream::~CInputZipStream() {
  if (CError* e = close()) {
    printError(e);
    delete e;
  }
}

CError* CInputZipStream::fillInput() {
  uint32_t count = kBufferSize;
  if (CError* e = source->read(buffer.getData(), count)) return ZEL_PASS_ERROR(e, g_emptyString);
  zip.next_in = buffer.getData();
  zip.avail_in = std::min<uint32_t>(count, kBufferSize);
  return nullptr;
}

CError* CInputZipStream::open(CInputStream& newSource) {
  if (CError* e = close()) return ZEL_PASS_ERROR(e, g_emptyString);
  resetState();
  source = &newSource;
  ended = false;
  if (CError* e = fillInput()) {
    source = nullptr;
    return e;
  }
  const int result = inflateInit(&zip);
  if (result != Z_OK) {
    source = nullptr;
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                     CString::fromInt64(result), zlibMessage());
  }
  return nullptr;
}

CError* CInputZipStream::inflateInto(uint8_t* out, uint32_t count, uint32_t& produced) {
  zip.next_out = out;
  zip.avail_out = count;
  CError* error = nullptr;
  // Every pass either consumes input, produces output, ends the stream or
  // fails, so damaged or truncated data cannot keep it going.
  while (zip.avail_out > 0 && !ended) {
    if (zip.avail_in == 0) {
      if ((error = fillInput())) break;
      if (zip.avail_in == 0) {
        error = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_read_EOF Premature end of file.");
        break;
      }
    }
    const int result = inflate(&zip, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK) {
      error = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                        CString::fromInt64(result), zlibMessage());
      break;
    }
  }
  produced = count - zip.avail_out;
  return error;
}

CError* CInputZipStream::read(uint8_t* out, int32_t count) {
  if (!source) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_read_NoStream Input stream not specified.");
  if (count < 1) return nullptr;
  uint32_t produced = 0;
  if (CError* e = inflateInto(out, uint32_t(count), produced)) return e;
  // The zlib stream ended before the count; inflating again would make no
  // progress.
  if (produced < uint32_t(count))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_read_EOF Premature end of file.");
  return nullptr;
}

CError* CInputZipStream::readEnd() {
  if (!source) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_read_NoStream Input stream not specified.");
  uint8_t extra;
  uint32_t produced = 0;
  if (CError* e = inflateInto(&extra, 1, produced)) return e;
  if (produced)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_readEnd_TooLong Uncompressed data longer than expected.");
  return nullptr;
}

CError* CInputZipStream::close() {
  if (!source) return nullptr;
  source = nullptr;
  const int result = inflateEnd(&zip);
  if (result != Z_OK)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                     CString::fromInt64(result), zlibMessage());
  return nullptr;
}

} // namespace zel
