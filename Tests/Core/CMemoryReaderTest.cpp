#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;

struct Reader10 : ::testing::Test {
  const Bytes bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CMemoryReaderStatic reader{bytes.data(), 10};

  int64_t position() {
    int64_t p = -1;
    EXPECT_EQ(reader.getPosition(p), nullptr);
    return p;
  }
};

TEST_F(Reader10, ReadPastTheEndFailsAndKeepsThePosition) {
  ASSERT_EQ(reader.setPosition(8), nullptr);
  uint8_t buffer[4] = {};
  EXPECT_EQ(test::takeMessage(reader.read(buffer, 4)),
            "Premature end of memory resource while reading (pos 8, count 4, size 10).");
  EXPECT_EQ(position(), 8);

  uint32_t count = 4;
  ASSERT_EQ(reader.read(buffer, count), nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], 8);
  EXPECT_EQ(buffer[1], 9);
  EXPECT_EQ(position(), 10);
  count = 4;
  ASSERT_EQ(reader.read(buffer, count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(Reader10, ReadUpToTheEndSucceeds) {
  Bytes out(10);
  ASSERT_EQ(reader.read(out.data(), 10), nullptr);
  EXPECT_EQ(out, bytes);
  int64_t size = 0;
  ASSERT_EQ(reader.getSize(size), nullptr);
  EXPECT_EQ(size, 10);
}

TEST_F(Reader10, HostileCountsNeverReachOutsideTheBlock) {
  ASSERT_EQ(reader.setPosition(5), nullptr);
  uint8_t buffer[8] = {};
  // position + count would wrap in 32 bits
  EXPECT_EQ(test::takeMessage(reader.read(buffer, INT_MAX)),
            "Premature end of memory resource while reading (pos 5, count 2147483647, size 10).");
  EXPECT_EQ(reader.read(buffer, -1), nullptr); // below 1 reads nothing
  EXPECT_EQ(reader.read(buffer, INT_MIN), nullptr);
  EXPECT_EQ(test::takeMessage(reader.skip(INT_MAX)),
            "Premature end of memory resource while skipping (pos 5, count 2147483647, size 10).");
  EXPECT_EQ(test::takeMessage(reader.skip(-6)),
            "Premature end of memory resource while skipping (pos 5, count -6, size 10).");
  EXPECT_EQ(position(), 5);
  uint32_t count = UINT32_MAX;
  ASSERT_EQ(reader.read(buffer, count), nullptr);
  EXPECT_EQ(count, 5u);
}

TEST_F(Reader10, SkipMovesWithinTheBlock) {
  EXPECT_EQ(reader.skip(0), nullptr);
  EXPECT_EQ(reader.skip(7), nullptr);
  EXPECT_EQ(reader.skip(-2), nullptr); // back, as a file reader moves
  EXPECT_EQ(position(), 5);
  EXPECT_EQ(reader.skip(5), nullptr); // exactly to the end
  EXPECT_EQ(test::takeMessage(reader.skip(1)), "Premature end of memory resource while skipping (pos 10, count 1, size 10).");
  EXPECT_EQ(position(), 10);
}

TEST_F(Reader10, SetPositionAcceptsZeroToSize) {
  EXPECT_EQ(reader.setPosition(10), nullptr);
  EXPECT_EQ(reader.setPosition(0), nullptr);
  EXPECT_EQ(test::takeMessage(reader.setPosition(11)), "Positioning beyond memory resource end (newpos 11, size 10).");
  EXPECT_EQ(test::takeMessage(reader.setPosition(-1)), "Positioning beyond memory resource end (newpos -1, size 10).");
  EXPECT_EQ(test::takeMessage(reader.setPosition(int64_t(1) << 32)),
            "Positioning beyond memory resource end (newpos 4294967296, size 10).");
  EXPECT_EQ(position(), 0);
}

// What checkStoredCount measures against, as the positioned side gives it.
TEST_F(Reader10, BytesLeftFollowTheReads) {
  uint8_t buffer[4] = {};
  for (const int32_t move : {0, 3, 4, 3}) {
    SCOPED_TRACE(move);
    ASSERT_EQ(reader.read(buffer, move), nullptr);
    int64_t left = -1, size = 0;
    ASSERT_TRUE(static_cast<CInputStream&>(reader).bytesLeft(left));
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(left, size - position());
  }
  EXPECT_EQ(test::takeMessage(reader.checkStoredCount(1, "%1 too many")), "1 too many");
  EXPECT_EQ(reader.setPosition(9), nullptr);
  EXPECT_EQ(reader.checkStoredCount(1, "%1 too many"), nullptr);
}

TEST_F(Reader10, DirectBufferOnlyFromTheStaticReader) {
  ASSERT_EQ(reader.setPosition(3), nullptr);
  EXPECT_EQ(reader.getDirectBuffer(), bytes.data() + 3);
  ASSERT_EQ(reader.setPosition(10), nullptr);
  EXPECT_EQ(reader.getDirectBuffer(), nullptr);

  CMemoryReader plain(bytes.data(), 10);
  EXPECT_EQ(plain.getDirectBuffer(), nullptr);
}

TEST(CMemoryReader, NegativeSizeIsAnEmptyBlock) {
  const uint8_t byte = 1;
  CMemoryReaderStatic reader(&byte, -5);
  int64_t size = -1;
  ASSERT_EQ(reader.getSize(size), nullptr);
  EXPECT_EQ(size, 0);
  uint8_t out[2];
  uint32_t count = 2;
  ASSERT_EQ(reader.read(out, count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reader.getDirectBuffer(), nullptr);
}

} // namespace
} // namespace zel
