#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Core/QPAKDecoder.h"
#include "Core/QPAKEncoder.h"
#include "Support/ByteConcat.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& content) {
  Bytes out(qpakBound(content.size()));
  const int32_t r = compressQPAK(content.data(), uint32_t(content.size()), out.data(), out.size());
  EXPECT_GE(r, 0);
  out.resize(r < 0 ? 0 : size_t(r));
  return out;
}

Bytes unpack(const Bytes& packed, size_t rawSize) {
  Bytes out(rawSize);
  const int32_t r = decompressQPAK(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(rawSize));
  EXPECT_EQ(r, int32_t(rawSize));
  return out;
}

using test::concat;

struct SExample {
  const char* name;
  Bytes content;
  Bytes packed;
};

TEST(QPAKEncoder, ByteExamples) {
  Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  Bytes sixteen(16);
  for (int i = 0; i < 16; ++i) sixteen[i] = uint8_t(i);
  const Bytes sevens9(9, 0x07);
  const SExample examples[] = {
      {"empty", {}, {}},
      {"abc", {'a', 'b', 'c'}, {0x35, 0x03, 0x61, 0x62, 0x63, 0, 0, 0, 0, 0, 0}},
      {"ten bytes", ten, concat({{0x35, 0x0A}, ten})},
      {"sixteen distinct", sixteen, concat({{0x35, 0x00, 0x00}, sixteen})},
      // 9 literals (offset bits 01), references 9/9, 18/18, 36/36 (extended
      // length), 60/19, closing 9 literals.
      {"100 sevens", Bytes(100, 0x07),
       concat({{0x35, 0x49}, sevens9, {0x95, 0x00, 0x9E, 0x04, 0x10, 0x09, 0x10, 0x1F, 0x0F, 0x09}, sevens9})},
  };
  for (const SExample& e : examples) {
    SCOPED_TRACE(e.name);
    const Bytes packed = pack(e.content);
    EXPECT_EQ(packed, e.packed);
    EXPECT_EQ(unpack(packed, e.content.size()), e.content);
  }
}

TEST(QPAKEncoder, ShortContentsAreOnePaddedLiteralBlock) {
  for (uint32_t n = 1; n < 16; ++n) {
    Bytes content;
    for (uint32_t i = 0; i < n; ++i) content.push_back(uint8_t(0xA0 + i));
    const Bytes packed = pack(content);
    ASSERT_EQ(packed.size(), n <= 9 ? 11u : n + 2) << n;
    EXPECT_EQ(packed[1], n);
    for (size_t i = 2 + n; i < packed.size(); ++i) EXPECT_EQ(packed[i], 0) << n;
  }
}

TEST(QPAKEncoder, InvalidCalls) {
  uint8_t in[32] = {};
  uint8_t out[64];
  EXPECT_EQ(compressQPAK(in, 32, out, size_t(qpakBound(32)) - 1), -1);
  EXPECT_EQ(compressQPAK(nullptr, 32, out, sizeof out), -1);
  EXPECT_EQ(compressQPAK(in, 0x80000000u, out, sizeof out), -1); // no decoder takes it
  EXPECT_EQ(compressQPAK(out, 16, out + 8, 56), -1);             // overlapping
  EXPECT_EQ(compressQPAK(nullptr, 0, nullptr, 0), 0);
}

// Content kinds that drive the encoder through its paths.
enum class EKind { Random, Run, ShortPeriod, Copies, Pixels };

Bytes makeContent(EKind kind, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes c(n);
  switch (kind) {
  case EKind::Random:
    for (auto& b : c) b = uint8_t(rng());
    break;
  case EKind::Run:
    std::fill(c.begin(), c.end(), uint8_t(0x5A));
    break;
  case EKind::ShortPeriod:
    for (size_t i = 0; i < n; ++i) c[i] = uint8_t("pattern!"[i % 8] + (i % 13 == 0));
    break;
  case EKind::Copies: {
    // Literal stretches and copies from near and far back (up to 5 MiB) so
    // that references take 1, 2 and 3 offset bytes and carry bits.
    size_t i = 0;
    while (i < n) {
      const size_t lit = rng() % 24;
      for (size_t k = 0; k < lit && i < n; ++k) c[i++] = uint8_t(rng());
      if (i < 16) continue;
      const uint32_t shift = 3 + rng() % 21;
      const size_t dist = 8 + rng() % (size_t(1) << shift);
      if (dist > i) continue;
      const size_t len = 5 + rng() % ((rng() & 7) ? 20 : 400);
      for (size_t k = 0; k < len && i < n; ++k, ++i) c[i] = c[i - dist];
    }
    break;
  }
  case EKind::Pixels:
    // RGBA rows: a gradient with flat areas and a little noise.
    for (size_t i = 0; i < n; ++i) {
      const size_t px = i / 4, x = px % 256, y = px / 256;
      const int ch = int(i % 4);
      uint8_t v = ch == 3 ? 255 : uint8_t((x * (ch + 1) + y * 3) >> ((x / 64) % 2 ? 8 : 1));
      if ((x + y) % 17 == 0) v = uint8_t(v + rng() % 3);
      c[i] = v;
    }
    break;
  }
  return c;
}

// Sizes at the edges of the encoder: the short form, the 9-byte closing
// literal block, the 16-byte search start, hash table growth (4 * n past
// 8 KiB and up to its 8 MiB cap), and distance rules at 256 KiB and 4 MiB.
const size_t kLengths[] = {0,    1,    2,    7,    8,     9,     10,      15,        16,       17,         18,
                           24,   25,   31,   32,   33,    100,   255,     1000,      2047,     2048,       2049,
                           4096, 4097, 8191, 8193, 65536, 65537, 262145,  1 << 20,   2097153,  (5 << 20) + 3};

TEST(QPAKEncoder, RoundTrips) {
  for (EKind kind : {EKind::Random, EKind::Run, EKind::ShortPeriod, EKind::Copies, EKind::Pixels}) {
    for (size_t n : kLengths) {
      if (n > (1 << 20) && kind != EKind::Copies && kind != EKind::Random) continue;
      SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " n " << n);
      const Bytes content = makeContent(kind, n, uint32_t(n) * 7 + uint32_t(kind));
      const Bytes packed = pack(content);
      ASSERT_LE(packed.size(), qpakBound(n));
      ASSERT_EQ(unpack(packed, n), content);
    }
  }
}

TEST(QPAKEncoder, RepetitiveDataShrinks) {
  const size_t n = 1 << 16;
  EXPECT_LT(pack(makeContent(EKind::Run, n, 1)).size(), n / 100);
  EXPECT_LT(pack(makeContent(EKind::Copies, n, 1)).size(), n * 3 / 4);
}

} // namespace
} // namespace zel
