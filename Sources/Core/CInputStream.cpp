#include "Core/CInputStream.h"

#include <algorithm>
#include <cstring>

#include "Core/CError.h"
#include "Core/CPosStream.h"
#include "Core/RawBytes.h"

namespace zel {

namespace {

// Chunk of the default skip.
constexpr int32_t kSkipChunk = 32768;
// Blocks up to this size are read in one piece; a larger stored count must
// be backed by bytes as they arrive before more memory is taken for it.
constexpr uint32_t kBlockGrowStep = 1u << 20;

CError* readU32(CInputStream& in, uint32_t& value) {
  uint8_t b[4];
  if (CError* e = in.read(b, 4)) return e;
  value = loadU32LE(b);
  return nullptr;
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

CError* CInputStream::checkStoredCount(uint32_t count, const char* message) {
  bool fits = count <= uint32_t(INT32_MAX);
  if (fits) {
    if (auto* positioned = dynamic_cast<CPosStream*>(this)) {
      int64_t position = 0, size = 0;
      CError* e = positioned->getPosition(position);
      if (!e) e = positioned->getSize(size);
      if (e)
        delete e; // no position (a pipe): the bytes are counted as they come
      else
        fits = int64_t(count) <= size - position;
    }
  }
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
  CError* e = n <= kBlockGrowStep ? (out.allocate(n), read(out.getData(), int32_t(n))) : readGrowing(out, n);
  if (e) out.allocate(0);
  return e;
}

CError* CInputStream::readGrowing(CByteBuffer& out, uint32_t n) {
  uint32_t done = 0;
  out.allocate(kBlockGrowStep);
  for (;;) {
    if (CError* e = read(out.getData() + done, int32_t(out.getSize() - done))) return e;
    done = out.getSize();
    if (done == n) return nullptr;
    out.setSize(int32_t(std::min<uint64_t>(uint64_t(done) * 2, n)));
  }
}

} // namespace zel
