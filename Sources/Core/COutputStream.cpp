#include "Core/COutputStream.h"

#include <cstring>

#include <zlib.h>

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputZipStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/QPAKBlockHead.h"
#include "Core/QPAKEncoder.h"
#include "Core/RawBytes.h"
#include "Core/Utf8.h"

namespace zel {

namespace {

constexpr int32_t kStagingBytes = 512;

template <class Char>
[[nodiscard]] CError* stage(COutputStream& sink, uint8_t* buffer, int32_t capacity, int32_t& used, const Char* text,
              bool terminate, bool reserveWidest) {
  constexpr int32_t widest = kMaxUTF8Bytes<Char>;
  CError* error = nullptr;
  int32_t at = used;
  forEachUTF8(text, terminate, [&](const uint8_t* bytes, int n) {
    if (n == 0) return true;
    const int32_t room = n == 1 && !reserveWidest ? 1 : widest;
    if (capacity - at < room) {
      error = sink.write(buffer, at);
      at = 0;
      if (error) return false;
    }
    std::memcpy(buffer + at, bytes, uint32_t(n));
    at += n;
    return true;
  });
  used = at;
  return error ? ZEL_PASS_ERROR(error, g_emptyString) : nullptr;
}

} // namespace

CError* COutputStream::stageText(COutputStream& sink, uint8_t* buffer, int32_t capacity, int32_t& used,
                                 const char* text, bool terminate, bool reserveWidest) {
  return stage(sink, buffer, capacity, used, text, terminate, reserveWidest);
}

CError* COutputStream::stageText(COutputStream& sink, uint8_t* buffer, int32_t capacity, int32_t& used,
                                 const uint32_t* text, bool terminate, bool reserveWidest) {
  return stage(sink, buffer, capacity, used, text, terminate, reserveWidest);
}

template <class Char>
CError* COutputStream::writeTextStaged(const Char* text, bool terminate) {
  uint8_t buffer[kStagingBytes];
  int32_t used = 0;
  if (CError* e = stage(*this, buffer, kStagingBytes, used, text, terminate, false)) return e;
  if (used == 0) return nullptr;
  CError* e = write(buffer, used);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* COutputStream::writeText(const char* text, bool terminate) { return writeTextStaged(text, terminate); }

CError* COutputStream::writeText(const uint32_t* text, bool terminate) { return writeTextStaged(text, terminate); }

namespace {

[[nodiscard]] CError* writeU32(COutputStream& out, uint32_t value) {
  uint8_t b[4];
  storeU32LE(b, value);
  return out.write(b, 4);
}

} // namespace

CError* COutputStream::writeString(const CString& s) {
  CWriteSeqBuffer utf8;
  if (CError* e = s.isWide() ? utf8.writeText(s.getWideText(), false) : utf8.writeText(s.getText(), false))
    return ZEL_PASS_ERROR(e, g_emptyString);
  const uint32_t size = utf8.getSize();
  // Nothing is stored that readString() would refuse.
  if (size > CInputStream::kMaxStringBytes)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputStream_writeString_StringDataTooLong String length %1 too long in writeString().",
                     CString::fromInt64(size));
  if (CError* e = writeU32(*this, size)) return ZEL_PASS_ERROR(e, g_emptyString);
  return utf8.writeTo(*this);
}

CError* COutputStream::writeCompressedData(const CByteBuffer& content, uint32_t tag) {
  const uint32_t n = content.getSize();
  if (n > uint32_t(INT32_MAX))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputStream_writeCompressedData_TooLarge Compressed data too large (raw size %1).",
                     CString::fromInt64(n));
  uint8_t head[12];
  storeU32LE(head, tag);
  storeU32LE(head + 4, n);
  storeU32LE(head + 8, uint32_t(adler32(1, head + 4, 4)));
  if (CError* e = write(head, sizeof head)) return ZEL_PASS_ERROR(e, g_emptyString);

  COutputZipStream zip;
  CError* error = zip.open(*this, kCompressedDataLevel);
  if (!error) error = zip.write(content.getData(), int32_t(n));
  if (!error) error = zip.close();
  if (!error) return nullptr;
  delete zip.close(); // the first fault is the one reported
  return ZEL_PASS_ERROR(error, g_emptyString);
}

CError* COutputStream::writeCompressedDataQPAK(const CByteBuffer& content, uint32_t id) {
  const uint32_t n = content.getSize();
  // Small contents pack inside the buffer object, on this stack frame.
  CByteBuffer packed;
  int32_t packedSize = -1;
  if (n <= uint32_t(INT32_MAX)) {
    packed.allocate(uint32_t(qpakBound(n)));
    packedSize = compressQPAK(content.getData(), n, packed.getData(), packed.getSize());
  }
  if (packedSize < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_COutputStream_writeCompressedDataQPAK_TooLarge Compressed data too large (raw size %1).",
                     CString::fromInt64(n));
  uint8_t head[kQPAKBlockHeadSize];
  writeQPAKBlockHead(head, id, n, uint32_t(packedSize));
  CError* e = write(head, int32_t(kQPAKBlockHeadSize));
  if (!e) e = write(packed.getData(), packedSize);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* COutputStream::writeBlock(const CByteBuffer& b) {
  CError* e = writeU32(*this, b.getSize());
  if (!e) e = write(b.getData(), int32_t(b.getSize()));
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
