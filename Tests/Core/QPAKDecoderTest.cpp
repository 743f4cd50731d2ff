#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Core/QPAKDecoder.h"
#include "Core/QPAKEncoder.h"
#include "Support/ByteConcat.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

using test::concat;

Bytes sequence(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i * 7);
  return b;
}

// Expected output written the plain way: literals appended, references
// copied one byte after another.
struct SExpected {
  Bytes out;
  SExpected& lit(const Bytes& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  SExpected& copy(size_t offset, size_t len) {
    for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - offset]);
    return *this;
  }
};

int32_t decode(const Bytes& packed, Bytes& out) {
  return decompressQPAK(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()));
}

// Offsets spread over the spare bits of a K = 2 and a K = 3 reference and a
// literal token between references.
TEST(QPAKDecoder, Format3CarriesOffsetBits) {
  const Bytes lit2000 = sequence(2000, 1), lit3 = {'x', 'y', 'z'}, lit9 = sequence(9, 100);
  const Bytes packed = concat({
      {0x35},
      {0x00, 0xC0, 0x0F}, lit2000, // 16 + 1984 literals, offset bits 0
      {0x20, 0x7D, 0xC0, 0x00},    // K 2: own 500, spare 110; length 20 + 0; offset 500 << 2 = 2000
      {0x33, 0x20, 0x00, 0xA8},    // K 3: own 128, spare 10101; length 7; offset 128 << 3 | 110 = 1030
      {0x83}, lit3,                // 3 literals, offset bits 10
      {0x55, 0x00},                // K 1: own 1; length 9; offset 1 << 7 | 10 << 5 | 10101 = 213
      {0x09}, lit9,
  });
  SExpected e;
  e.lit(lit2000).copy(2000, 20).copy(1030, 7).lit(lit3).copy(213, 9).lit(lit9);
  Bytes out(e.out.size());
  ASSERT_EQ(decode(packed, out), int32_t(out.size()));
  EXPECT_EQ(out, e.out);
}

void putVarint(Bytes& s, size_t v) {
  for (; v >= 0x80; v >>= 7) s.push_back(uint8_t(v | 0x80));
  s.push_back(uint8_t(v));
}

void putLiterals(Bytes& s, const Bytes& lits, uint32_t offsetBits) {
  const uint8_t token = uint8_t(offsetBits << 6);
  if (lits.size() <= 15) {
    s.push_back(uint8_t(token | lits.size()));
  } else {
    s.push_back(token);
    putVarint(s, lits.size() - 16);
  }
  s.insert(s.end(), lits.begin(), lits.end());
}

// Chunked copies near and far from the output end, with overlapping and
// separate references, against the plain byte-by-byte result.
TEST(QPAKDecoder, CopiesMatchPlainCopies) {
  for (size_t offset : {8, 9, 12, 15, 16, 17, 33}) {
    for (size_t len : {1, 5, 8, 9, 15, 16, 17, 31, 32, 33, 100}) {
      for (size_t tail : {9, 12, 40, 100}) {
        const Bytes lits = sequence(std::max<size_t>(offset, 20), 11), last = sequence(tail, 200);
        Bytes s = {0x31}; // format 3, M 1: lengths 1..15 in the token
        putLiterals(s, lits, offset & 3);
        const uint32_t own = uint32_t(offset >> 2);
        s.push_back(uint8_t((own & 3) << 6 | 0x10 | (len <= 15 ? len : 0)));
        s.push_back(uint8_t(own >> 2));
        if (len > 15) putVarint(s, len - 16);
        putLiterals(s, last, 0);
        SExpected e;
        e.lit(lits).copy(offset, len).lit(last);
        Bytes out(e.out.size());
        ASSERT_EQ(decode(s, out), int32_t(out.size())) << offset << " " << len << " " << tail;
        ASSERT_EQ(out, e.out) << offset << " " << len << " " << tail;
      }
    }
  }
}

TEST(QPAKDecoder, Format2) {
  const Bytes lit8 = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, lit7 = sequence(7, 50);
  const Bytes lit300 = sequence(300, 3);
  struct SCase {
    const char* name;
    Bytes packed;
    Bytes expected;
  } cases[] = {
      // M 4: 8 literals, K 1 own 2 (offset 8) length 8, 7 literals.
      {"short reference", concat({{0x24, 0x08}, lit8, {0x95, 0x00, 0x07}, lit7}),
       SExpected().lit(lit8).copy(8, 8).lit(lit7).out},
      // 300 literals; K 3 own 75 (offset 300) spare 101, length 4 + 15 + 255 + 6;
      // K 1 own 1 (offset 1 << 3 | 101 = 13) length 10; 7 literals.
      {"long reference and spare bits",
       concat({{0x24, 0x00, 0x9C, 0x02}, lit300, {0xF0, 0x12, 0x00, 0xA0, 0xFF, 0x06, 0x57, 0x00, 0x07}, lit7}),
       SExpected().lit(lit300).copy(300, 280).copy(13, 10).lit(lit7).out},
      // A literal count varint of 2^31 + 4 counts 16 + 4.
      {"literal count modulo 2^31", concat({{0x24, 0x00, 0x84, 0x80, 0x80, 0x80, 0x08}, sequence(20, 9)}),
       sequence(20, 9)},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(c.expected.size());
    ASSERT_EQ(decode(c.packed, out), int32_t(out.size()));
    EXPECT_EQ(out, c.expected);
  }
}

const Bytes k100Sevens = concat({{0x35, 0x49},
                                 Bytes(9, 0x07),
                                 {0x95, 0x00, 0x9E, 0x04, 0x10, 0x09, 0x10, 0x1F, 0x0F, 0x09},
                                 Bytes(9, 0x07)});

TEST(QPAKDecoder, ErrorCodes) {
  const Bytes lit8 = sequence(8, 0), lit9 = sequence(9, 0);
  struct SCase {
    const char* name;
    Bytes packed;
    size_t rawSize;
    int32_t expected;
  } cases[] = {
      {"raw size 0 with packed bytes", k100Sevens, 0, kQPAKInvalidCall},
      {"packed size 0 with raw size", {}, 5, kQPAKInvalidCall},
      {"format 3 below 10 bytes", {0x35, 0x03, 'a', 'b', 'c', 0, 0, 0, 0}, 3, kQPAKTooShort},
      {"format 2 below 7 bytes", {0x25, 0x03, 'a', 'b', 'c', 0}, 3, kQPAKTooShort},
      {"literals past the packed end", {0x35, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 15, kQPAKTooShort},
      {"literals past the raw size", {0x35, 0x03, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}, 2, kQPAKOutputOverrun},
      {"reference past the raw size", k100Sevens, 99, kQPAKOutputOverrun},
      {"format 3 offset 7", concat({{0x35, 0xC8}, lit8, {0x51, 0x00, 0x09}, lit9}), 22, kQPAKBadOffset},
      {"offset beyond the output", concat({{0x35, 0xC8}, lit8, {0xD1, 0x00, 0x09}, lit9}), 22, kQPAKBadOffset},
      // M 3 so that the length (3) fits the offset (3).
      {"format 2 offset 3", concat({{0x23, 0xC8}, lit8, {0x11, 0x00, 0x07}, sequence(7, 0)}), 18, kQPAKBadOffset},
      {"format 2 reference longer than offset", concat({{0x24, 0x08}, lit8, {0x96, 0x00, 0x07}, sequence(7, 0)}),
       24, kQPAKBadOffset},
      // Literal tokens in a row push carried bits beyond any output.
      {"offset bits carried past 32 bits",
       concat({{0x35}, {0xC1, 1, 0xC1, 2, 0xC1, 3, 0xC1, 4, 0xC1, 5, 0xC1, 6, 0xC1, 7, 0xC1, 8},
               {0xC1, 9, 0xC1, 10, 0xC1, 11, 0xC1, 12, 0xC1, 13, 0xC1, 14, 0xC1, 15, 0xC1, 16},
               {0xC1, 17, 0xC1, 18, 0xC1, 19, 0x51, 0x00, 0x09}, lit9}),
       33, kQPAKBadOffset},
      {"format 3 exactly 10 bytes", Bytes(10, 0x35), 5, kQPAKIncomplete},
      {"format 2 exactly 7 bytes", Bytes(7, 0x25), 5, kQPAKIncomplete},
      {"stream ends short of the raw size", k100Sevens, 101, kQPAKIncomplete},
      {"format nibble 4", {0x45, 0x03, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}, 3, kQPAKBadFormat},
      {"format nibble 0", {0x05, 0x03, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}, 3, kQPAKBadFormat},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(c.rawSize);
    EXPECT_EQ(decompressQPAK(c.packed.data(), uint32_t(c.packed.size()), out.data(), uint32_t(c.rawSize)),
              c.expected);
  }
}

TEST(QPAKDecoder, InvalidCalls) {
  Bytes packed = k100Sevens, out(100);
  const uint32_t n = uint32_t(packed.size());
  EXPECT_EQ(decompressQPAK(packed.data(), 0x80000000u, out.data(), 100), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK(packed.data(), n, out.data(), 0x80000000u), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK(nullptr, n, out.data(), 100), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK(packed.data(), n, nullptr, 100), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK(packed.data(), n, packed.data(), 100), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK(packed.data(), n, packed.data() + 4, 20), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK3(packed.data(), n, packed.data() + 4, 20), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK2(nullptr, n, out.data(), 100), kQPAKInvalidCall);
  EXPECT_EQ(decompressQPAK(nullptr, 0, nullptr, 0), 0);
}

TEST(QPAKDecoder, DirectCallsTakeTheirOwnLimits) {
  const Bytes ten(10, 0x35), seven(7, 0x25);
  EXPECT_EQ(decompressQPAK3(ten.data(), 10, nullptr, 0), 0);
  EXPECT_EQ(decompressQPAK2(seven.data(), 7, nullptr, 0), 0);
  EXPECT_EQ(decompressQPAK3(seven.data(), 7, nullptr, 0), kQPAKTooShort);
}

TEST(QPAKDecoder, ZeroLengthReferenceAtTheOutputEnd) {
  // M 0 makes a length code of 1 a reference of 0 bytes; it writes nothing.
  const Bytes lit9 = sequence(9, 1);
  const Bytes packed = concat({{0x30, 0x09}, lit9, {0x91, 0x00}, Bytes(9, 0xEE)});
  Bytes out(9);
  ASSERT_EQ(decode(packed, out), 9);
  EXPECT_EQ(out, lit9);
}

TEST(QPAKDecoder, StopsWhenFewerThanTheTailRemain) {
  // The padding after the only literal block is never decoded, whatever it holds.
  const Bytes packed = {0x35, 0x03, 'a', 'b', 'c', 0xFF, 0x31, 0x00, 0x7F, 0x11, 0xC0};
  Bytes out(3);
  ASSERT_EQ(decode(packed, out), 3);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));

  const Bytes packed2 = {0x25, 0x03, 'a', 'b', 'c', 0xFF, 0x31, 0x00};
  ASSERT_EQ(decode(packed2, out), 3);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));
}

// Content with the structures the chunked copies treat apart: runs of short
// periods (offsets 8..15 and below), near and far repeats of short and long
// stretches, and incompressible stretches.
Bytes mixedContent(std::mt19937& rng, size_t n) {
  Bytes b;
  while (b.size() < n) {
    const size_t piece = 1 + rng() % 300;
    switch (rng() % 4) {
    case 0:
      for (size_t i = 0; i < piece; ++i) b.push_back(uint8_t(rng()));
      break;
    case 1: {
      const size_t period = 1 + rng() % 20;
      Bytes unit(period);
      for (uint8_t& u : unit) u = uint8_t(rng() % 4);
      for (size_t i = 0; i < piece; ++i) b.push_back(unit[i % period]);
      break;
    }
    default:
      if (b.size() < 8) break;
      const size_t from = b.size() - 1 - rng() % std::min<size_t>(b.size(), rng() % 2 ? 64 : 100000);
      for (size_t i = 0; i < piece; ++i) b.push_back(b[from + i]);
    }
  }
  b.resize(n);
  return b;
}

// The chunked loop against the checked element decoder on valid streams from
// the encoder and on the same streams damaged: the same result or error code,
// and on success the same bytes.
TEST(QPAKDecoder, ChunkedLoopAgreesWithCheckedDecoder) {
  std::mt19937 rng(34);
  int decoded = 0, failed = 0;
  for (int round = 0; round < 600; ++round) {
    const size_t n = round < 20 ? size_t(round) * 7 : rng() % (round % 10 == 0 ? 70000 : 3000);
    const Bytes content = mixedContent(rng, n);
    Bytes packed(qpakBound(n));
    const int32_t packedSize = compressQPAK(content.data(), uint32_t(n), packed.data(), packed.size());
    ASSERT_GE(packedSize, 0);
    packed.resize(size_t(packedSize));
    if (packed.empty()) continue;

    for (int variant = 0; variant < 8; ++variant) {
      Bytes damaged = packed;
      size_t raw = n;
      switch (variant) {
      case 0:
        break;
      case 1: // a byte or three changed
      case 2:
        for (int i = 0; i < variant * 2 - 1; ++i) damaged[1 + rng() % (damaged.size() - 1)] ^= uint8_t(1 + rng() % 255);
        break;
      case 3: // another minimum reference length
        damaged[0] = uint8_t(0x30 | rng() % 16);
        break;
      case 4: // cut short
        damaged.resize(1 + rng() % damaged.size());
        break;
      case 5: // a raw size off by a little
        raw = n + (rng() % 2 ? 1 : size_t(0)) - (n && rng() % 2 ? 1 : 0) + rng() % 3;
        break;
      case 6: // a token turned into another kind of element
        damaged[1 + rng() % (damaged.size() - 1)] = uint8_t(rng() % 2 ? rng() & 0xCF : rng() | 0x30);
        break;
      default: // random bytes after the head
        for (size_t i = 1; i < damaged.size(); ++i)
          if (rng() % 16 == 0) damaged[i] = uint8_t(rng());
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " variant " << variant);
      Bytes fast(raw), careful(raw);
      const int32_t a = decompressQPAK3(damaged.data(), uint32_t(damaged.size()), fast.data(), uint32_t(raw));
      const int32_t b = decompressQPAK3Careful(damaged.data(), uint32_t(damaged.size()), careful.data(), uint32_t(raw));
      ASSERT_EQ(a, b);
      if (a >= 0) {
        ASSERT_EQ(fast, careful);
        ++decoded;
      } else {
        ++failed;
      }
      if (variant == 0) {
        ASSERT_EQ(fast, content);
      }
    }
  }
  // Both kinds of outcome were really compared.
  EXPECT_GT(decoded, 1000);
  EXPECT_GT(failed, 1000);
}

// Hand-built elements the encoder never writes: a reference straight after a
// reference, literal blocks in a row, zero-length references and lengths
// from the largest minimum, all far from the ends so that the chunked loop
// meets them.
TEST(QPAKDecoder, ChunkedLoopTakesUnwrittenElements) {
  const Bytes lit100 = sequence(100, 3), lit200 = sequence(200, 9);
  struct SCase {
    const char* name;
    Bytes packed;
  } const cases[] = {
      // K 1 references of offsets 25 << 2 (above the literal token's two bits),
      // 22 and 12 (the last with a length varint).
      {"references in a row",
       concat({{0x35, 0x00, 84}, lit100, {0x51, 0x06, 0x92, 0x05, 0x10, 0x03, 0x07, 0x00, 84}, lit100})},
      // The second block's offset bits 11 land above the first's 00: offset 5 << 4 | 12.
      {"literal blocks in a row", concat({{0x35, 0x00, 84}, lit100, {0xC0, 84}, lit100, {0x51, 0x01, 0x00, 84}, lit100})},
      {"zero-length reference", concat({{0x30, 0x00, 84}, lit100, {0x11, 0x03, 0x00, 84}, lit100})},
      // Lengths 29 and 31 at offsets 22 << 2 and 66.
      {"minimum 15", concat({{0x3F, 0x00, 84}, lit100, {0x9F, 0x05, 0x90, 0x10, 0x01, 0x00, 84}, lit100})},
      {"long literal block near the end", concat({{0x35, 0x00, 84}, lit100, {0x92, 0x05, 0x00, 0xB8, 0x01}, lit200})},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    int decoded = 0;
    for (uint32_t raw = 150; raw < 700; ++raw) {
      Bytes fast(raw), careful(raw);
      const int32_t a = decompressQPAK3(c.packed.data(), uint32_t(c.packed.size()), fast.data(), raw);
      const int32_t b = decompressQPAK3Careful(c.packed.data(), uint32_t(c.packed.size()), careful.data(), raw);
      ASSERT_EQ(a, b) << raw;
      if (a >= 0) {
        ASSERT_EQ(fast, careful) << raw;
        ++decoded;
      }
    }
    EXPECT_EQ(decoded, 1); // at its own raw size
  }
}

} // namespace
} // namespace zel
