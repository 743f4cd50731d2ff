#pragma once
// Encoder of the QPAK packed stream, format 3 with minimum reference length 5
// (first byte 0x35). Tuned for large repetitive pixel data: a 7-way hashed
// match finder with lazy matching and backward extension of matches.

#include <cstddef>
#include <cstdint>

namespace zel {

// [any thread] Size of output storage that always holds the packed form of
// n content bytes: n + 16 + 2 * ((n - 5 * (n / 21) + 15) / 16) - n / 21,
// and 16 for n = 0.
uint64_t qpakBound(uint64_t n);

// [any thread] Packs n content bytes into out, which must hold at least
// qpakBound(n) bytes (capacity). Returns the packed size (0 for n = 0), or
// -1 when the call is invalid: n of 2^31 or more (a raw size no decoder
// accepts), a capacity below the bound, null pointers with n > 0, or
// overlapping content and output.
// The hash table of the match finder comes from the pools for this call.
int32_t compressQPAK(const uint8_t* content, uint32_t n, uint8_t* out, size_t capacity);

} // namespace zel
