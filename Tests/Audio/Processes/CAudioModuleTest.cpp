#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/CAudioModule.h"
#include "Core/CError.h"
#include "Core/CString.h"

using namespace zel;

namespace {

struct CountingModule : CAudioModule {
  void process() override {}
};

CAudioParamFormat floatFormat(bool singleGroup, bool singleElement) {
  CAudioParamFormat f;
  f.elementSize = 1;
  f.singleGroup = singleGroup;
  f.singleElement = singleElement;
  return f;
}

void parse(CAudioParamStorage& s, const char* text, const CAudioParamFormat& f) {
  CError* e = s.parseDefValues(CString(text), f, nullptr);
  ASSERT_EQ(e, nullptr);
}

} // namespace

TEST(CAudioModule, ReadRules) {
  // Groups 0 = {1, 2, 3} (also the defaults), 1 = {10, 20}.
  struct Case {
    bool singleGroup, singleElement;
    int32_t group, element;
    double expected;
  };
  const Case cases[] = {
      {false, false, 1, 1, 20}, // stored
      {false, false, 1, 2, 3},  // group 1 lacks element 2: its default
      {false, false, 5, 1, 2},  // missing group: the element's default
      {false, false, 5, 9, 1},  // no such default: the first
      {true, false, 1, 1, 2},   // single-group reads group 0
      {false, true, 1, 2, 10},  // single-element reads element 0
      {true, true, 7, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << "/" << c.element);
    CAudioParamStorage s;
    parse(s, "1,2,3;10,20", floatFormat(c.singleGroup, c.singleElement));
    double v = -1;
    ASSERT_TRUE(CAudioModule::readParam(&s, c.group, c.element, &v));
    EXPECT_EQ(v, c.expected);
  }
  CAudioParamStorage unformatted;
  double v = -1;
  EXPECT_FALSE(CAudioModule::readParam(&unformatted, 0, 0, &v));
  EXPECT_FALSE(CAudioModule::readParam(nullptr, 0, 0, &v));
  EXPECT_EQ(v, -1);
}

TEST(CAudioModule, IndexRoundingAndSwitches) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    bool ok;
    int32_t expected;
  } const cases[] = {{1.5, true, 2},           {-0.5, true, -1},         {2.49, true, 2},
                     {-1.5, true, -2},         {1e300, true, INT32_MAX}, {-1e300, true, INT32_MIN},
                     {std::nan(""), false, 7}, {inf, false, 7},          {-inf, false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int32_t out = 7;
    EXPECT_EQ(CAudioModule::roundIndex(c.value, &out), c.ok);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_TRUE(CAudioModule::isSwitchOn(0.5));
  EXPECT_FALSE(CAudioModule::isSwitchOn(0.4999));
}

TEST(CAudioModule, ChangeFlagTableInlineAndPooled) {
  for (uint32_t n : {0u, 3u, 8u, 9u, 40u}) {
    SCOPED_TRACE(n);
    CountingModule m;
    m.allocChangeFlags(n);
    EXPECT_EQ(m.getChangeFlagCapacity(), n);
    uint8_t flags[40] = {};
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(m.getChangeFlag(i), nullptr);
    for (uint32_t i = 0; i + 1 < n; ++i) m.setChangeFlag(i, &flags[i]); // the last stays empty
    m.setChangeFlag(n, &flags[0]);                                      // outside: ignored
    for (uint32_t i = 0; i < n; ++i) m.raiseChangeFlag(i);
    for (uint32_t i = 0; i + 1 < n; ++i) EXPECT_EQ(flags[i], 1) << i;
    m.clearChangeFlag(0);
    if (n > 1) {
      EXPECT_EQ(flags[0], 0);
    }
    m.allocChangeFlags(2); // regrown tables start empty
    EXPECT_EQ(m.getChangeFlag(1), nullptr);
  }
}
