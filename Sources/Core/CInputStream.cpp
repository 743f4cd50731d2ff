#include "Core/CInputStream.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "Core/CError.h"
#include "Core/CInputZipStream.h"
#include "Core/CPosStream.h"
#include "Core/QPAKBlockHead.h"
#include "Core/QPAKDecoder.h"
#include "Core/RawBytes.h"

namespace zel {

namespace {

// Chunk of the default skip.
constexpr int32_t kSkipChunk = 32768;
// Blocks up to this size are read in one piece; a larger stored count must
// be backed by bytes as they arrive before more memory is taken for it.
constexpr uint32_t kBlockGrowStep = 1u << 20;

[[nodiscard]] CError* readU32(CInputStream& in, uint32_t& value) {
  uint8_t b[4];
  if (CError* e = in.read(b, 4)) return e;
  value = loadU32LE(b);
  return nullptr;
}

// Reads n bytes from in into out, which holds the first done of them. Up to
// kBlockGrowStep bytes are read in one piece; beyond that out grows as the
// bytes arrive, so that a count the stream cannot back costs no more memory
// than the bytes that came.
[[nodiscard]] CError* readSized(CInputStream& in, CByteBuffer& out, uint32_t n, uint32_t done = 0) {
  if (done == 0 && n <= kBlockGrowStep) {
    out.allocate(n);
    return in.read(out.getData(), int32_t(n));
  }
  if (done >= n) return nullptr;
  if (done == 0) out.allocate(kBlockGrowStep);
  else out.setSize(int32_t(std::min<uint64_t>(std::max<uint64_t>(uint64_t(done) * 2, kBlockGrowStep), n)));
  for (;;) {
    if (CError* e = in.read(out.getData() + done, int32_t(out.getSize() - done))) return e;
    done = out.getSize();
    if (done == n) return nullptr;
    out.setSize(int32_t(std::min<uint64_t>(uint64_t(done) * 2, n)));
  }
}

} // namespace

CError* CInputStream::skip(int32_t count) {
  if (count < 1) return nullptr;
  CByteBuffer scratch(std::min(count, kSkipChunk));
  const int32_t chunk = int32_t(scratch.getSize());
  for (int32_t left = count; left > 0;) {
    const int32_t n = std::min(left, chunk);
    if (CError* e = read(scratch.getData(), n)) return ZEL_PASS_ERROR(e, g_emptyString);
    left -= n;
  }
  return nullptr;
}

CError* CInputStream::read(uint8_t* buffer, uint32_t& count) {
  // All of the count is read or the read fails; only a count that a single
  // read cannot carry shrinks.
  count = std::min<uint32_t>(count, INT32_MAX);
  return read(buffer, int32_t(count));
}

bool CInputStream::bytesLeft(int64_t& left) {
  auto* positioned = dynamic_cast<CPosStream*>(this);
  if (!positioned) return false;
  int64_t position = 0, size = 0;
  CError* e = positioned->getPosition(position);
  if (!e) e = positioned->getSize(size);
  if (e) {
    delete e;
    return false;
  }
  left = size - position;
  return true;
}

CError* CInputStream::checkStoredCount(uint32_t count, const char* message) {
  bool fits = count <= uint32_t(INT32_MAX);
  // Without a position (a pipe) the bytes are counted as they come.
  int64_t left = 0;
  if (fits && bytesLeft(left)) fits = int64_t(count) <= left;
  return fits ? nullptr : ZEL_ERROR(nullptr, g_emptyString, message, CString::fromInt64(count));
}

CError* CInputStream::readString(CString& out) {
  out.assign("");
  uint32_t n;
  if (CError* e = readU32(*this, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (n > kMaxStringBytes)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                     CString::fromInt64(n));
  if (n == 0) return nullptr;
  CByteBuffer text{int32_t(n)};
  if (CError* e = read(text.getData(), int32_t(n))) return ZEL_PASS_ERROR(e, g_emptyString);
  out.fromUTF8(text.getData(), n);
  return nullptr;
}

CError* CInputStream::readFixedString(uint32_t count, CString& out) {
  out.assign("");
  if (CError* e = checkStoredCount(count, "@zelstr_CInputStream_readFixedString_StringDataTooLong String length %1 too long in readFixedString()."))
    return e;
  auto* chars = static_cast<uint8_t*>(out.setLength(int32_t(count), false));
  if (CError* e = read(chars, int32_t(count))) {
    out.assign("");
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  const void* zero = std::memchr(chars, 0, count);
  if (zero) out.setLength(int32_t(static_cast<const uint8_t*>(zero) - chars), true);
  return nullptr;
}

CError* CInputStream::readBlock(CByteBuffer& out) {
  out.allocate(0);
  uint32_t n;
  if (CError* e = readU32(*this, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = checkStoredCount(n, "@zelstr_CInputStream_readBlock_BlockDataTooLong Block length %1 too long in readBlock()."))
    return e;
  CError* e = readSized(*this, out, n);
  if (e) out.allocate(0);
  return e;
}

CError* CInputStream::skipBlock() {
  uint32_t n;
  if (CError* e = readU32(*this, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = checkStoredCount(n, "@zelstr_CInputStream_skipBlock_BlockDataTooLong Block length %1 too long in skipBlock()."))
    return e;
  return skip(int32_t(n));
}

CError* CInputStream::readBytes(CByteBuffer& out, uint32_t count) {
  out.allocate(0);
  if (CError* e = checkStoredCount(count, "@zelstr_CInputStream_readBytes_DataTooLong Data length %1 too long in readBytes()."))
    return e;
  CError* e = readSized(*this, out, count);
  if (e) out.allocate(0);
  return e;
}

CError* CInputStream::readCompressedData(CByteBuffer& target, uint32_t expectedTag, uint32_t rawLimit) {
  return readCompressedData(target, expectedTag, rawLimit, nullptr);
}

CError* CInputStream::readCompressedData(CByteBuffer& target, uint32_t expectedTag, uint32_t rawLimit,
                                         const CBlockHeadCheck* headCheck) {
  uint8_t head[12];
  if (CError* e = read(head, 4)) return ZEL_PASS_ERROR(e, g_emptyString);
  const uint32_t tag = loadU32LE(head);
  if (tag != expectedTag)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                     CString::fromInt64(int32_t(expectedTag)), CString::fromInt64(int32_t(tag)));
  if (CError* e = read(head + 4, 8)) return ZEL_PASS_ERROR(e, g_emptyString);
  const uint32_t rawSize = loadU32LE(head + 4);
  const uint32_t stored = loadU32LE(head + 8);
  const uint32_t computed = uint32_t(adler32(1, head + 4, 4));
  if (stored != computed)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                     CString::fromInt64(int32_t(stored)), CString::fromInt64(int32_t(computed)));
  // Sizes of 2^31 or more never reach a buffer, whatever the caller allows.
  if (rawSize > std::min<uint32_t>(rawLimit, INT32_MAX))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CInputStream_readCompressedData_TooLarge Compressed data too large (raw size %1).",
                     CString::fromInt64(rawSize));

  CInputZipStream zip;
  CError* error = zip.open(*this);
  uint32_t done = 0;
  if (!error && headCheck && headCheck->check) {
    done = std::min(headCheck->headBytes, rawSize);
    error = readSized(zip, target, done);
    if (!error) error = headCheck->check(target.getData(), done, rawSize);
  }
  if (!error) error = readSized(zip, target, rawSize, done);
  if (!error) error = zip.readEnd();
  CError* closing = zip.close();
  if (error) {
    delete closing; // the first fault is the one reported
    return ZEL_PASS_ERROR(error, g_emptyString);
  }
  return closing ? ZEL_PASS_ERROR(closing, g_emptyString) : nullptr;
}

CError* CInputStream::readCompressedDataQPAK(CByteBuffer& target, uint32_t expectedId, uint32_t rawLimit) {
  uint8_t bytes[kQPAKBlockHeadSize];
  SQPAKBlockHead head;
  if (CError* e = read(bytes, kQPAKBlockIdSize)) return ZEL_PASS_ERROR(e, g_emptyString);
  EQPAKHead state = parseQPAKBlockHead(bytes, kQPAKBlockIdSize, expectedId, head, rawLimit);
  if (state == EQPAKHead::NeedMore) {
    if (CError* e = read(bytes + kQPAKBlockIdSize, kQPAKBlockHeadSize - kQPAKBlockIdSize))
      return ZEL_PASS_ERROR(e, g_emptyString);
    state = parseQPAKBlockHead(bytes, kQPAKBlockHeadSize, expectedId, head, rawLimit);
  }
  switch (state) {
  case EQPAKHead::Ok:
    break;
  case EQPAKHead::NeedMore: // not after a whole head
  case EQPAKHead::InvalidId:
    return ZEL_ERROR(nullptr, g_emptyString, kQPAKMsgInvalidData, CString::fromInt64(int32_t(expectedId)),
                     CString::fromInt64(int32_t(head.id)));
  case EQPAKHead::HeadCRC:
    return ZEL_ERROR(nullptr, g_emptyString, kQPAKMsgHeadCRC, CString::fromInt64(int32_t(head.storedCheck)),
                     CString::fromInt64(int32_t(head.computedCheck)));
  case EQPAKHead::TooLarge:
    return ZEL_ERROR(nullptr, g_emptyString, kQPAKMsgTooLarge, CString::fromInt64(head.rawSize),
                     CString::fromInt64(head.packedSize));
  }
  const uint32_t packedSize = head.packedSize;
  const int32_t count = int32_t(packedSize);

  // The packed bytes: in place when the stream lends them and can say that
  // all of them are there, else a copy.
  const uint8_t* packed = nullptr;
  CByteBuffer copy;
  int64_t left = 0;
  const uint8_t* direct = packedSize ? getDirectBuffer() : nullptr;
  const bool inPlace = direct && bytesLeft(left);
  if (inPlace) {
    if (left < int64_t(packedSize)) {
      // The stream's own end-of-data error; a stream that skips what it
      // said it lacks still gets no decode.
      if (CError* e = skip(count)) return ZEL_PASS_ERROR(e, g_emptyString);
      return ZEL_ERROR(nullptr, g_emptyString, kQPAKMsgInvalidData2, CString::fromInt64(head.rawSize),
                       CString::fromInt64(kQPAKTooShort));
    }
    packed = direct;
  } else {
    if (CError* e = readSized(*this, copy, packedSize)) return ZEL_PASS_ERROR(e, g_emptyString);
    packed = copy.getData();
  }

  target.allocate(head.rawSize);
  const int32_t result = decompressQPAK(packed, packedSize, target.getData(), head.rawSize);
  if (inPlace)
    if (CError* e = skip(count)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (result != int32_t(head.rawSize))
    return ZEL_ERROR(nullptr, g_emptyString, kQPAKMsgInvalidData2, CString::fromInt64(head.rawSize),
                     CString::fromInt64(result));
  return nullptr;
}

} // namespace zel
