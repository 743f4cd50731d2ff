// Compressed blocks in zlib form: COutputStream::writeCompressedData and
// CInputStream::readCompressedData.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Support/BlockStreams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::zlibStream;
using test::join;
using test::le32;

constexpr uint32_t kAprs = 0x73727061; // "aprs"
constexpr uint32_t kAdat = 0x74616461; // "adat"

// A block head with a valid check for rawSize, then stream.
Bytes zlibBlock(uint32_t tag, uint32_t rawSize, const Bytes& stream) {
  const Bytes size = le32(rawSize);
  return join(join(join(le32(tag), size), le32(uint32_t(adler32(1, size.data(), 4)))), stream);
}

// Reads one block of the bytes; the whole error (empty on success) goes to lines.
Bytes readBlock(const Bytes& bytes, uint32_t tag, std::vector<std::string>& lines,
                uint32_t limit = CInputStream::kDefaultRawLimit) {
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  CByteBuffer out;
  lines = test::takeLines(in.readCompressedData(out, tag, limit));
  return test::fromBuffer(out);
}

std::string readMessage(const Bytes& bytes, uint32_t tag = kAdat, uint32_t limit = CInputStream::kDefaultRawLimit) {
  std::vector<std::string> lines;
  readBlock(bytes, tag, lines, limit);
  return lines.empty() ? "" : lines.front();
}

TEST(ZlibBlock, EmptyContent) {
  const Bytes expected = {'a', 'd', 'a', 't', 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00,
                          0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(test::writeBlock(&COutputStream::writeCompressedData, {}, kAdat), expected);
  std::vector<std::string> lines;
  EXPECT_TRUE(readBlock(expected, kAdat, lines).empty());
  EXPECT_TRUE(lines.empty());
}

TEST(ZlibBlock, HeadOfAContent) {
  const Bytes content = test::repetitiveBytes(3652, 1);
  const Bytes bytes = test::writeBlock(&COutputStream::writeCompressedData, content, kAprs);
  ASSERT_GT(bytes.size(), 14u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 14),
            (Bytes{'a', 'p', 'r', 's', 0x44, 0x0E, 0x00, 0x00, 0x53, 0x00, 0x3E, 0x01, 0x78, 0x5E}));
  std::vector<std::string> lines;
  EXPECT_EQ(readBlock(bytes, kAprs, lines), content);
  EXPECT_TRUE(lines.empty());
}

TEST(ZlibBlock, RoundTrips) {
  const size_t sizes[] = {0, 1, 63, 64, 65, 4096, 32767, 32768, 32769, 100000, (1 << 20) + 7};
  for (test::EMedium medium : {test::EMedium::Memory, test::EMedium::File}) {
    for (size_t n : sizes) {
      for (bool random : {true, false}) {
        SCOPED_TRACE(testing::Message() << test::mediumName(medium) << " n " << n << (random ? " random" : " runs"));
        const Bytes content = random ? test::randomBytes(n, uint32_t(n)) : test::repetitiveBytes(n, uint32_t(n));
        std::string message;
        EXPECT_EQ(test::roundTrip(&COutputStream::writeCompressedData, &CInputStream::readCompressedData, medium,
                                  content, kAdat, message),
                  content);
        EXPECT_EQ(message, "");
      }
    }
  }
}

// Blocks written elsewhere at other levels (the factory bank's streams begin
// 78 9C) and with stored blocks read the same.
TEST(ZlibBlock, ReadsAnyLevel) {
  const Bytes content = test::repetitiveBytes(70000, 3);
  for (int level : {0, 1, Z_DEFAULT_COMPRESSION, 9}) {
    SCOPED_TRACE(level);
    std::vector<std::string> lines;
    EXPECT_EQ(readBlock(zlibBlock(kAdat, 70000, zlibStream(content, level)), kAdat, lines), content);
    EXPECT_TRUE(lines.empty());
  }
  EXPECT_EQ(zlibStream(content, Z_DEFAULT_COMPRESSION)[1], 0x9C);
}

TEST(ZlibBlock, WrongTagIsRefusedFirst) {
  Bytes bytes = test::writeBlock(&COutputStream::writeCompressedData, {'x'}, kAdat);
  bytes[8] ^= 1; // a bad check too: the tag is tested first
  EXPECT_EQ(readMessage(bytes, kAprs),
            "Invalid ID encountered when reading compressed data (expected 1936879713, read 1952539745).");
  // Tags above 2^31 show as negative numbers.
  EXPECT_EQ(readMessage(join(le32(0xFFFFFFFE), Bytes(16, 0)), 0x80000000u),
            "Invalid ID encountered when reading compressed data (expected -2147483648, read -2).");
}

TEST(ZlibBlock, AnyChangedSizeByteFailsTheHeadCheckBeforeReadingOn) {
  const Bytes good = test::writeBlock(&COutputStream::writeCompressedData, Bytes(100, 'z'), kAdat);
  for (size_t i = 4; i < 8; ++i) {
    SCOPED_TRACE(i);
    Bytes bad = good;
    bad[i] ^= 0x80;
    const Bytes size(bad.begin() + 4, bad.begin() + 8);
    test::ScriptedInput in(bad);
    CByteBuffer out;
    EXPECT_EQ(test::takeMessage(in.readCompressedData(out, kAdat)),
              "Invalid CRC encountered when reading compressed data (expected 26476645, read " +
                  std::to_string(int32_t(adler32(1, size.data(), 4))) + ").");
    EXPECT_EQ(in.at, 12u);          // nothing of the zlib stream read
    EXPECT_EQ(out.getSize(), 0u);   // nothing allocated
  }
}

TEST(ZlibBlock, RawSizeLimits) {
  const Bytes stream = zlibStream({}, 5);
  struct SCase {
    uint32_t rawSize, limit;
    const char* message;
  } const cases[] = {
      {CInputStream::kDefaultRawLimit + 1, CInputStream::kDefaultRawLimit, "Compressed data too large (raw size 268435457)."},
      {1001, 1000, "Compressed data too large (raw size 1001)."},
      {0x80000000u, 0xFFFFFFFFu, "Compressed data too large (raw size 2147483648)."},
      {0xFFFFFFFFu, 0xFFFFFFFFu, "Compressed data too large (raw size 4294967295)."},
      // Within the limit the sizes meet the stream: it is too short.
      {1000, 1000, "Premature end of file."},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.rawSize);
    EXPECT_EQ(readMessage(zlibBlock(kAdat, c.rawSize, stream), kAdat, c.limit), c.message);
  }
}

TEST(ZlibBlock, DamagedStreams) {
  const Bytes content = test::randomBytes(5000, 9);
  const Bytes stream = zlibStream(content, 5);
  const size_t n = stream.size();
  Bytes badTrailer = stream;
  badTrailer[n - 1] ^= 1;
  Bytes badData = stream;
  badData[n / 2] ^= 0x10;
  struct SCase {
    const char* name;
    Bytes bytes;
    const char* message;
  } const cases[] = {
      {"garbage", zlibBlock(kAdat, 5000, Bytes(40, 0xAB)), "zlib inflate error -3 (incorrect header check)."},
      {"no stream", zlibBlock(kAdat, 5000, {}), "Premature end of file."},
      {"cut in the data", zlibBlock(kAdat, 5000, Bytes(stream.begin(), stream.begin() + long(n / 2))), "Premature end of file."},
      {"cut in the trailer", zlibBlock(kAdat, 5000, Bytes(stream.begin(), stream.end() - 2)), "Premature end of file."},
      {"no trailer", zlibBlock(kAdat, 5000, Bytes(stream.begin(), stream.end() - 4)), "Premature end of file."},
      {"bad trailer", zlibBlock(kAdat, 5000, badTrailer), "zlib inflate error -3 (incorrect data check)."},
      {"changed data", zlibBlock(kAdat, 5000, badData), "zlib inflate error -3 (incorrect data check)."},
      // The content ends before the raw size while the source still has
      // bytes: an error, not another inflate that makes no progress.
      {"content shorter", zlibBlock(kAdat, 5001, join(stream, Bytes(100, 0))), "Premature end of file."},
      {"content longer", zlibBlock(kAdat, 4999, stream), "Uncompressed data longer than expected."},
      {"empty content, longer", zlibBlock(kAdat, 0, stream), "Uncompressed data longer than expected."},
      // Header 78 BB asks for a preset dictionary.
      {"dictionary", zlibBlock(kAdat, 5, {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00}), "zlib inflate error 2 ()."},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readMessage(c.bytes), c.message);
  }
}

TEST(ZlibBlock, TruncatedHeadsPassTheSourceErrorOn) {
  const Bytes good = test::writeBlock(&COutputStream::writeCompressedData, {'a'}, kAdat);
  for (size_t cut : {0, 3, 4, 11}) {
    SCOPED_TRACE(cut);
    test::ScriptedInput in(Bytes(good.begin(), good.begin() + long(cut)));
    CByteBuffer out;
    const auto lines = test::takeLines(in.readCompressedData(out, kAdat));
    ASSERT_EQ(lines.size(), 3u); // the source's message and location, then the reader's
    EXPECT_EQ(lines[0], "end of script");
    EXPECT_NE(lines[2].find("Core/CInputStream.cpp"), std::string::npos);
  }
}

TEST(ZlibBlock, ReaderErrorsCarryTheirLocation) {
  std::vector<std::string> lines;
  readBlock(zlibBlock(kAdat, 10, {}), kAdat, lines);
  ASSERT_EQ(lines.size(), 3u); // message, the zip stream's line, the block reader's
  EXPECT_NE(lines[1].find("Core/CInputZipStream.cpp"), std::string::npos);
  EXPECT_NE(lines[2].find("Core/CInputStream.cpp"), std::string::npos);
}

TEST(ZlibBlock, FailingWritesArePassedOn) {
  CByteBuffer content;
  test::toBuffer(test::randomBytes(70000, 2), content);
  // The head, the first full window, the final piece.
  for (int failAt : {0, 1, 2}) {
    SCOPED_TRACE(failAt);
    test::RecordingOutput out;
    out.failAt = failAt;
    const auto lines = test::takeLines(out.writeCompressedData(content, kAdat));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "sink failed");
    EXPECT_NE(lines.back().find("Core/COutputStream.cpp"), std::string::npos);
  }
}

} // namespace
} // namespace zel
