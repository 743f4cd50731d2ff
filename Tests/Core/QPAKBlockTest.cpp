// Compressed blocks in QPAK form: COutputStream::writeCompressedDataQPAK and
// CInputStream::readCompressedDataQPAK.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/QPAKBlockHead.h"
#include "Support/BlockStreams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::join;

// A block head with a valid check, then packed.
Bytes block(uint32_t id, uint32_t rawSize, const Bytes& packed, uint32_t packedSize) {
  Bytes head(kQPAKBlockHeadSize);
  writeQPAKBlockHead(head.data(), id, rawSize, packedSize);
  return join(head, packed);
}
Bytes block(uint32_t id, uint32_t rawSize, const Bytes& packed) {
  return block(id, rawSize, packed, uint32_t(packed.size()));
}

Bytes writeQPAK(const Bytes& content, uint32_t id) {
  return test::writeBlock(&COutputStream::writeCompressedDataQPAK, content, id);
}

// The three roads of the reader: in place from lent bytes, copied from a
// positioned stream, copied from a stream without a position.
enum class ERoad { InPlace, Positioned, Unpositioned };

struct SRead {
  Bytes content;
  std::vector<std::string> lines;
  size_t consumed = 0;
};

SRead readQPAK(ERoad road, const Bytes& bytes, uint32_t id, uint32_t limit = CInputStream::kDefaultRawLimit) {
  SRead r;
  CByteBuffer out;
  if (road == ERoad::Unpositioned) {
    test::ScriptedInput in(bytes);
    r.lines = test::takeLines(in.readCompressedDataQPAK(out, id, limit));
    r.consumed = in.at;
  } else {
    CMemoryReader plain(bytes.data(), int32_t(bytes.size()));
    CMemoryReaderStatic inPlace(bytes.data(), int32_t(bytes.size()));
    CMemoryReader& in = road == ERoad::InPlace ? inPlace : plain;
    r.lines = test::takeLines(in.readCompressedDataQPAK(out, id, limit));
    int64_t position = 0;
    EXPECT_EQ(in.getPosition(position), nullptr);
    r.consumed = size_t(position);
  }
  r.content = test::fromBuffer(out);
  return r;
}

const ERoad kRoads[] = {ERoad::InPlace, ERoad::Positioned, ERoad::Unpositioned};

TEST(QPAKBlock, ByteExamples) {
  Bytes sixteen(16);
  for (int i = 0; i < 16; ++i) sixteen[i] = uint8_t(i);
  const Bytes sevens9(9, 0x07);
  struct SCase {
    const char* name;
    Bytes content;
    Bytes packed;
  } const cases[] = {
      {"empty", {}, {}},
      {"abc", {'a', 'b', 'c'}, {0x35, 0x03, 0x61, 0x62, 0x63, 0, 0, 0, 0, 0, 0}},
      {"sixteen distinct", sixteen, join({0x35, 0x00, 0x00}, sixteen)},
      {"100 sevens", Bytes(100, 0x07),
       join(join(join({0x35, 0x49}, sevens9), {0x95, 0x00, 0x9E, 0x04, 0x10, 0x09, 0x10, 0x1F, 0x0F, 0x09}), sevens9)},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = writeQPAK(c.content, 0);
    EXPECT_EQ(bytes, block(0, uint32_t(c.content.size()), c.packed));
    for (ERoad road : kRoads) {
      SCOPED_TRACE(int(road));
      const SRead r = readQPAK(road, bytes, 0);
      EXPECT_TRUE(r.lines.empty());
      EXPECT_EQ(r.content, c.content);
      EXPECT_EQ(r.consumed, bytes.size());
    }
  }
  // The empty block is the head alone: raw and packed size 0.
  EXPECT_EQ(writeQPAK({}, 0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x08, 0x00}));
}

TEST(QPAKBlock, RoundTrips) {
  const size_t sizes[] = {0, 1, 9, 15, 16, 63, 64, 65, 4096, 65537, (1 << 20) + 7};
  for (test::EMedium medium : {test::EMedium::MemoryInPlace, test::EMedium::Memory, test::EMedium::File}) {
    for (size_t n : sizes) {
      for (bool random : {true, false}) {
        SCOPED_TRACE(testing::Message() << test::mediumName(medium) << " n " << n << (random ? " random" : " runs"));
        const Bytes content = random ? test::randomBytes(n, uint32_t(n)) : test::repetitiveBytes(n, uint32_t(n));
        std::string message;
        EXPECT_EQ(test::roundTrip(&COutputStream::writeCompressedDataQPAK, &CInputStream::readCompressedDataQPAK,
                                  medium, content, 7, message),
                  content);
        EXPECT_EQ(message, "");
      }
    }
  }
}

// Each block leaves the stream right after its packed bytes.
TEST(QPAKBlock, BlocksInARow) {
  const Bytes a = test::repetitiveBytes(5000, 1), b = {'x', 'y'}, c = test::randomBytes(300, 2);
  const Bytes bytes = join(join(join(writeQPAK(a, 1), writeQPAK(b, 2)), writeQPAK({}, 3)), writeQPAK(c, 4));
  for (ERoad road : {ERoad::InPlace, ERoad::Positioned}) {
    SCOPED_TRACE(int(road));
    CMemoryReader plain(bytes.data(), int32_t(bytes.size()));
    CMemoryReaderStatic inPlace(bytes.data(), int32_t(bytes.size()));
    CMemoryReader& in = road == ERoad::InPlace ? inPlace : plain;
    uint32_t id = 1;
    for (const Bytes* expected : {&a, &b, static_cast<const Bytes*>(nullptr), &c}) {
      CByteBuffer out;
      ASSERT_EQ(in.readCompressedDataQPAK(out, id++), nullptr);
      EXPECT_EQ(test::fromBuffer(out), expected ? *expected : Bytes());
    }
    int64_t position = 0;
    ASSERT_EQ(in.getPosition(position), nullptr);
    EXPECT_EQ(position, int64_t(bytes.size()));
  }
}

TEST(QPAKBlock, HeadErrors) {
  const Bytes abc = writeQPAK({'a', 'b', 'c'}, 0);
  Bytes wrongIdBadCheck = writeQPAK({'a'}, 0xFFFFFFFFu);
  wrongIdBadCheck[12] ^= 1; // the id is tested first
  struct SCase {
    const char* name;
    Bytes bytes;
    uint32_t limit;
    const char* message;
    size_t consumed;
  } const cases[] = {
      {"wrong id", wrongIdBadCheck, CInputStream::kDefaultRawLimit,
       "Invalid ID encountered when reading compressed data (expected 0, read -1).", 4},
      {"raw size over the limit", block(0, 1001, Bytes(20, 0)), 1000,
       "Compressed data too large (raw size 1001, packed size 20).", 16},
      {"raw size of 2^31", block(0, 0x80000000u, Bytes(20, 0)), 0xFFFFFFFFu,
       "Compressed data too large (raw size 2147483648, packed size 20).", 16},
      {"packed size beyond any content", block(0, 10, {}, 0xFFFFFFF0u), 0xFFFFFFFFu,
       "Compressed data too large (raw size 10, packed size 4294967280).", 16},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (ERoad road : kRoads) {
      const SRead r = readQPAK(road, c.bytes, 0, c.limit);
      ASSERT_FALSE(r.lines.empty());
      EXPECT_EQ(r.lines[0], c.message);
      EXPECT_EQ(r.consumed, c.consumed); // nothing read past the head
      EXPECT_TRUE(r.content.empty());    // nothing allocated
    }
  }
  // Any changed byte of the sizes fails the head check: 03 00 00 00 0B 00 00
  // 00 stored as 0x004C000F.
  for (size_t i = 4; i < 12; ++i) {
    SCOPED_TRACE(i);
    Bytes bad = abc;
    bad[i] ^= 0x20;
    const SRead r = readQPAK(ERoad::InPlace, bad, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0].substr(0, 75),
              "Invalid CRC encountered when reading compressed data (expected 4980751, rea");
    EXPECT_EQ(r.consumed, 16u);
    EXPECT_TRUE(r.content.empty());
  }
}

TEST(QPAKBlock, DecodingErrors) {
  const Bytes lit8(8, 1), lit9(9, 2);
  struct SCase {
    const char* name;
    Bytes bytes;
    const char* message;
  } const cases[] = {
      {"format nibble 4", block(0, 3, {0x45, 0x03, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}),
       "Invalid uncompressed data (expected 3 bytes, read -6)."},
      {"10 packed bytes for 5 raw", block(0, 5, Bytes(10, 0x35)), "Invalid uncompressed data (expected 5 bytes, read -5)."},
      {"offset 7", block(0, 22, join(join(join({0x35, 0xC8}, lit8), {0x51, 0x00, 0x09}), lit9)),
       "Invalid uncompressed data (expected 22 bytes, read -4)."},
      {"raw size 0 with packed bytes", block(0, 0, {0x35, 0x03, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}),
       "Invalid uncompressed data (expected 0 bytes, read -1)."},
      {"packed size 0 with raw size", block(0, 5, {}), "Invalid uncompressed data (expected 5 bytes, read -1)."},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (ERoad road : kRoads) {
      const SRead r = readQPAK(road, c.bytes, 0);
      ASSERT_FALSE(r.lines.empty());
      EXPECT_EQ(r.lines[0], c.message);
      EXPECT_EQ(r.consumed, c.bytes.size()); // the packed bytes were taken
    }
  }
  // The target keeps the raw size after a failed decode.
  const SRead r = readQPAK(ERoad::InPlace, cases[2].bytes, 0);
  EXPECT_EQ(r.content.size(), 22u);
  EXPECT_EQ(Bytes(r.content.begin(), r.content.begin() + 8), lit8);
}

// Packed bytes that are not all there: the stream's own end-of-data error,
// before the target is sized.
TEST(QPAKBlock, TruncatedBlocks) {
  const Bytes good = writeQPAK(test::repetitiveBytes(4000, 3), 0);
  for (size_t cut : {size_t(17), good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(cut);
    const Bytes bytes(good.begin(), good.begin() + long(cut));
    const std::string left = std::to_string(good.size() - 16);
    struct SExpect {
      ERoad road;
      std::string message;
    } const expectations[] = {
        {ERoad::InPlace, "Premature end of memory resource while skipping (pos 16, count " + left + ", size " +
                             std::to_string(cut) + ")."},
        {ERoad::Positioned, "Premature end of memory resource while reading (pos 16, count " + left + ", size " +
                                std::to_string(cut) + ")."},
        {ERoad::Unpositioned, "end of script"},
    };
    for (const SExpect& e : expectations) {
      SCOPED_TRACE(int(e.road));
      const SRead r = readQPAK(e.road, bytes, 0);
      ASSERT_EQ(r.lines.size(), 3u); // the stream's message and line, then the reader's
      EXPECT_EQ(r.lines[0], e.message);
      EXPECT_NE(r.lines[2].find("Core/CInputStream.cpp"), std::string::npos);
      EXPECT_TRUE(r.content.empty());
    }
  }
  // A head cut short fails with the stream's error as well.
  for (size_t cut : {0, 3, 4, 15}) {
    const SRead r = readQPAK(ERoad::Unpositioned, Bytes(good.begin(), good.begin() + long(cut)), 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "end of script");
  }
}

TEST(QPAKBlock, FailingWritesArePassedOn) {
  CByteBuffer content;
  test::toBuffer(test::repetitiveBytes(1000, 4), content);
  for (int failAt : {0, 1}) { // the head, the packed bytes
    SCOPED_TRACE(failAt);
    test::RecordingOutput out;
    out.failAt = failAt;
    const auto lines = test::takeLines(out.writeCompressedDataQPAK(content, 0));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "sink failed");
    EXPECT_NE(lines[2].find("Core/COutputStream.cpp"), std::string::npos);
  }
}

} // namespace
} // namespace zel
