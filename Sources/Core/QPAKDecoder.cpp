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

// Offset fields of a format-3 reference by its offset byte count K: the K
// bytes, the own bits of (bytes << 2 | token >> 6), and the spare bits at the
// top of the last byte.
constexpr uint32_t kByteMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
constexpr uint32_t kOwnMask3[4] = {0, 0x3FF, 0x7FFF, 0x1FFFFF};
constexpr uint32_t kSpareBits3[4] = {0, 0, 3, 5};
constexpr uint32_t kSpareShift3[4] = {0, 8, 13, 19};

// A varint from bytes known to hold all 5 of its groups.
inline uint64_t readVarintUnchecked(const uint8_t*& ip) {
  uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t b = *ip++;
    value |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return value;
}

inline void copy8(uint8_t* op, const uint8_t* src) { std::memcpy(op, src, 8); }
inline void copy16(uint8_t* op, const uint8_t* src) { std::memcpy(op, src, 16); }
inline void copy32(uint8_t* op, const uint8_t* src) {
  copy16(op, src);
  copy16(op + 16, src + 16);
}

// A reference of len bytes at an offset of at least 8, with room for len
// rounded up to 16. Each chunk reads only bytes written before it. Below 16,
// the first 16 bytes are copied in halves; from there the output repeats
// with period 2 x offset (16..30), which allows whole 16-byte chunks.
inline void copyLongReference(uint8_t* op, const uint8_t* src, size_t offset, size_t len) {
  if (offset >= 32) {
    for (size_t i = 0; i < len; i += 32) copy32(op + i, src + i);
  } else if (offset >= 16) {
    for (size_t i = 0; i < len; i += 16) copy16(op + i, src + i);
  } else {
    copy8(op, src);
    copy8(op + 8, src + 8);
    for (size_t i = 16; i < len; i += 16) copy16(op + i, op + i - 2 * offset);
  }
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
  if (chunked <= size_t(oend - op) && chunked <= size_t(iend - ip)) {
    copyChunks<16>(op, ip, len);
  } else if (len >= 32) {
    // Whole chunks, then the last 32 bytes again over the end of them.
    for (size_t i = 0; i < len - 32; i += 32) copy32(op + i, ip + i);
    copy32(op + len - 32, ip + len - 32);
  } else {
    std::memcpy(op, ip, len);
  }
}

// Position and offset carry between elements.
struct SDecodeState {
  const uint8_t* ip;
  uint8_t* op;
  uint64_t carry;
  uint32_t count;
};

// Decodes one element with every check; 0 or a negative result.
template <int Format>
int32_t decodeElement(SDecodeState& s, const uint8_t* iend, uint8_t* out, uint8_t* oend, uint32_t minLen) {
  constexpr uint64_t kMinOffset = Format == 3 ? 8 : 4;
  const uint8_t*& ip = s.ip;
  uint8_t*& op = s.op;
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
    if (s.count < 32)
      s.carry |= bits << s.count;
    else if (bits)
      s.carry |= kOffsetTooFar;
    s.count = s.count + 2 < 32 ? s.count + 2 : 32;
    if (n > uint64_t(iend - ip)) return kQPAKTooShort;
    if (n > uint64_t(oend - op)) return kQPAKOutputOverrun;
    copyLiterals(op, oend, ip, iend, size_t(n));
    ip += n;
    op += n;
    return 0;
  }
  // The tail rule leaves at least 6 bytes after the token.
  static constexpr uint32_t kOffsetMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
  const uint32_t b = loadU32LE(ip) & kOffsetMask[k];
  ip += k;
  const uint32_t p = (b << 2) | (token >> 6);
  uint32_t own, spare, spareBits;
  if (Format == 3) {
    own = p & kOwnMask3[k];
    spareBits = kSpareBits3[k];
    spare = b >> (8 * k - spareBits);
  } else {
    own = p & 0x7FFFFF;
    spareBits = k == 3 ? 3 : 0;
    spare = k == 3 ? b >> 21 : 0;
  }
  uint64_t offset = s.carry;
  if (own) offset |= s.count < 32 ? uint64_t(own) << s.count : kOffsetTooFar;
  s.carry = spare;
  s.count = spareBits;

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
  return 0;
}

// Format 3 while at least kFastRoom bytes remain in both the packed stream
// and the output. Takes only elements that decode without error and leaves
// the state at the start of the first element it does not take, so that
// decodeElement gives that element's result or error exactly as it would
// have without this loop. Within the room every element reads and writes in
// whole chunks: literals are copied 16 or 32 bytes at a time, references 32
// bytes at once when short, and the bytes past an element are overwritten by
// the elements after it.
constexpr size_t kFastRoom = 64;

[[gnu::always_inline]] inline void decodeFast3(SDecodeState& s, const uint8_t* iend, uint8_t* out, uint8_t* oend,
                                                uint32_t minLen) {
  const uint8_t* ip = s.ip;
  uint8_t* op = s.op;
  uint64_t carry = s.carry;
  uint32_t count = s.count;
  // Inside the loop count stays below 10, so no shift leaves 64 bits.
  if (count > 7 || op - out < 8 || size_t(iend - ip) < kFastRoom || size_t(oend - op) < kFastRoom) return;
  const uint8_t* const ilimit = iend - kFastRoom;
  uint8_t* const olimit = oend - kFastRoom;

  while (ip <= ilimit && op <= olimit) {
    uint32_t token = *ip;
    if ((token & 0x30) == 0) {
      // A literal block. Short ones are copied 16 bytes at once; long ones
      // must leave 32 bytes of room behind them in both buffers.
      size_t n = token & 15u;
      const uint8_t* lit = ip + 1;
      if (n != 0) {
        copy16(op, lit);
      } else {
        n = 16 + readVarintUnchecked(lit);
        if (n > size_t(iend - lit) - 32 || n > size_t(oend - op) - 32) break;
        for (size_t i = 0; i < n; i += 32) copy32(op + i, lit + i);
      }
      ip = lit + n;
      op += n;
      carry |= uint64_t(token >> 6) << count;
      count += 2;
      token = *ip;
      // Two literal blocks in a row do not occur in written streams.
      if ((token & 0x30) == 0) break;
    }
    // A reference. The room left after a literal block still holds its head
    // (at most 9 bytes) and 32 bytes of output.
    // The own-bit mask also drops the bytes after the K offset bytes.
    const uint32_t k = (token >> 4) & 3u;
    const uint32_t w = loadU32LE(ip + 1);
    const uint64_t offset = carry | uint64_t(((w << 2) | (token >> 6)) & kOwnMask3[k]) << count;
    const uint8_t* next = ip + 1 + k;
    const uint32_t code = token & 15u;
    size_t len = code + minLen - 1;
    // 8 <= offset <= produced, in one test: at least 8 bytes are produced.
    if (offset - 8 > size_t(op - out) - 8) break;
    const uint8_t* src = op - offset;
    if (code != 0) {
      // At most 15 + 14 bytes.
      if (offset >= 16) {
        copy16(op, src);
        copy16(op + 16, src + 16);
      } else {
        copy8(op, src);
        copy8(op + 8, src + 8);
        copy8(op + 16, src + 16);
        copy8(op + 24, src + 24);
      }
    } else {
      len = minLen + 15 + readVarintUnchecked(next);
      if (len > size_t(oend - op) - 32) break;
      copyLongReference(op, src, offset, len);
    }
    ip = next;
    op += len;
    carry = (w & kByteMask[k]) >> kSpareShift3[k];
    count = kSpareBits3[k];
  }
  s = {ip, op, carry, count};
}

template <int Format, bool Fast>
int32_t decode(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  // Elements are decoded while at least this many bytes remain; one element
  // head (token, offset bytes, length varint) always fits in them.
  constexpr size_t kTail = Format == 3 ? 10 : 7;
  static_assert(kTail - 1 >= 4);
  if (packedSize < kTail) return kQPAKTooShort;
  if (packedSize == kTail) return rawSize == 0 ? 0 : kQPAKIncomplete;

  const uint32_t minLen = packed[0] & 15u;
  const uint8_t* const iend = packed + packedSize;
  uint8_t* const oend = out + rawSize;
  SDecodeState s{packed + 1, out, 0, 0};
  for (;;) {
    if constexpr (Fast) {
      decodeFast3(s, iend, out, oend, minLen);
      if (size_t(iend - s.ip) < kTail) break;
    }
    if (const int32_t r = decodeElement<Format>(s, iend, out, oend, minLen)) return r;
    if (size_t(iend - s.ip) < kTail) break;
  }
  return s.op == oend ? int32_t(rawSize) : kQPAKIncomplete;
}

} // namespace

int32_t decompressQPAK3(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  return decode<3, true>(packed, packedSize, out, rawSize);
}

int32_t decompressQPAK3Careful(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  return decode<3, false>(packed, packedSize, out, rawSize);
}

int32_t decompressQPAK2(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  return decode<2, false>(packed, packedSize, out, rawSize);
}

int32_t decompressQPAK(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t rawSize) {
  if (packedSize == 0 && rawSize == 0) return 0;
  if (packedSize == 0 || rawSize == 0) return kQPAKInvalidCall;
  if (const int32_t r = checkCall(packed, packedSize, out, rawSize)) return r;
  switch (packed[0] >> 4) {
  case 3:
    return decode<3, true>(packed, packedSize, out, rawSize);
  case 2:
    return decode<2, false>(packed, packedSize, out, rawSize);
  default:
    return kQPAKBadFormat;
  }
}

} // namespace zel
