#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

#include "Core/CAttrValue.h"
#include "Core/CTreeMap.h"
#include "Support/WideText.h"

namespace zel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

using test::wideText;

// How a case builds its value.
struct Source {
  enum Kind { kText, kDouble, kPointer } kind;
  const char* text = "";
  double number = 0;
  void applyTo(CAttrValue& v) const {
    static int target;
    if (kind == kText) v.setFromText(text);
    if (kind == kDouble) v.setDouble(number);
    if (kind == kPointer) v.setPointer(&target);
  }
};
Source text(const char* t) { return {Source::kText, t}; }
Source number(double x) { return {Source::kDouble, "", x}; }
Source pointer() { return {Source::kPointer}; }

template <class T>
struct Read {
  T value;
  bool ok;
};

struct ConversionCase {
  const char* name;
  Source source;
  uint8_t type;
  Read<bool> asBool;
  Read<double> asDouble;
  Read<int32_t> asInt;
  Read<const char*> asString;
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

class CAttrValueConversion : public testing::TestWithParam<ConversionCase> {};

// Each read twice: the second answers from the cache when the first
// converted, and converts again (with the same result) when it failed.
TEST_P(CAttrValueConversion, ReadsAsEveryTypeAndCachesOnlySuccess) {
  const ConversionCase& c = GetParam();
  CAttrValue v;
  c.source.applyTo(v);
  EXPECT_EQ(v.type, c.type);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    bool ok = !c.asBool.ok;
    EXPECT_EQ(v.getBool(&ok), c.asBool.value);
    EXPECT_EQ(ok, c.asBool.ok);
    ok = !c.asDouble.ok;
    EXPECT_EQ(v.getDouble(&ok), c.asDouble.value);
    EXPECT_EQ(ok, c.asDouble.ok);
    ok = !c.asInt.ok;
    EXPECT_EQ(v.getInt(&ok), c.asInt.value);
    EXPECT_EQ(ok, c.asInt.ok);
    ok = !c.asString.ok;
    const CString& s = v.getString(&ok);
    EXPECT_STREQ(s.getText(), c.asString.value);
    EXPECT_EQ(ok, c.asString.ok);
    if (!ok) {
      EXPECT_EQ(&s, &g_emptyString);
    }
    const uint8_t cached = (c.asBool.ok ? CAttrValue::kHasBool : 0) | (c.asDouble.ok ? CAttrValue::kHasDouble : 0) |
                           (c.asInt.ok ? CAttrValue::kHasInt : 0) | (c.asString.ok ? CAttrValue::kHasString : 0) |
                           (c.type == CAttrValue::kPointer ? CAttrValue::kHasPointer : 0);
    EXPECT_EQ(v.flags, cached);
  }
}

using V = CAttrValue;
INSTANTIATE_TEST_SUITE_P(
    Table, CAttrValueConversion,
    testing::Values(
        // bool: not convertible to double
        ConversionCase{"boolTrue", text("true"), V::kBool, {true, true}, {0.0, false}, {1, true}, {"true", true}},
        ConversionCase{"boolFalse", text("false"), V::kBool, {false, true}, {0.0, false}, {0, true}, {"false", true}},
        // double: bool by magnitude 0.5, int and text rounded half away from zero
        ConversionCase{"double2_5", number(2.5), V::kDouble, {true, true}, {2.5, true}, {3, true}, {"2.5000", true}},
        ConversionCase{"doubleMinus2_5", number(-2.5), V::kDouble, {true, true}, {-2.5, true}, {-3, true}, {"-2.5000", true}},
        ConversionCase{"double0_5", number(0.5), V::kDouble, {true, true}, {0.5, true}, {1, true}, {"0.5000", true}},
        ConversionCase{"doubleMinus0_5", number(-0.5), V::kDouble, {true, true}, {-0.5, true}, {-1, true}, {"-0.5000", true}},
        ConversionCase{"double0_49", number(0.49), V::kDouble, {false, true}, {0.49, true}, {0, true}, {"0.4900", true}},
        ConversionCase{"doubleMinus0_25", number(-0.25), V::kDouble, {false, true}, {-0.25, true}, {0, true}, {"-0.2500", true}},
        ConversionCase{"doubleThird", number(1.0 / 3), V::kDouble, {false, true}, {1.0 / 3, true}, {0, true}, {"0.3333", true}},
        ConversionCase{"doubleTiny", number(0.00004), V::kDouble, {false, true}, {0.00004, true}, {0, true}, {"0.0000", true}},
        ConversionCase{"doubleHalfStep", number(0.00005), V::kDouble, {false, true}, {0.00005, true}, {0, true}, {"0.0001", true}},
        // int
        ConversionCase{"int12", text("12"), V::kInt, {true, true}, {12.0, true}, {12, true}, {"12", true}},
        ConversionCase{"int0", text("0"), V::kInt, {false, true}, {0.0, true}, {0, true}, {"0", true}},
        ConversionCase{"intMinus7", text("-7"), V::kInt, {true, true}, {-7.0, true}, {-7, true}, {"-7", true}},
        // string: the CString parsers, failures not cached
        ConversionCase{"text012", text("012"), V::kString, {true, true}, {12.0, true}, {12, true}, {"012", true}},
        ConversionCase{"textTrueCapital", text("True"), V::kString, {false, false}, {0.0, false}, {0, false}, {"True", true}},
        ConversionCase{"textHex", text("0x10"), V::kString, {false, false}, {0.0, false}, {16, true}, {"0x10", true}},
        ConversionCase{"textPlus7", text("+7"), V::kString, {true, true}, {7.0, true}, {0, false}, {"+7", true}},
        ConversionCase{"text1_5", text("1.5"), V::kString, {true, true}, {1.5, true}, {0, false}, {"1.5", true}},
        ConversionCase{"textComma", text("0,25"), V::kString, {false, true}, {0.25, true}, {0, false}, {"0,25", true}},
        // pointer converts to nothing; empty to every default, successfully
        ConversionCase{"pointer", pointer(), V::kPointer, {false, false}, {0.0, false}, {0, false}, {"", false}},
        ConversionCase{"empty", text(""), V::kEmpty, {false, true}, {0.0, true}, {0, true}, {"", true}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(CAttrValue, SetFromTextKeepsOnlyPlainDecimalIntegers) {
  struct Case {
    const char* text;
    uint8_t type;
  } cases[] = {{"42", V::kInt},        {"-7", V::kInt},      {"-2147483648", V::kInt}, {"2147483648", V::kString},
               {"+7", V::kString},     {"007", V::kString},  {"-0", V::kString},       {"0x10", V::kString},
               {"#FF", V::kString},    {"$10", V::kString},  {" 5", V::kString},       {"1.5", V::kString},
               {"TRUE", V::kString},   {"false", V::kBool},  {"", V::kEmpty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CAttrValue v;
    v.setFromText(c.text);
    EXPECT_EQ(v.type, c.type);
  }
  // 32-bit text types the same way.
  CAttrValue v;
  v.setFromText(wideText("-12\xE2\x80\x8B")); // with a zero-width space: text
  EXPECT_EQ(v.type, V::kString);
  EXPECT_TRUE(v.getString().isWide());
  CString wide = wideText("\xE2\x82\xAC");
  wide.replace(0, 1, CString("42"));
  ASSERT_TRUE(wide.isWide());
  v.setFromText(wide);
  EXPECT_EQ(v.type, V::kInt);
  EXPECT_EQ(v.intValue, 42);
}

TEST(CAttrValue, StoringDropsCachedFormsButKeepsSetterFlags) {
  CAttrValue v;
  v.setInt(5);
  EXPECT_STREQ(v.getString().getText(), "5");
  v.flags |= V::kQueued | V::kSetterResolved;
  v.setInt(6);
  EXPECT_EQ(v.flags, V::kHasInt | V::kQueued | V::kSetterResolved);
  EXPECT_STREQ(v.getString().getText(), "6");

  v.setFromText("abc");
  EXPECT_EQ(v.getInt(), 0);
  v.setDouble(2.5);
  EXPECT_EQ(v.getInt(), 3);
  v.setFromText("");
  EXPECT_EQ(v.flags, V::kQueued | V::kSetterResolved);
  EXPECT_STREQ(v.getString().getText(), ""); // not the "abc" left in the field
  v.setPointer(&v);
  EXPECT_EQ(v.getPointer(), &v);
  v.setFromText("1");
  EXPECT_EQ(v.getPointer(), nullptr);
}

TEST(CAttrValue, CopyLeavesSetterStateBehindAssignmentKeepsItsOwn) {
  CAttrValue source;
  source.setInt(7);
  source.getString();
  source.flags |= V::kQueued;

  CAttrValue copy(source);
  EXPECT_EQ(copy.type, V::kInt);
  EXPECT_EQ(copy.flags, V::kHasInt | V::kHasString);
  EXPECT_EQ(copy.intValue, 7);
  EXPECT_STREQ(copy.textValue.getText(), "7");
  EXPECT_EQ(copy.pendingNext, nullptr);

  CAttrValue target;
  target.setFromText("old text");
  target.flags |= V::kSetterResolved;
  source.setDouble(1.5);
  target = source;
  EXPECT_EQ(target.type, V::kDouble);
  EXPECT_EQ(target.flags, V::kHasDouble | V::kSetterResolved);
  EXPECT_EQ(target.getDouble(), 1.5);
  EXPECT_STREQ(target.getString().getText(), "1.5000");

  source.setFromText(wideText("\xE2\x82\xAC"));
  target = source;
  EXPECT_TRUE(target.textValue.isWide());
}

// Out-of-range and NaN doubles saturate where a plain cast is undefined.
TEST(CAttrValue, DoubleToIntegerSaturates) {
  struct Case {
    double x;
    int32_t i;
    const char* text;
    bool b;
  } cases[] = {
      {2147483647.4, kIntMax, "2147483647.4000", true},
      {2147483647.5, kIntMax, "2147483647.5000", true},
      {-2147483648.4, kIntMin, "-2147483648.4000", true},
      {-2147483648.5, kIntMin, "-2147483648.5000", true},
      {1e10, kIntMax, "10000000000.0000", true},
      {1e14, kIntMax, "100000000000000.0000", true},
      // Where four decimals no longer fit 64 bits: the shortest text that
      // reads back as the same double, never a saturated number.
      {1e15, kIntMax, "1e15", true},
      {-2.5e300, kIntMin, "-2.5e300", true},
      {1.2345678901234567e200, kIntMax, "1.2345678901234567e200", true},
      {1.7976931348623157e308, kIntMax, "1.7976931348623157e308", true},
      {-1.5e17, kIntMin, "-1.5e17", true},
      {kInf, kIntMax, "1e309", true},
      {-kInf, kIntMin, "-1e309", true},
      {kNaN, 0, "0.0000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    CAttrValue v;
    v.setDouble(c.x);
    EXPECT_EQ(v.getInt(), c.i);
    EXPECT_STREQ(v.getString().getText(), c.text);
    EXPECT_EQ(v.getBool(), c.b);
    if (!std::isnan(c.x) && std::abs(c.x) >= 1e15) {
      EXPECT_EQ(std::strtod(c.text, nullptr), c.x);
    }
  }
  // The framework's own reader takes them back.
  for (const char* text : {"1e15", "-2.5e300", "-1.5e17", "1e309", "-1e309"}) {
    bool ok = false;
    EXPECT_EQ(CString(text).toDouble(&ok), std::strtod(text, nullptr)) << text;
    EXPECT_TRUE(ok) << text;
  }
}

TEST(CAttrMap, FindOrInsertGivesEmptyValuesFoundByAnyWidth) {
  CAttrMap map;
  CAttrMap::CNode* node = map.findOrInsert("full-name");
  EXPECT_EQ(node->value.type, V::kEmpty);
  EXPECT_EQ(node->value.flags, 0);
  EXPECT_TRUE(node->value.textValue.isEmpty());
  node->value.setFromText("ui.main");

  map.findOrInsert(wideText("interval"))->value.setFromText("20");
  EXPECT_EQ(map.find("interval")->value.getInt(), 20);
  EXPECT_EQ(map.findOrInsert(CString("full-name")), node);
  EXPECT_EQ(map.count, 2u);

  std::string keys;
  for (auto* n = map.first(); n; n = map.next(n)) keys += std::string(n->key.narrowCopy().getText()) + ";";
  EXPECT_EQ(keys, "full-name;interval;");
  map.eraseByKey("full-name");
  EXPECT_EQ(map.find("full-name"), nullptr);
  EXPECT_EQ(map.count, 1u);
}

} // namespace
} // namespace zel
