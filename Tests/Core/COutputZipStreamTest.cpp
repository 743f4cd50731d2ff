#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "Core/COutputZipStream.h"
#include "Support/BlockStreams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::RecordingOutput;

// The content of a whole zlib stream, inflated by zlib's one-shot call.
Bytes inflated(const Bytes& stream, size_t rawSize) {
  Bytes out(rawSize + 1);
  uLongf size = uLongf(out.size());
  EXPECT_EQ(uncompress(out.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
  out.resize(size);
  return out;
}

TEST(COutputZipStream, EmptyStream) {
  struct SCase {
    int32_t level;
    Bytes bytes;
  } const cases[] = {
      {5, {0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {9, {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const SCase& c : cases) {
    RecordingOutput out;
    COutputZipStream zip;
    ASSERT_EQ(zip.open(out, c.level), nullptr);
    EXPECT_EQ(zip.write(nullptr, 0), nullptr);
    ASSERT_EQ(zip.close(), nullptr);
    EXPECT_EQ(out.writes, std::vector<Bytes>{c.bytes});
  }
}

TEST(COutputZipStream, WritesWholeWindowsWhileDataComesIn) {
  const Bytes content = test::randomBytes(150000, 4);
  RecordingOutput out;
  COutputZipStream zip;
  ASSERT_EQ(zip.open(out, 5), nullptr);
  for (size_t at = 0, step = 1; at < content.size(); at += step, step = step * 3 + 1) {
    step = std::min(step, content.size() - at);
    ASSERT_EQ(zip.write(content.data() + at, int32_t(step)), nullptr);
  }
  const std::vector<size_t> during = out.sizes();
  EXPECT_EQ(during, std::vector<size_t>(4, 32768));
  ASSERT_EQ(zip.close(), nullptr);
  ASSERT_EQ(out.writes.size(), 5u); // one final piece
  EXPECT_EQ(inflated(out.all(), content.size()), content);
}

TEST(COutputZipStream, ClosedStreamRefusesWrites) {
  RecordingOutput out;
  COutputZipStream zip;
  const uint8_t byte = 1;
  EXPECT_EQ(test::takeMessage(zip.write(&byte, 1)), "Output stream not specified.");
  EXPECT_EQ(zip.close(), nullptr);
  ASSERT_EQ(zip.open(out, 5), nullptr);
  ASSERT_EQ(zip.close(), nullptr);
  EXPECT_FALSE(zip.isOpen());
  EXPECT_EQ(test::takeMessage(zip.write(&byte, 1)), "Output stream not specified.");
  EXPECT_EQ(zip.close(), nullptr);
  EXPECT_EQ(out.writes.size(), 1u);
}

TEST(COutputZipStream, InvalidLevel) {
  RecordingOutput out;
  COutputZipStream zip;
  EXPECT_EQ(test::takeMessage(zip.open(out, 10)), "zlib deflateInit error -2 ().");
  EXPECT_FALSE(zip.isOpen());
  EXPECT_EQ(zip.close(), nullptr);
  EXPECT_TRUE(out.writes.empty());
}

TEST(COutputZipStream, DestroyingOrReopeningFinishesTheStream) {
  const Bytes abc = {'a', 'b', 'c'};
  RecordingOutput first, second;
  {
    COutputZipStream zip;
    ASSERT_EQ(zip.open(first, 5), nullptr);
    ASSERT_EQ(zip.write(abc.data(), 3), nullptr);
    ASSERT_EQ(zip.open(second, 5), nullptr);
    EXPECT_EQ(inflated(first.all(), 3), abc);
    ASSERT_EQ(zip.write(abc.data(), 2), nullptr);
  }
  EXPECT_EQ(inflated(second.all(), 2), Bytes(abc.begin(), abc.begin() + 2));
}

TEST(COutputZipStream, FailingTargetWrites) {
  const Bytes content = test::randomBytes(40000, 5);
  {
    RecordingOutput out;
    out.failAt = 0;
    COutputZipStream zip;
    ASSERT_EQ(zip.open(out, 5), nullptr);
    const auto lines = test::takeLines(zip.write(content.data(), int32_t(content.size())));
    ASSERT_EQ(lines.size(), 3u); // the target's message and location, then the zip stream's
    EXPECT_EQ(lines[0], "sink failed");
    EXPECT_NE(lines[2].find("Core/COutputZipStream.cpp"), std::string::npos);
    EXPECT_EQ(zip.close(), nullptr); // the rest goes to the target as usual
  }
  {
    RecordingOutput out;
    out.failAt = 1;
    COutputZipStream zip;
    ASSERT_EQ(zip.open(out, 5), nullptr);
    ASSERT_EQ(zip.write(content.data(), int32_t(content.size())), nullptr);
    EXPECT_EQ(test::takeMessage(zip.close()), "sink failed");
    EXPECT_FALSE(zip.isOpen()); // closed all the same
  }
}

} // namespace
} // namespace zel
