#include <gtest/gtest.h>

#include <cstring>

#include "Core/QPAKBlockHead.h"
#include "Core/QPAKEncoder.h"

namespace zel {
namespace {

TEST(QPAKBlockHead, Layout) {
  uint8_t head[kQPAKBlockHeadSize];
  writeQPAKBlockHead(head, 0x64636261, 3, 11);
  // Adler-32 of 03 00 00 00 0B 00 00 00: a = 1 + 3 + 11 = 15, b = 4 * 4 + 4 * 15 = 76.
  const uint8_t expected[] = {'a', 'b', 'c', 'd', 3, 0, 0, 0, 11, 0, 0, 0, 0x0F, 0x00, 0x4C, 0x00};
  EXPECT_EQ(std::memcmp(head, expected, sizeof expected), 0);

  SQPAKBlockHead h;
  ASSERT_EQ(parseQPAKBlockHead(head, sizeof head, 0x64636261, h), EQPAKHead::Ok);
  EXPECT_EQ(h.id, 0x64636261u);
  EXPECT_EQ(h.rawSize, 3u);
  EXPECT_EQ(h.packedSize, 11u);
  EXPECT_EQ(h.storedCheck, 0x004C000Fu);
}

TEST(QPAKBlockHead, EmptyContent) {
  uint8_t head[kQPAKBlockHeadSize];
  writeQPAKBlockHead(head, 0, 0, 0);
  SQPAKBlockHead h;
  ASSERT_EQ(parseQPAKBlockHead(head, sizeof head, 0, h), EQPAKHead::Ok);
  EXPECT_EQ(h.storedCheck, 0x00080001u); // eight zero bytes: a = 1, b = 8
}

TEST(QPAKBlockHead, IdIsCheckedFirst) {
  uint8_t head[kQPAKBlockHeadSize];
  writeQPAKBlockHead(head, 7, 100, 30);
  head[12] ^= 1; // a bad check must not hide a wrong id
  SQPAKBlockHead h;
  EXPECT_EQ(parseQPAKBlockHead(head, kQPAKBlockIdSize, 0, h), EQPAKHead::InvalidId);
  EXPECT_EQ(h.id, 7u);
  EXPECT_EQ(parseQPAKBlockHead(head, sizeof head, 0, h), EQPAKHead::InvalidId);
  EXPECT_EQ(parseQPAKBlockHead(head, kQPAKBlockIdSize, 7, h), EQPAKHead::NeedMore);
  EXPECT_EQ(parseQPAKBlockHead(head, 2, 7, h), EQPAKHead::NeedMore);
}

TEST(QPAKBlockHead, AnyChangedSizeByteFailsTheCheck) {
  uint8_t head[kQPAKBlockHeadSize];
  writeQPAKBlockHead(head, 0, 100, 30);
  for (size_t i = 4; i < 12; ++i) {
    uint8_t bad[kQPAKBlockHeadSize];
    std::memcpy(bad, head, sizeof bad);
    bad[i] ^= 0x40;
    SQPAKBlockHead h;
    ASSERT_EQ(parseQPAKBlockHead(bad, sizeof bad, 0, h), EQPAKHead::HeadCRC) << i;
    EXPECT_EQ(h.storedCheck, 0x03A00083u); // as stored
    EXPECT_NE(h.computedCheck, h.storedCheck);
  }
}

TEST(QPAKBlockHead, SizeLimits) {
  struct SCase {
    uint32_t rawSize, packedSize, limit;
    EQPAKHead expected;
  } cases[] = {
      {kQPAKDefaultRawLimit, 30, kQPAKDefaultRawLimit, EQPAKHead::Ok},
      {kQPAKDefaultRawLimit + 1, 30, kQPAKDefaultRawLimit, EQPAKHead::TooLarge},
      {1000, 1001, 1000, EQPAKHead::Ok},
      {1000, uint32_t(qpakBound(1000)), 1000, EQPAKHead::Ok},
      {1000, uint32_t(qpakBound(1000)) + 1, 1000, EQPAKHead::TooLarge},
      {0x80000000u, 30, 0xFFFFFFFFu, EQPAKHead::TooLarge},
      {100, 0x80000000u, 0xFFFFFFFFu, EQPAKHead::TooLarge},
  };
  for (const SCase& c : cases) {
    uint8_t head[kQPAKBlockHeadSize];
    writeQPAKBlockHead(head, 0, c.rawSize, c.packedSize);
    SQPAKBlockHead h;
    EXPECT_EQ(parseQPAKBlockHead(head, sizeof head, 0, h, c.limit), c.expected) << c.rawSize << " " << c.packedSize;
  }
}

} // namespace
} // namespace zel
