#pragma once
// A source of bytes. Every fallible operation returns an error that belongs to
// the caller; null means success. A stream has no lock: all members run on
// [any thread] for a stream that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CString.h"

namespace zel {

class CError;

// A reader's look at the first bytes of a compressed block's content.
struct CBlockHeadCheck {
  uint32_t headBytes = 0;
  // The first min(headBytes, rawSize) content bytes and the raw size the
  // block announces; an error refuses the block.
  CError* (*check)(const uint8_t* head, uint32_t size, uint32_t rawSize) = nullptr;
};

class CInputStream {
public:
  // Longest stream string readString() accepts, in UTF-8 bytes.
  static constexpr uint32_t kMaxStringBytes = 61440;
  // Default cap of the raw size a compressed-block reader takes on.
  static constexpr uint32_t kDefaultRawLimit = 256u << 20;

  virtual ~CInputStream() = default;

  // The stream's next unread bytes, when it keeps them in memory that lives as
  // long as the stream; null otherwise. A caller that consumes bytes from
  // there moves past them with skip().
  virtual const uint8_t* getDirectBuffer() { return nullptr; }
  // Moves past count bytes (nothing below 1) by reading them in chunks of at
  // most 32,768 bytes; positioned streams seek instead.
  [[nodiscard]] virtual CError* skip(int32_t count);
  // Reads exactly count bytes; fewer is an error. A count below 1 reads nothing.
  [[nodiscard]] virtual CError* read(uint8_t* buffer, int32_t count) = 0;
  // Reads up to count bytes and stores how many came. This default reads
  // exactly count bytes or fails; memory and file readers read what is there
  // (0 at the end) without an error.
  [[nodiscard]] virtual CError* read(uint8_t* buffer, uint32_t& count);

  // A u32 byte count and that many bytes of UTF-8 (at most 61,440). The result
  // is 8-bit when every character fits a byte; it is empty after any error.
  [[nodiscard]] CError* readString(CString& out);
  // Exactly count bytes into an 8-bit string, cut at its first zero byte;
  // empty after an error.
  [[nodiscard]] CError* readFixedString(uint32_t count, CString& out);
  // A u32 byte count and that many bytes into out, whose earlier content is
  // dropped. The count is refused when the stream cannot hold that many bytes.
  [[nodiscard]] CError* readBlock(CByteBuffer& out);
  // Exactly count bytes into out, whose earlier content is dropped. The count
  // is refused when the stream cannot hold that many bytes; a stream without
  // a position grows out only as the bytes arrive. For records whose counts
  // come from the stream itself.
  [[nodiscard]] CError* readBytes(CByteBuffer& out, uint32_t count);
  // Moves past a block as readBlock() would read it: a u32 byte count, checked
  // like readBlock's, then that many bytes.
  [[nodiscard]] CError* skipBlock();

  // One compressed block in zlib form: tag, raw size, the Adler-32 of the
  // raw-size bytes, then a zlib stream, which must be the last thing read
  // from this stream (it is read on in pieces of 32,768 bytes). The tag is
  // checked first, then the head check, then the raw size against rawLimit
  // (2^31 or more is always refused); only then does target take memory, as
  // the content arrives. The zlib stream must end, with a valid trailer,
  // exactly after raw-size bytes. On success target holds the content; after
  // an error its size and content are undefined.
  [[nodiscard]] CError* readCompressedData(CByteBuffer& target, uint32_t expectedTag, uint32_t rawLimit = kDefaultRawLimit);
  // The same with headCheck (may be null): the content's first bytes are
  // checked before the rest is inflated, so that a count there refuses the
  // block at the cost of its head.
  [[nodiscard]] CError* readCompressedData(CByteBuffer& target, uint32_t expectedTag, uint32_t rawLimit,
                                           const CBlockHeadCheck* headCheck);
  // One compressed block in QPAK form: id, raw size, packed size, the
  // Adler-32 of the two sizes, then the packed stream. The id is checked
  // first, then the head check, then the sizes against rawLimit. Streams
  // that lend their bytes (getDirectBuffer) and know their size are decoded
  // in place; others are read into a temporary buffer. The packed bytes must
  // all be there before target is sized to the raw size. A decoding failure
  // leaves target at the raw size holding what was decoded.
  [[nodiscard]] CError* readCompressedDataQPAK(CByteBuffer& target, uint32_t expectedId, uint32_t rawLimit = kDefaultRawLimit);

  // Refuses a count read from the stream that is above 2^31 - 1 or above the
  // bytes a positioned stream has left; the message names the operation and
  // takes the count as %1. For records of variable size, count their
  // smallest size.
  [[nodiscard]] CError* checkStoredCount(uint32_t count, const char* message);
  // The bytes a positioned stream has left; false for a stream without a
  // position or size (a pipe). Here through the stream's CPosStream side;
  // a stream that knows its bytes answers directly (it runs for every
  // count a parser checks).
  virtual bool bytesLeft(int64_t& left);
};

} // namespace zel
