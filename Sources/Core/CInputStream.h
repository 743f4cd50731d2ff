#pragma once
// A source of bytes. Every fallible operation returns an error that belongs to
// the caller; null means success. A stream has no lock: all members run on
// [any thread] for a stream that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CString.h"

namespace zel {

class CError;

class CInputStream {
public:
  // Longest stream string readString() accepts, in UTF-8 bytes.
  static constexpr uint32_t kMaxStringBytes = 61440;

  virtual ~CInputStream() = default;

  // The stream's next unread bytes, when it keeps them in memory that lives as
  // long as the stream; null otherwise. A caller that consumes bytes from
  // there moves past them with skip().
  virtual const uint8_t* getDirectBuffer() { return nullptr; }
  // Moves past count bytes (nothing below 1) by reading them in chunks of at
  // most 32,768 bytes; positioned streams seek instead.
  virtual CError* skip(int32_t count);
  // Reads exactly count bytes; fewer is an error. A count below 1 reads nothing.
  virtual CError* read(uint8_t* buffer, int32_t count) = 0;
  // Reads up to count bytes and stores how many came. This default reads
  // exactly count bytes or fails; memory and file readers read what is there
  // (0 at the end) without an error.
  virtual CError* read(uint8_t* buffer, uint32_t& count);

  // A u32 byte count and that many bytes of UTF-8 (at most 61,440). The result
  // is 8-bit when every character fits a byte; it is empty after any error.
  CError* readString(CString& out);
  // Exactly count bytes into an 8-bit string, cut at its first zero byte;
  // empty after an error.
  CError* readFixedString(uint32_t count, CString& out);
  // A u32 byte count and that many bytes into out, whose earlier content is
  // dropped. The count is refused when the stream cannot hold that many bytes.
  CError* readBlock(CByteBuffer& out);

private:
  // Refuses a count read from the stream that is above 2^31 - 1 or above the
  // bytes a positioned stream has left; the message names the operation.
  CError* checkStoredCount(uint32_t count, const char* message);
  // Reads n bytes into out, growing it as the bytes arrive, so that a count
  // the stream cannot back costs no more memory than the bytes that came.
  CError* readGrowing(CByteBuffer& out, uint32_t n);
};

} // namespace zel
