// Value storages: the read rule, writing blocks, the default-values grammar
// and the storage stream.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueParser.h"
#include "Core/CMemoryReader.h"
#include "Support/AudioParams.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

using test::Bytes;
using test::floatFormat;
using test::groupTexts;
using test::groupValues;
using test::join;
using test::le32;
using test::makeBlock;
using test::stringFormat;
using test::takeMessage;
using V = std::vector<double>;

// Component k's converter adds 1000 x k, so a misrouted component shows.
class OffsetParser : public CAudioParamValueParser {
public:
  bool parseDefValue(int32_t component, const CString& text, double& value) const override {
    bool ok = false;
    value = text.toDouble(&ok) + 1000.0 * component;
    return ok;
  }
};

// A float storage with defaults d (element size 1) and groups already written.
void prepare(CAudioParamStorage& s, const V& defaults, const std::vector<V>& groups) {
  s.setFormat(floatFormat());
  s.setDefaults(defaults.data(), int32_t(defaults.size()), CAudioParamData());
  for (size_t g = 0; g < groups.size(); ++g) s.applyValues(makeBlock(int32_t(g), 0, groups[g], 1, floatFormat()));
}

TEST(CAudioParamStorage, ReadRule) {
  CAudioParamStorage s;
  prepare(s, {10, 11}, {{1, 2, 3}});
  const struct {
    int32_t group, element;
    double expected;
  } cases[] = {
      {0, 2, 3},    // stored
      {0, 3, 10},   // beyond the group, beyond the defaults: default element 0
      {1, 1, 11},   // missing group: default element 1
      {5, 0, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(s.getValue(c.group, c.element, 0), c.expected) << c.group << "/" << c.element;

  // Emptied by a mode-1 block of count 0: reads as the defaults again.
  s.applyValues(makeBlock(0, 0, {}, 1, floatFormat()));
  EXPECT_EQ(s.getElementCount(0), 0);
  EXPECT_EQ(s.getValue(0, 1, 0), 11);

  CAudioParamStorage none; // no defaults at all
  none.setFormat(floatFormat());
  EXPECT_EQ(none.getValue(0, 0, 0), 0.0);
}

TEST(CAudioParamStorage, ApplyValues) {
  const struct {
    const char* name;
    int32_t group, first;
    V values;
    uint8_t mode;
    int32_t size;
    int32_t groups;
    V group0, group2;
  } cases[] = {
      {"mode 0 keeps the tail", 0, 0, {7, 8}, 0, 1, 1, {7, 8, 3, 4}, {}},
      {"mode 1 drops the tail", 0, 0, {7, 8}, 1, 1, 1, {7, 8}, {}},
      {"mode 0 grows", 0, 3, {7, 8}, 0, 1, 1, {1, 2, 3, 7, 8}, {}},
      {"gap takes per-element defaults", 0, 6, {7}, 0, 1, 1, {1, 2, 3, 4, 10, 10, 7}, {}},
      {"new group, gap filled", 2, 2, {7}, 0, 1, 3, {1, 2, 3, 4}, {10, 11, 7}},
      {"other format ignored", 0, 0, {7, 8}, 1, 2, 1, {1, 2, 3, 4}, {}},
      {"negative first ignored", 0, -1, {7}, 1, 1, 1, {1, 2, 3, 4}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioParamStorage s;
    prepare(s, {10, 11}, {{1, 2, 3, 4}});
    s.applyValues(makeBlock(c.group, c.first, c.values, c.mode, floatFormat(c.size)));
    EXPECT_EQ(s.getGroupCount(), c.groups);
    EXPECT_EQ(groupValues(s, 0), c.group0);
    EXPECT_EQ(groupValues(s, 2), c.group2);
  }
}

// Whether a block would change anything: only a float block of the format
// inside an existing group, its values bit for bit the ones there, does not.
TEST(CAudioParamStorage, IsUnchangedBy) {
  const struct {
    const char* name;
    int32_t group, first;
    V values;
    uint8_t mode;
    int32_t size;
    bool unchanged;
  } cases[] = {
      {"the same values inside", 0, 1, {2, 3}, 0, 1, true},
      {"the same whole group", 0, 0, {1, 2, 3, 4, 0}, 1, 1, true},
      {"an empty block", 0, 4, {}, 0, 1, true},
      {"a value differs", 0, 1, {2, 5}, 0, 1, false},
      {"-0 for 0", 0, 4, {-0.0}, 1, 1, false},
      {"mode 1 drops the tail", 0, 0, {1, 2}, 1, 1, false},
      {"the group grows", 0, 5, {4}, 0, 1, false},
      {"a group not there", 1, 0, {1}, 0, 1, false},
      {"another format", 0, 0, {1, 2}, 0, 2, false},
      {"a re-format", CAudioParamValueBlock::kAllGroups, 0, {1, 2, 3, 4, 0}, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioParamStorage s;
    prepare(s, {10, 11}, {{1, 2, 3, 4, 0}});
    EXPECT_EQ(s.isUnchangedBy(makeBlock(c.group, c.first, c.values, c.mode, floatFormat(c.size))), c.unchanged);
  }
  // String values name items: a block of them always counts as a change.
  CAudioParamStorage s;
  s.setFormat(stringFormat());
  CAudioParamData source;
  const V ids{double(source.addString(CString("a")))};
  s.applyValues(makeBlock(0, 0, ids, 1, stringFormat(), &source));
  EXPECT_FALSE(s.isUnchangedBy(makeBlock(0, 0, groupValues(s, 0), 1, stringFormat(), &s.data)));
}

// A group-9999 block re-formats: one group of its values, which are also the
// defaults, whatever was there; only it reaches an unformatted storage.
TEST(CAudioParamStorage, AllGroupsBlockReformats) {
  CAudioParamStorage s;
  s.applyValues(makeBlock(0, 0, {1}, 0, floatFormat()));
  EXPECT_FALSE(s.formatted);
  EXPECT_EQ(s.getGroupCount(), 0);

  prepare(s, {10}, {{1, 2}, {3}, {4}});
  s.applyValues(makeBlock(CAudioParamValueBlock::kAllGroups, 0, {5, 6, 7, 8, 9, 1}, 0, floatFormat(2)));
  EXPECT_EQ(s.format, floatFormat(2));
  EXPECT_EQ(s.getGroupCount(), 1);
  EXPECT_EQ(groupValues(s, 0), (V{5, 6, 7, 8, 9, 1}));
  EXPECT_EQ(s.getDefaultElementCount(), 3);
  EXPECT_EQ(s.getValue(4, 2, 1), 1);
}

// A block whose elements hold no values passes any size bound; it is refused
// before it can format a storage or fill a gap of up to 2^31 elements.
TEST(CAudioParamStorage, BlockOfElementSizeZeroIsRefused) {
  CAudioParamStorage s;
  s.applyValues(makeBlock(CAudioParamValueBlock::kAllGroups, 0, {}, 0, floatFormat(0)));
  EXPECT_FALSE(s.formatted);

  prepare(s, {10}, {{1, 2}});
  s.applyValues(makeBlock(CAudioParamValueBlock::kAllGroups, INT32_MAX - 1, {}, 0, floatFormat(0)));
  s.applyValues(makeBlock(0, INT32_MAX - 1, {}, 0, floatFormat(0)));
  EXPECT_EQ(s.format, floatFormat());
  EXPECT_EQ(groupValues(s, 0), (V{1, 2}));
}

// String values own their items: a write copies the block's items, drops the
// overwritten ones and fills gaps with copies of the default item.
TEST(CAudioParamStorage, StringValuesOwnTheirItems) {
  CAudioParamData source;
  const V def = {double(source.addString(CString("def")))};
  CAudioParamStorage s;
  s.setFormat(stringFormat());
  s.setDefaults(def.data(), 1, source);
  const V ab = {double(source.addString(CString("a"))), double(source.addString(CString("b")))};
  s.applyValues(makeBlock(0, 2, ab, 0, stringFormat(), &source));
  EXPECT_EQ(groupTexts(s, 0), (std::vector<std::string>{"def", "def", "a", "b"}));
  EXPECT_EQ(s.data.items.count, 5u); // the default's item and one per element

  s.applyValues(makeBlock(0, 1, {ab[1]}, 1, stringFormat(), &source));
  EXPECT_EQ(groupTexts(s, 0), (std::vector<std::string>{"def", "b"}));
  EXPECT_EQ(s.data.items.count, 3u);
  s.setGroupCount(0);
  EXPECT_EQ(s.data.items.count, 1u); // the default's
  EXPECT_STREQ(s.data.getString(int32_t(s.getValue(0, 0, 0))).getText(), "def");
}

TEST(CAudioParamStorage, ClampTakesBoundsInEitherOrder) {
  CAudioParamStorage s;
  s.setFormat(floatFormat(2));
  s.applyValues(makeBlock(0, 0, {-5, 50, 5, -50}, 0, floatFormat(2)));
  const double minimums[] = {0, 10}, maximums[] = {1, -10};
  s.clampValues(minimums, maximums);
  EXPECT_EQ(groupValues(s, 0), (V{0, 10, 1, -10}));
}

TEST(CAudioParamStorage, ParseDefValues) {
  const OffsetParser parser;
  const struct {
    const char* text;
    CAudioParamFormat format;
    std::string message;
    std::vector<V> groups;
  } cases[] = {
      {"100", floatFormat(), "", {{100}}},
      {"620,168", floatFormat(), "", {{620, 168}}},
      {"1 2,3 4;5 6,7 8", floatFormat(2), "", {{1, 1002, 3, 1004}, {5, 1006, 7, 1008}}},
      {"1 2,3", floatFormat(2), "Not enough default elements at pos 5.", {}},
      {"1,2 3", floatFormat(2), "Not enough default elements at pos 1.", {}},
      {"1 2 3", floatFormat(2), "Default values parsing error.", {}},
      {"1,x", floatFormat(), "Default values parsing error.", {}},
      {"1 2", floatFormat(), "Default values parsing error.", {}}, // a blank belongs to the token
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CAudioParamStorage s;
    EXPECT_EQ(takeMessage(s.parseDefValues(CString(c.text), c.format, &parser)), c.message);
    EXPECT_TRUE(s.formatted);
    ASSERT_EQ(size_t(s.getGroupCount()), c.groups.size());
    for (size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(groupValues(s, int32_t(g)), c.groups[g]);
    EXPECT_EQ(V(s.defaults.begin(), s.defaults.end()), c.groups.empty() ? V() : c.groups[0]);
  }
}

TEST(CAudioParamStorage, ParseDefValuesOfItems) {
  CAudioParamStorage s;
  ASSERT_EQ(takeMessage(s.parseDefValues(CString("a b,c"), stringFormat(), nullptr)), "");
  EXPECT_EQ(groupTexts(s, 0), (std::vector<std::string>{"a b", "c"}));
  // Overwriting group 0 keeps the items the defaults share with it.
  s.applyValues(makeBlock(0, 0, {}, 1, stringFormat(), &s.data));
  EXPECT_STREQ(s.data.getString(int32_t(s.getValue(0, 1, 0))).getText(), "c");

  ASSERT_EQ(takeMessage(s.parseDefValues(CString("x,y"), test::rawFormat(), nullptr)), "");
  EXPECT_EQ(s.data.items.count, 2u);
  EXPECT_EQ(s.data.getRaw(int32_t(s.getValue(0, 1, 0))).getSize(), 0u);
  EXPECT_EQ(s.data.findItem(int32_t(s.getValue(0, 1, 0)))->getType(), CAudioParamDataItem::kTypeRaw);
}

Bytes saveStorage(const CAudioParamStorage& s, int32_t group) {
  return test::written([&](COutputStream& out) { return s.save(out, group); });
}

TEST(CAudioParamStorage, FloatStreamRoundTrip) {
  CAudioParamStorage s;
  prepare(s, {0}, {{1.5}, {}, {2, 3}});
  const Bytes all = saveStorage(s, -1);
  EXPECT_EQ(all, join(join(join(join(le32(1), le32(1)), join(le32(0), le32(3))), join(le32(1), test::f64(1.5))),
                      join(le32(0), join(join(le32(2), test::f64(2)), test::f64(3)))));
  CAudioParamStorage back;
  prepare(back, {0}, {{9}, {9}, {9}, {9}});
  ASSERT_EQ(test::loadFrom(back, all), "");
  EXPECT_EQ(back.getGroupCount(), 3);
  EXPECT_EQ(groupValues(back, 2), (V{2, 3}));

  // One group saved arrives as group 0.
  ASSERT_EQ(test::loadFrom(back, saveStorage(s, 2)), "");
  EXPECT_EQ(back.getGroupCount(), 1);
  EXPECT_EQ(groupValues(back, 0), (V{2, 3}));
  test::RecordingOutput out;
  EXPECT_EQ(takeMessage(s.save(out, 3)), "Group 3 does not exist.");
}

// Items 7 and 12 are written as 1 and 2, before the groups.
TEST(CAudioParamStorage, StringStreamRenumbersItems) {
  CAudioParamData source;
  for (int i = 1; i <= 12; ++i) source.addString(CString(("t" + std::to_string(i)).c_str()));
  CAudioParamStorage s;
  s.setFormat(stringFormat());
  s.applyValues(makeBlock(1, 0, {7, 12}, 0, stringFormat(), &source));
  const Bytes one = saveStorage(s, 1);
  const Bytes items = join(join(le32(2), join(join(le32(1), le32(1)), test::streamString("t7"))),
                           join(join(le32(2), le32(1)), test::streamString("t12")));
  EXPECT_EQ(one, join(join(join(join(le32(1), le32(1)), join(le32(1), le32(1))), items),
                      join(le32(2), join(le32(1), le32(2)))));

  CAudioParamStorage back;
  back.setFormat(stringFormat());
  back.applyValues(makeBlock(0, 0, {1, 2, 3}, 0, stringFormat(), &source));
  ASSERT_EQ(test::loadFrom(back, one), "");
  EXPECT_EQ(back.getGroupCount(), 1);
  EXPECT_EQ(groupTexts(back, 0), (std::vector<std::string>{"t7", "t12"}));
  EXPECT_EQ(back.data.items.count, 2u); // the three old items went
}

// Bad streams fail with their message and leave the storage as it was.
TEST(CAudioParamStorage, BadStreamsLeaveStorageUnchanged) {
  const Bytes head = join(le32(1), join(le32(1), le32(0)));
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"version", join(le32(2), le32(1)), "Unsupported data set version 2."},
      {"format", join(le32(1), join(le32(2), le32(0))), "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
      {"truncated values", join(join(head, le32(1)), join(le32(2), test::f64(1))),
       "Data length 16 too long in readBytes()."},
      {"huge group count", join(join(head, le32(0xFFFFFFFF)), join(le32(0), le32(0))),
       "Group count 4294967295 too large (at most 8)."},
      {"more groups than a plug-in has", join(join(head, le32(9)), join(le32(0), le32(0))),
       "Group count 9 too large (at most 8)."},
      {"huge element count", join(join(head, le32(1)), le32(0x10000000)), "Element count 268435456 too large."},
      {"elements beyond the data", join(join(head, le32(1)), le32(1000)), "Data length 8000 too long in readBytes()."},
      {"NaN", join(join(head, le32(2)), join(join(le32(2), join(test::f64(1), test::f64(std::nan("")))), join(le32(0), {}))),
       "Stored value 1 of group 0 is not a number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioParamStorage s;
    prepare(s, {0}, {{1, 2}, {3}});
    EXPECT_EQ(test::loadFrom(s, c.bytes), c.message);
    EXPECT_EQ(s.getGroupCount(), 2);
    EXPECT_EQ(groupValues(s, 0), (V{1, 2}));
    EXPECT_EQ(groupValues(s, 1), (V{3}));
  }
}

} // namespace
} // namespace zel
