#pragma once
// The fixed-size fields of the parameter streams: u32 and f64, little-endian,
// and arrays of them whose counts come from the stream. Every function runs
// on [any thread] for streams that thread owns.

#include <bit>
#include <cstdint>
#include <cstring>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/RawBytes.h"

namespace zel {

static_assert(std::endian::native == std::endian::little, "stream doubles are copied as they lie in memory");

[[nodiscard]] inline CError* writeU32(COutputStream& out, uint32_t value) {
  uint8_t b[4];
  storeU32LE(b, value);
  return out.write(b, 4);
}

[[nodiscard]] inline CError* readU32(CInputStream& in, uint32_t& value) {
  uint8_t b[4];
  if (CError* e = in.read(b, 4)) return e;
  value = loadU32LE(b);
  return nullptr;
}

// n doubles as they lie in memory (little-endian IEEE-754).
[[nodiscard]] inline CError* writeF64s(COutputStream& out, const double* values, uint64_t n) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  // Writes take i32 counts.
  constexpr uint64_t kChunk = uint64_t(1) << 27;
  for (uint64_t done = 0; done < n;) {
    const uint64_t step = n - done < kChunk ? n - done : kChunk;
    if (CError* e = out.write(bytes + done * 8, int32_t(step * 8))) return e;
    done += step;
  }
  return nullptr;
}

// n doubles into values.
[[nodiscard]] inline CError* readF64s(CInputStream& in, double* values, int32_t n) {
  return in.read(reinterpret_cast<uint8_t*>(values), n * 8);
}

// count records of unitBytes each into out. A total the stream cannot hold
// is refused before out takes memory for it (see CInputStream::readBytes).
[[nodiscard]] inline CError* readRecords(CInputStream& in, uint64_t count, uint32_t unitBytes, CByteBuffer& out) {
  const uint64_t total = count * unitBytes; // both below 2^32: no overflow
  if (total > uint64_t(INT32_MAX)) {
    out.allocate(0);
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamStream_readRecords_TooLong %1 records of %2 bytes are too long for a stream.",
                     CString::fromInt64(int64_t(count)), CString::fromInt64(unitBytes));
  }
  return in.readBytes(out, uint32_t(total));
}

// The i-th u32 of bytes read by readRecords.
inline uint32_t recordU32(const CByteBuffer& bytes, uint32_t i) { return loadU32LE(bytes.getData() + 4 * size_t(i)); }

} // namespace zel
