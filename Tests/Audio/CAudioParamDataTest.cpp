// Data items of string and raw values: ids, copies and the data-item stream.

#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItemRaw.h"
#include "Core/CMemoryReader.h"
#include "Support/AudioParams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::join;
using test::le32;
using test::streamString;
using test::takeMessage;

TEST(CAudioParamData, AddsCopiesAndLookups) {
  CAudioParamData data;
  CByteBuffer bytes;
  bytes.allocate(3);
  const int32_t text = data.addString(CString("hi"));
  const int32_t raw = data.addRaw(bytes);
  EXPECT_EQ(bytes.getSize(), 0u); // taken over
  const int32_t empty = data.addEmptyRaw();
  EXPECT_EQ((std::vector<int32_t>{text, raw, empty}), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(data.getRaw(raw).getSize(), 3u);

  // Type mismatches and missing ids read as empty.
  EXPECT_STREQ(data.getString(raw).getText(), "");
  EXPECT_EQ(data.getRaw(text).getSize(), 0u);
  EXPECT_STREQ(data.getString(99).getText(), "");

  CAudioParamData other;
  EXPECT_EQ(other.copyItem(text, data), 1);
  EXPECT_EQ(other.copyItem(99, data), 0); // nothing added
  EXPECT_EQ(other.items.count, 1u);
  EXPECT_STREQ(other.getString(1).getText(), "hi");

  data.removeItem(text);
  data.removeItem(text); // missing: ignored
  other.assign(data);
  EXPECT_EQ(other.idCounter, 3u);
  EXPECT_EQ(other.getRaw(2).getSize(), 3u);
  EXPECT_EQ(other.findItem(1), nullptr);
  EXPECT_NE(other.findItem(2), data.findItem(2)); // clones
}

// The stream in ascending id order, a blank read back as empty text, and the
// counter raised to the largest id read.
TEST(CAudioParamData, StreamRoundTripAndCounter) {
  CAudioParamData data;
  data.addString(CString(" "));
  data.addEmptyRaw();
  const Bytes bytes = test::written([&](COutputStream& out) { return data.save(out); });
  EXPECT_EQ(bytes, join(join(join(le32(2), join(le32(1), le32(1))), streamString(" ")),
                        join(join(le32(2), le32(2)), le32(0))));
  CAudioParamData back;
  ASSERT_EQ(test::loadFrom(back, bytes), "");
  EXPECT_STREQ(back.getString(1).getText(), "");
  EXPECT_EQ(back.findItem(2)->getType(), CAudioParamDataItem::kTypeRaw);

  const Bytes ids3and9 = join(join(join(le32(2), join(le32(9), le32(1))), streamString("b")),
                              join(join(le32(3), le32(1)), streamString("a")));
  ASSERT_EQ(test::loadFrom(back, ids3and9), "");
  EXPECT_EQ(back.idCounter, 9u);
  EXPECT_EQ(back.addString(CString("c")), 10);
  EXPECT_STREQ(back.getString(3).getText(), "a");
  EXPECT_EQ(back.findItem(1), nullptr); // the old items went
}

// Bad streams fail and leave the items as they were.
TEST(CAudioParamData, BadStreamsLeaveDataUnchanged) {
  const Bytes good = join(join(le32(1), join(le32(1), le32(1))), streamString("x"));
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"unknown type", join(le32(1), join(le32(1), le32(7))), "Unknown data type 7 encountered"},
      {"truncated item", Bytes(good.begin(), good.end() - 1), "Premature end of memory resource while reading (pos 16, count 1, size 16)."},
      {"huge item count", join(le32(0xFFFFFFFF), Bytes(good.begin() + 4, good.end())), "Premature end of memory resource while reading (pos 17, count 4, size 17)."},
      {"huge raw size", join(le32(1), join(join(le32(1), le32(2)), le32(0x7FFFFFF0))), "Block length 2147483632 too long in readBlock()."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioParamData data;
    data.addString(CString("keep"));
    EXPECT_EQ(test::loadFrom(data, c.bytes), c.message);
    EXPECT_EQ(data.items.count, 1u);
    EXPECT_EQ(data.idCounter, 1u);
    EXPECT_STREQ(data.getString(1).getText(), "keep");
  }
}

// A text no reader would accept is refused when written.
TEST(CAudioParamData, OverlongTextRefusedOnSave) {
  CAudioParamData data;
  data.addString(CString(std::string(CInputStream::kMaxStringBytes + 1, 'a').c_str()));
  test::RecordingOutput out;
  EXPECT_EQ(takeMessage(data.save(out)), "String length 61441 too long in writeString().");
}

} // namespace
} // namespace zel
