#pragma once
// The 16-byte head of a QPAK block: id, raw size, packed size and the
// Adler-32 of the two sizes, all little-endian u32. The parser checks an
// untrusted head completely before the reader allocates anything for it.

#include <cstddef>
#include <cstdint>

namespace zel {

constexpr size_t kQPAKBlockHeadSize = 16;
// Bytes of the id at the start of the head; the id is checked before the
// rest of the head is read.
constexpr size_t kQPAKBlockIdSize = 4;
// Default cap of the raw size a reader allocates for one block.
constexpr uint32_t kQPAKDefaultRawLimit = 256u << 20;

// Messages of the block reader; %1 and %2 are signed decimal numbers.
// Id mismatch: %1 the expected id, %2 the id read.
inline constexpr const char* kQPAKMsgInvalidData =
    "@zelstr_CInputStream_readCompressedDataQPAK_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).";
// Head check mismatch: %1 the stored check, %2 the computed one.
inline constexpr const char* kQPAKMsgHeadCRC =
    "@zelstr_CInputStream_readCompressedDataQPAK_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).";
// Decoder failure: %1 the raw size, %2 the decoder's result.
inline constexpr const char* kQPAKMsgInvalidData2 =
    "@zelstr_CInputStream_readCompressedDataQPAK_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).";
// Sizes beyond what the reader will allocate: %1 the raw size, %2 the packed size.
inline constexpr const char* kQPAKMsgTooLarge =
    "@zelstr_CInputStream_readCompressedDataQPAK_TooLarge Compressed data too large (raw size %1, packed size %2).";

struct SQPAKBlockHead {
  uint32_t id = 0;
  uint32_t rawSize = 0;
  uint32_t packedSize = 0;
  uint32_t storedCheck = 0;   // the head check as stored
  uint32_t computedCheck = 0; // the Adler-32 of the stored sizes
};

enum class EQPAKHead {
  Ok,
  NeedMore,    // the id matched; the full head is not yet there
  InvalidId,   // kQPAKMsgInvalidData
  HeadCRC,     // kQPAKMsgHeadCRC
  TooLarge,    // kQPAKMsgTooLarge
};

// [any thread] Fills bytes[0..15] with the head of a block.
void writeQPAKBlockHead(uint8_t* bytes, uint32_t id, uint32_t rawSize, uint32_t packedSize);

// [any thread] Checks a head in the reader's order: the id (needs the first
// 4 bytes; with fewer than 16 available and a matching id: NeedMore), then
// the head check, then the limits: a raw size above rawLimit, or a packed
// size of 2^31 or more or above qpakBound(rawLimit), is TooLarge. head gets
// every field that was available.
EQPAKHead parseQPAKBlockHead(const uint8_t* bytes, size_t available, uint32_t expectedId, SQPAKBlockHead& head,
                             uint32_t rawLimit = kQPAKDefaultRawLimit);

} // namespace zel
