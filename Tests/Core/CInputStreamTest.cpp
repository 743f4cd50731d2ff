#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::join;
using test::le32;
using test::ScriptedInput;

// --- stream strings ---------------------------------------------------------------

TEST(CInputStream, ReadStringAcceptsCountsUpToTheLimit) {
  const Bytes atLimit = join(le32(61440), Bytes(61440, 'z'));
  ScriptedInput in(atLimit);
  CString s;
  ASSERT_EQ(in.readString(s), nullptr);
  EXPECT_EQ(s.getLength(), 61440);
  EXPECT_FALSE(s.isWide());
}

TEST(CInputStream, ReadStringRefusesLongCountsAndLeavesTheStringEmpty) {
  struct Case {
    uint32_t count;
    const char* message;
  } const cases[] = {
      {61441, "String length 61441 too long in readString()."},
      {0xFFFFFFFF, "String length 4294967295 too long in readString()."},
  };
  for (const Case& c : cases) {
    ScriptedInput in(join(le32(c.count), Bytes(70000, 'z')));
    CString s("stale");
    EXPECT_EQ(test::takeMessage(in.readString(s)), c.message);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(in.at, 4u); // after the count, nothing allocated for the text
  }
}

TEST(CInputStream, ReadStringOnTruncatedStreamsFailsWithTheReadersError) {
  const Bytes cases[] = {{}, {5, 0}, join(le32(5), {'a', 'b'})};
  for (const Bytes& bytes : cases) {
    ScriptedInput in(bytes);
    CString s("stale");
    const auto lines = test::takeLines(in.readString(s));
    ASSERT_EQ(lines.size(), 3u); // the reader's message and location, then readString's
    EXPECT_EQ(lines[0], "end of script");
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.isWide());
  }
}

TEST(CInputStream, ReadStringSkipsMalformedUTF8) {
  ScriptedInput in(join(le32(5), {'a', 0xC3, 'b', 0xFF, 'c'}));
  CString s;
  ASSERT_EQ(in.readString(s), nullptr);
  EXPECT_STREQ(s.getText(), "abc");
}

TEST(CInputStream, ReadFixedStringCutsAtTheFirstZero) {
  struct Case {
    Bytes bytes;
    uint32_t count;
    const char* text;
  } const cases[] = {
      {{'a', 'b', 0, 'c', 'd'}, 5, "ab"},
      {{'a', 'b', 'c'}, 3, "abc"},
      {{0xE9, 'x'}, 2, "\xE9x"}, // bytes, not UTF-8
      {{}, 0, ""},
  };
  for (const Case& c : cases) {
    ScriptedInput in(c.bytes);
    CString s("stale");
    ASSERT_EQ(in.readFixedString(c.count, s), nullptr);
    EXPECT_STREQ(s.getText(), c.text);
    EXPECT_EQ(in.at, c.bytes.size());
  }
}

TEST(CInputStream, ReadFixedStringRefusesWhatTheStreamCannotHold) {
  ScriptedInput shortInput({'a', 'b'});
  CString s("stale");
  EXPECT_EQ(test::takeMessage(shortInput.readFixedString(3, s)), "end of script");
  EXPECT_TRUE(s.isEmpty());

  const Bytes ten(10, 'x');
  CMemoryReader positioned(ten.data(), 10);
  EXPECT_EQ(test::takeMessage(positioned.readFixedString(11, s)), "String length 11 too long in readFixedString().");
  ScriptedInput unpositioned(ten);
  EXPECT_EQ(test::takeMessage(unpositioned.readFixedString(0x80000000u, s)),
            "String length 2147483648 too long in readFixedString().");
  EXPECT_TRUE(unpositioned.reads.empty());
}

// --- blocks -----------------------------------------------------------------------

TEST(CInputStream, ReadBlockReadsCountThenBytes) {
  ScriptedInput empty(le32(0));
  CByteBuffer b(100); // earlier content is dropped
  ASSERT_EQ(empty.readBlock(b), nullptr);
  EXPECT_EQ(b.getSize(), 0u);

  ScriptedInput three(join(le32(3), {7, 8, 9}));
  ASSERT_EQ(three.readBlock(b), nullptr);
  EXPECT_EQ(Bytes(b.getData(), b.getData() + b.getSize()), (Bytes{7, 8, 9}));
}

TEST(CInputStream, ReadBlockRefusesCountsAPositionedStreamCannotHold) {
  const Bytes bytes = join(le32(100), Bytes(10, 'x'));
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  CByteBuffer b;
  EXPECT_EQ(test::takeMessage(in.readBlock(b)), "Block length 100 too long in readBlock().");
  EXPECT_EQ(b.getSize(), 0u);
  int64_t position;
  EXPECT_EQ(test::takeMessage(in.getPosition(position)), "");
  EXPECT_EQ(position, 4);
}

TEST(CInputStream, ReadBlockRefusesCountsNoReadCanCarry) {
  ScriptedInput in(join(le32(0x80000000u), Bytes(10, 'x')));
  CByteBuffer b;
  EXPECT_EQ(test::takeMessage(in.readBlock(b)), "Block length 2147483648 too long in readBlock().");
  EXPECT_EQ(in.reads, (std::vector<int32_t>{4}));
}

TEST(CInputStream, ReadBlockFromAnUnpositionedStreamGrowsWithTheBytes) {
  // A hostile count costs one first step of memory, not the count.
  ScriptedInput hostile(join(le32(0x7FFFFFFF), Bytes(10, 'x')));
  CByteBuffer b;
  EXPECT_EQ(test::takeMessage(hostile.readBlock(b)), "end of script");
  EXPECT_EQ(hostile.reads, (std::vector<int32_t>{4, 1 << 20}));
  EXPECT_EQ(b.getSize(), 0u);

  // A real large block arrives whole.
  Bytes content((1 << 20) + 5);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7);
  ScriptedInput large(join(le32(uint32_t(content.size())), content));
  ASSERT_EQ(large.readBlock(b), nullptr);
  EXPECT_EQ(Bytes(b.getData(), b.getData() + b.getSize()), content);
  EXPECT_EQ(large.reads, (std::vector<int32_t>{4, 1 << 20, 5}));
}

// --- skip and the counted read -------------------------------------------------------

TEST(CInputStream, DefaultSkipReadsInChunks) {
  struct Case {
    int32_t count;
    std::vector<int32_t> reads;
  } const cases[] = {
      {100000, {32768, 32768, 32768, 1696}},
      {64, {64}},
      {0, {}},
      {-5, {}},
  };
  for (const Case& c : cases) {
    ScriptedInput in(Bytes(100000, 1));
    ASSERT_EQ(in.skip(c.count), nullptr);
    EXPECT_EQ(in.reads, c.reads) << c.count;
  }
  ScriptedInput shortInput(Bytes(10, 1));
  EXPECT_EQ(test::takeMessage(shortInput.skip(11)), "end of script");
}

TEST(CInputStream, DefaultCountedReadReadsAllOrFails) {
  ScriptedInput in({1, 2, 3});
  uint8_t buffer[4];
  uint32_t count = 2;
  ASSERT_EQ(in.read(buffer, count), nullptr);
  EXPECT_EQ(count, 2u);
  count = 2;
  EXPECT_EQ(test::takeMessage(in.read(buffer, count)), "end of script");
}

} // namespace
} // namespace zel
