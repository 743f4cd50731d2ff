#pragma once
// Decoders of the QPAK packed stream: format 3 (written and read) and
// format 2 (read only). Pure functions over caller-owned memory; every read
// and write stays inside the ranges given, whatever the packed bytes hold.

#include <cstdint>

namespace zel {

// Negative results of the decoders; a non-negative result is the number of
// bytes produced, which equals the raw size on success.
enum EQPAKResult : int32_t {
  kQPAKInvalidCall = -1,   // bad sizes or pointers, see decompressQPAK
  kQPAKTooShort = -2,      // packed stream too short, or a literal block past its end
  kQPAKOutputOverrun = -3, // the output would exceed the raw size
  kQPAKBadOffset = -4,     // offset beyond the output, too small, or (format 2) overlapping
  kQPAKIncomplete = -5,    // the stream ended before the raw size was produced
  kQPAKBadFormat = -6,     // a format nibble other than 2 and 3
};

// [any thread] Decodes a format-3 stream. Call checks: a packed size of 2^31
// or more, a raw size of 2^31 or more, null packed bytes, null output with a
// raw size above 0, or packed and output ranges that overlap give -1.
int32_t decompressQPAK3(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize);

// [any thread] decompressQPAK3 with every element taken by the checked
// element decoder, without the chunked loop that decompressQPAK3 runs while
// far from both ends. The two give the same results, codes and bytes; this
// one is the reference they are compared against.
int32_t decompressQPAK3Careful(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize);

// [any thread] Decodes a format-2 stream; call checks as decompressQPAK3.
int32_t decompressQPAK2(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize);

// [any thread] The block reader's decode: packed size 0 with raw size 0
// gives 0; otherwise -1 for a packed size of 2^31 or more, no packed bytes,
// no output, a raw size below 1 (or of 2^31 or more), overlapping packed and
// output memory, or packed size 0; then the format nibble of byte 0 picks
// decompressQPAK3 or decompressQPAK2, else -6.
int32_t decompressQPAK(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize);

} // namespace zel
