#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Support/BlockStreams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::zlibStream;

// Pieces of every size from 1 byte to beyond the 32,768-byte input buffer,
// over a stream that needs several refills.
TEST(CInputZipStream, ReadsInPiecesAcrossRefills) {
  const Bytes content = test::randomBytes(200000, 6);
  const Bytes stream = zlibStream(content, 1);
  ASSERT_GT(stream.size(), 3u * 32768);
  CMemoryReader source(stream.data(), int32_t(stream.size()));
  CInputZipStream zip;
  ASSERT_EQ(zip.open(source), nullptr);
  Bytes back(content.size());
  for (size_t at = 0, step = 1; at < back.size(); at += step, step = step * 2 + 1) {
    step = std::min(step, back.size() - at);
    ASSERT_EQ(zip.read(back.data() + at, int32_t(step)), nullptr) << at;
  }
  EXPECT_EQ(back, content);
  EXPECT_EQ(zip.readEnd(), nullptr);
  EXPECT_EQ(zip.close(), nullptr);
  EXPECT_FALSE(zip.isOpen());
}

TEST(CInputZipStream, ClosedStreamRefusesReads) {
  CInputZipStream zip;
  uint8_t byte;
  EXPECT_EQ(test::takeMessage(zip.read(&byte, 1)), "Input stream not specified.");
  EXPECT_EQ(test::takeMessage(zip.readEnd()), "Input stream not specified.");
  EXPECT_EQ(zip.close(), nullptr);
}

// After the zlib stream ended, every further read fails, whether or not the
// source has bytes left.
TEST(CInputZipStream, ReadsPastTheEndFail) {
  const Bytes abc = {'a', 'b', 'c'};
  for (size_t trailing : {0, 1, 5000}) {
    SCOPED_TRACE(trailing);
    const Bytes stream = test::join(zlibStream(abc, 5), Bytes(trailing, 0x55));
    CMemoryReader source(stream.data(), int32_t(stream.size()));
    CInputZipStream zip;
    ASSERT_EQ(zip.open(source), nullptr);
    uint8_t out[4];
    EXPECT_EQ(test::takeMessage(zip.read(out, 4)), "Premature end of file.");
    EXPECT_EQ(Bytes(out, out + 3), abc);
    EXPECT_EQ(test::takeMessage(zip.read(out, 1)), "Premature end of file.");
    EXPECT_EQ(zip.readEnd(), nullptr); // what was there ended properly
  }
}

TEST(CInputZipStream, SourceErrorsArePassedOn) {
  // The default read with count of an unpositioned stream fails when fewer
  // bytes than asked are left.
  test::ScriptedInput source(zlibStream({'a'}, 5));
  CInputZipStream zip;
  const auto lines = test::takeLines(zip.open(source));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "end of script");
  EXPECT_FALSE(zip.isOpen());
}

TEST(CInputZipStream, ReopeningStartsOver) {
  const Bytes first = zlibStream({'x', 'y'}, 5), second = zlibStream({'z'}, 9);
  CMemoryReader a(first.data(), int32_t(first.size())), b(second.data(), int32_t(second.size()));
  CInputZipStream zip;
  uint8_t out[2];
  ASSERT_EQ(zip.open(a), nullptr);
  ASSERT_EQ(zip.read(out, 1), nullptr);
  ASSERT_EQ(zip.open(b), nullptr);
  ASSERT_EQ(zip.read(out, 1), nullptr);
  EXPECT_EQ(out[0], 'z');
  EXPECT_EQ(zip.readEnd(), nullptr);
}

} // namespace
} // namespace zel
