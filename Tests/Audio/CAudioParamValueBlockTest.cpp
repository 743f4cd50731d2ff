// The value-block stream: the 32-byte head, values or ids before items, and
// refusal of blocks no storage could take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CMemoryReader.h"
#include "Support/AudioParams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::join;
using test::le32;
using test::makeBlock;
using test::takeMessage;

// Eight little-endian 32-bit words, so a field's byte offset is 4 times its index: mode is at 12
// and singleElement at 28.
Bytes head(uint32_t group, uint32_t first, uint32_t count, uint32_t mode, uint32_t size, uint32_t type,
           uint32_t singleGroup, uint32_t singleElement) {
  Bytes b;
  for (uint32_t v : {group, first, count, mode, size, type, singleGroup, singleElement}) b = join(b, le32(v));
  return b;
}

// Returns the error text, empty on success. The buffer is passed in separately and has to stay in
// scope as long as the block's values are used.
std::string load(CAudioParamValueBlock::CBuffer& buffer, const Bytes& bytes, CAudioParamValueBlock& block,
                 const void* originator = nullptr) {
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  return takeMessage(CAudioParamValueBlock::load(buffer, in, block, originator));
}

TEST(CAudioParamValueBlock, FloatStream) {
  const std::vector<double> values = {1.5, -2};
  // With a format size of 2 the two values make a single element, which is why the head holds
  // count 1.
  CAudioParamValueBlock block = makeBlock(3, 4, values, 1, {2, 0, 1, 0});
  const Bytes bytes = test::written([&](COutputStream& out) { return block.save(out); });
  EXPECT_EQ(bytes, join(head(3, 4, 1, 1, 2, 0, 1, 0), join(test::f64(1.5), test::f64(-2))));

  // Any non-zero mode and flag reads as set; the originator is the reader's.
  Bytes other = bytes;
  // Changes the low bytes of mode (1 to 5) and singleElement (0 to 7); both must read back as 1.
  other[12] = 5;
  other[28] = 7;
  CAudioParamValueBlock::CBuffer buffer;
  CAudioParamValueBlock back;
  // Only the address matters, as an identity to compare; the stream does not carry it.
  const int me = 0;
  ASSERT_EQ(load(buffer, other, back, &me), "");
  EXPECT_EQ((std::vector<int32_t>{back.group, back.first, back.count, back.mode}), (std::vector<int32_t>{3, 4, 1, 1}));
  EXPECT_EQ(back.format, (CAudioParamFormat{2, 0, 1, 1}));
  EXPECT_EQ(std::vector<double>(back.values, back.values + 2), values);
  EXPECT_EQ(back.originator, &me);

  // back still has values from the previous load, so this also shows that a count of 0 resets the
  // pointer to null.
  ASSERT_EQ(load(buffer, head(0, 0, 0, 0, 1, 0, 0, 0), back), "");
  EXPECT_EQ(back.values, nullptr);
}

// Ids come first, renumbered from 1, then the items; reading back and
// applying gives the same texts.
TEST(CAudioParamValueBlock, StringStream) {
  CAudioParamData source;
  for (const char* t : {"x", "y", "z"}) source.addString(CString(t));
  // The source ids are 1, 2 and 3, so both values refer to "z".
  const std::vector<double> ids = {3, 3};
  const CAudioParamValueBlock block = makeBlock(0, 0, ids, 0, test::stringFormat(), &source);
  const Bytes bytes = test::written([&](COutputStream& out) { return block.save(out); });
  // The shared id is written as two items, 1 and 2, each with its own "z"; the unused "x" and "y"
  // stay out of the stream.
  const Bytes items = join(join(le32(2), join(join(le32(1), le32(1)), test::streamString("z"))),
                           join(join(le32(2), le32(1)), test::streamString("z")));
  EXPECT_EQ(bytes, join(join(head(0, 0, 2, 0, 1, 1, 0, 0), join(le32(1), le32(2))), items));

  CAudioParamValueBlock::CBuffer buffer;
  CAudioParamValueBlock back;
  ASSERT_EQ(load(buffer, bytes, back), "");
  CAudioParamStorage s;
  // The storage must have the string format before the block is applied.
  s.setFormat(test::stringFormat());
  s.applyValues(back);
  EXPECT_EQ(test::groupTexts(s, 0), (std::vector<std::string>{"z", "z"}));
}

TEST(CAudioParamValueBlock, BadStreamsLeaveBlockUnchanged) {
  // Worked numbers: 1000 values of 8 bytes need 8000. 0x10000 x 0x10000 is 4294967296, which 32
  // bits would wrap to 0, so the product has to be formed in a wider type. A head of 31 bytes
  // holds seven whole words, so the eighth fails at 28. One string id ends at 32 + 4 = 36, where
  // the item count is missing.
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"group", head(0x7FFFFFFF, 0, 0, 0, 1, 0, 0, 0), "Invalid value block (group 2147483647, first 0, count 0, esize 1, dtype 0)."},
      {"first + count", head(0, 0x7FFFFFFF, 1, 0, 1, 0, 0, 0), "Invalid value block (group 0, first 2147483647, count 1, esize 1, dtype 0)."},
      {"data type", head(0, 0, 0, 0, 1, 3, 0, 0), "Invalid value block (group 0, first 0, count 0, esize 1, dtype 3)."},
      {"values beyond the data", head(0, 0, 1000, 0, 1, 0, 0, 0), "Data length 8000 too long in readBytes()."},
      {"count x size", head(0, 0, 0x10000, 0, 0x10000, 0, 0, 0), "4294967296 records of 8 bytes are too long for a stream."},
      {"truncated head", Bytes(31), "Premature end of memory resource while reading (pos 28, count 4, size 31)."},
      {"missing items", join(head(0, 0, 1, 0, 1, 1, 0, 0), le32(1)), "Premature end of memory resource while reading (pos 36, count 4, size 36)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioParamValueBlock::CBuffer buffer;
    // Group 5 marks the block, since no case has that group in its head; a partly stored head
    // would overwrite it.
    CAudioParamValueBlock block = makeBlock(5, 0, {}, 0, test::floatFormat());
    EXPECT_EQ(load(buffer, c.bytes, block), c.message);
    EXPECT_EQ(block.group, 5);
    EXPECT_EQ(block.data, nullptr);
  }
}

} // namespace
} // namespace zel
