#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/CodePoints.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::RecordingOutput;
using test::cps;
using test::wideOf;

// --- stream strings ---------------------------------------------------------------

struct StringCase {
  const char* name;
  CString text;
  Bytes bytes;
  bool readsWide;
  std::u32string readsBack;
};

TEST(COutputStream, WriteStringBytesAndReadBack) {
  const StringCase cases[] = {
      {"empty", CString(""), {0, 0, 0, 0}, false, U""},
      {"ascii", CString("abc"), {3, 0, 0, 0, 'a', 'b', 'c'}, false, U"abc"},
      {"latin1", CString("\xE9"), {2, 0, 0, 0, 0xC3, 0xA9}, false, U"\u00E9"},
      {"astral", wideOf(U"\U0001F600"), {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}, true, U"\U0001F600"},
      {"surrogate only", wideOf(std::u32string(1, char32_t(0xD800))), {0, 0, 0, 0}, false, U""},
      {"ends at zero", wideOf(std::u32string(U"ab\0cd", 5)), {2, 0, 0, 0, 'a', 'b'}, false, U"ab"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput out;
    ASSERT_EQ(out.writeString(c.text), nullptr);
    EXPECT_EQ(out.all(), c.bytes);

    CMemoryReader in(c.bytes.data(), int32_t(c.bytes.size()));
    CString back("stale");
    ASSERT_EQ(in.readString(back), nullptr);
    EXPECT_EQ(back.isWide(), c.readsWide);
    EXPECT_EQ(cps(back), c.readsBack);
  }
}

TEST(COutputStream, WriteStringRefusesWhatReadStringWouldRefuse) {
  // 30,720 two-byte characters are exactly the reader's limit.
  std::string text(30720, '\xE9');
  RecordingOutput out;
  ASSERT_EQ(out.writeString(CString(text.c_str())), nullptr);
  ASSERT_EQ(out.all().size(), 4u + 61440u);
  const Bytes written = out.all();
  CMemoryReader in(written.data(), int32_t(written.size()));
  CString back;
  EXPECT_EQ(in.readString(back), nullptr);
  EXPECT_EQ(back.getLength(), 30720);

  text += 'a';
  RecordingOutput refused;
  EXPECT_EQ(test::takeMessage(refused.writeString(CString(text.c_str()))),
            "String length 61441 too long in writeString().");
  EXPECT_TRUE(refused.writes.empty());
}

TEST(COutputStream, WriteStringPassesSinkErrorsOn) {
  for (int failAt : {0, 1}) {
    RecordingOutput out;
    out.failAt = failAt;
    const auto lines = test::takeLines(out.writeString(CString("abc")));
    ASSERT_GE(lines.size(), 3u) << failAt; // message, sink location, at least one more
    EXPECT_EQ(lines[0], "sink failed");
  }
}

TEST(COutputStream, WriteBlockIsCountThenBytes) {
  CByteBuffer b(3);
  b.getData()[0] = 7, b.getData()[1] = 8, b.getData()[2] = 9;
  RecordingOutput out;
  ASSERT_EQ(out.writeBlock(b), nullptr);
  EXPECT_EQ(out.all(), (Bytes{3, 0, 0, 0, 7, 8, 9}));
}

// --- text through the staging buffer ------------------------------------------------

struct TextCase {
  const char* name;
  std::u32string text; // 8-bit text when every character fits a byte and wide is false
  bool wide;
  bool terminate;
  std::vector<size_t> writes;
};

template <class Char>
std::vector<Char> zeroTerminated(const std::u32string& text) {
  std::vector<Char> r(text.begin(), text.end());
  r.push_back(0);
  return r;
}

[[nodiscard]] CError* writeTextAs(COutputStream& out, const TextCase& c) {
  if (c.wide) return out.writeText(zeroTerminated<uint32_t>(c.text).data(), c.terminate);
  return out.writeText(zeroTerminated<char>(c.text).data(), c.terminate);
}

TEST(COutputStream, WriteTextSplitsAtTheStagingBuffer) {
  const std::u32string ascii600(600, U'a');
  const std::u32string latin(300, U'\u00E9');
  const TextCase cases[] = {
      {"empty, terminated", U"", false, true, {1}},
      {"empty", U"", false, false, {}},
      {"600 ascii", ascii600, false, false, {512, 88}},
      {"ascii then 300 two-byte", U"a" + latin, false, false, {511, 90}},
      {"512 ascii terminated", std::u32string(512, U'a'), false, true, {512, 1}},
      {"510 then two-byte fits", std::u32string(510, U'a') + U"\u00E9", false, false, {512}},
      {"wide 508 then four-byte fits", std::u32string(508, U'a') + U"\U0001F600", true, false, {512}},
      {"wide 509 then two-byte moves", std::u32string(509, U'a') + U"\u00E9", true, false, {509, 2}},
      {"wide dropped values", std::u32string(U"a") + char32_t(0xDC00) + char32_t(0x110000) + U"b", true, false, {2}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput staged;
    ASSERT_EQ(writeTextAs(staged, c), nullptr);
    EXPECT_EQ(staged.sizes(), c.writes);

    // The write-sequence buffer encodes the same bytes without staging.
    CWriteSeqBuffer direct;
    ASSERT_EQ(writeTextAs(direct, c), nullptr);
    CByteBuffer bytes;
    direct.takeData(bytes);
    EXPECT_EQ(staged.all(), Bytes(bytes.getData(), bytes.getData() + bytes.getSize()));
  }
}

TEST(COutputStream, WriteTextStopsAtAFailingWrite) {
  RecordingOutput out;
  out.failAt = 0;
  const std::string text(600, 'x');
  EXPECT_EQ(test::takeMessage(out.writeText(text.c_str(), false)), "sink failed");
  EXPECT_EQ(out.writes.size(), 1u);
}

} // namespace
} // namespace zel
