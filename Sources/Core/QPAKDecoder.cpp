#include "Core/QPAKDecoder.h"

#include <cstddef>
#include <cstring>

#include "Core/RawBytes.h"

namespace zel {

namespace {

constexpr uint32_t kMaxSize = 0x7FFFFFFF;

// Carry bits are kept in 64 bits; a bit that would land at position 32 or
// above can only make an offset that no output reaches, so it is folded into
// this marker instead of being shifted out of range.
constexpr uint64_t kOffsetTooFar = uint64_t(1) << 40;

int32_t checkCall(const uint8_t* packed, uint32_t packedSize, const uint8_t* out, uint32_t rawSize) {
  if (packedSize > kMaxSize || rawSize > kMaxSize || !packed) return kQPAKInvalidCall;
  if (rawSize > 0 && (!out || out == packed || rangesOverlap(packed, packedSize, out, rawSize)))
    return kQPAKInvalidCall;
  return 0;
}

// Up to 5 groups of 7 bits, lowest first. False when the bytes run out.
bool readVarint(const uint8_t*& ip, const uint8_t* end, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 5; ++i) {
    if (ip == end) return false;
    const uint8_t b = *ip++;
    value |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return true;
}

// Chunked copies: while both ends are far enough away, whole chunks are
// copied and the bytes past the element are overwritten by what follows.
template <size_t Chunk>
void copyChunks(uint8_t* op, const uint8_t* src, size_t len) {
  for (size_t i = 0; i < len; i += Chunk) std::memcpy(op + i, src + i, Chunk);
}

size_t roundUp(size_t len, size_t chunk) { return (len + chunk - 1) & ~(chunk - 1); }

// Copies a back reference with the result of a byte-by-byte copy. Chunks no
// wider than the offset read only bytes that are already written.
void copyReference(uint8_t* op, const uint8_t* oend, size_t offset, size_t len) {
  const uint8_t* src = op - offset;
  const size_t room = size_t(oend - op);
  if (offset >= 16 && roundUp(len, 16) <= room) {
    copyChunks<16>(op, src, len);
  } else if (offset >= 8 && roundUp(len, 8) <= room) {
    copyChunks<8>(op, src, len);
  } else if (len <= offset) {
    std::memcpy(op, src, len);
  } else {
    for (size_t i = 0; i < len; ++i) op[i] = src[i];
  }
}

void copyLiterals(uint8_t* op, const uint8_t* oend, const uint8_t* ip, const uint8_t* iend, size_t len) {
  const size_t chunked = roundUp(len, 16);
  if (chunked <= size_t(oend - op) && chunked <= size_t(iend - ip))
    copyChunks<16>(op, ip, len);
  else
    std::memcpy(op, ip, len);
}

template <int Format>
int32_t decode(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  // Elements are decoded while at least this many bytes remain; one element
  // head (token, offset bytes, length varint) always fits in them.
  constexpr size_t kTail = Format == 3 ? 10 : 7;
  constexpr uint64_t kMinOffset = Format == 3 ? 8 : 4;
  if (packedSize < kTail) return kQPAKTooShort;
  if (packedSize == kTail) return rawSize == 0 ? 0 : kQPAKIncomplete;

  const uint32_t minLen = packed[0] & 15u;
  const uint8_t* ip = packed + 1;
  const uint8_t* const iend = packed + packedSize;
  uint8_t* op = out;
  uint8_t* const oend = out + rawSize;
  uint64_t carry = 0;
  uint32_t count = 0;

  for (;;) {
    const uint32_t token = *ip++;
    const uint32_t code = token & 15u;
    const uint32_t k = (token >> 4) & 3u;
    if (k == 0) {
      uint64_t n = code;
      if (code == 0) {
        uint64_t v;
        if (!readVarint(ip, iend, v)) return kQPAKTooShort;
        if (Format == 2) v &= 0x7FFFFFFF;
        n = 16 + v;
      }
      const uint64_t bits = token >> 6;
      if (count < 32)
        carry |= bits << count;
      else if (bits)
        carry |= kOffsetTooFar;
      count = count + 2 < 32 ? count + 2 : 32;
      if (n > uint64_t(iend - ip)) return kQPAKTooShort;
      if (n > uint64_t(oend - op)) return kQPAKOutputOverrun;
      copyLiterals(op, oend, ip, iend, size_t(n));
      ip += n;
      op += n;
    } else {
      // The tail rule leaves at least 6 bytes after the token.
      static_assert(kTail - 1 >= 4);
      static constexpr uint32_t kOffsetMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
      const uint32_t b = loadU32LE(ip) & kOffsetMask[k];
      ip += k;
      const uint32_t p = (b << 2) | (token >> 6);
      uint32_t own, spare, spareBits;
      if (Format == 3) {
        static constexpr uint32_t kOwnBits[4] = {0, 10, 15, 21};
        static constexpr uint32_t kSpareBits[4] = {0, 0, 3, 5};
        own = p & ((1u << kOwnBits[k]) - 1);
        spareBits = kSpareBits[k];
        spare = b >> (8 * k - spareBits);
      } else {
        own = p & 0x7FFFFF;
        spareBits = k == 3 ? 3 : 0;
        spare = k == 3 ? b >> 21 : 0;
      }
      uint64_t offset = carry;
      if (own) offset |= count < 32 ? uint64_t(own) << count : kOffsetTooFar;
      carry = spare;
      count = spareBits;

      uint64_t len = code + minLen - 1;
      if (code == 0) {
        uint64_t extra;
        if (Format == 3) {
          if (!readVarint(ip, iend, extra)) return kQPAKTooShort;
        } else {
          if (ip == iend) return kQPAKTooShort;
          extra = *ip++;
          if (extra == 255) {
            if (ip == iend) return kQPAKTooShort;
            extra += *ip++;
          }
        }
        len = minLen + 15 + extra;
      }
      if (offset > uint64_t(op - out) || offset < kMinOffset) return kQPAKBadOffset;
      if (Format == 2 && len > offset) return kQPAKBadOffset;
      if (len > uint64_t(oend - op)) return kQPAKOutputOverrun;
      copyReference(op, oend, size_t(offset), size_t(len));
      op += len;
    }
    if (size_t(iend - ip) < kTail) break;
  }
  return op == oend ? int32_t(rawSize) : kQPAKIncomplete;
}

} // namespace

int32_t decompressQPAK3(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  return decode<3>(packed, packedSize, out, rawSize);
}

int32_t decompressQPAK2(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  return decode<2>(packed, packedSize, out, rawSize);
}

int32_t decompressQPAK(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (packedSize == 0 && rawSize == 0) return 0;
  if (packedSize == 0 || rawSize == 0) return kQPAKInvalidCall;
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  switch (packed[0] >> 4) {
  case 3:
    return decode<3>(packed, packedSize, out, rawSize);
  case 2:
    return decode<2>(packed, packedSize, out, rawSize);
  default:
    return kQPAKBadFormat;
  }
}

} // namespace zel
