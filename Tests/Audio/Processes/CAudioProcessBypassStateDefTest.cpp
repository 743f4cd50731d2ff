// Bypass-state definitions: the attributes, their messages and the range
// grammar with its counting in steps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::loadDefinition;
using test::RootObject;
using test::text;

TEST(CAudioProcessBypassStateDef, ParsesRanges) {
  struct Case {
    const char* text;
    bool valid;
    int32_t low = 0, high = 0;
    bool lowOpen = false, lowInclusive = false, highOpen = false, highInclusive = false;
    double step = 0.01;
  } const cases[] = {
      {"[0;1]", true, 0, 100, false, true, false, true, 0.01},
      {"(0;1;0.5)", true, 0, 2, false, false, false, false, 0.5},
      {"[*;*]", true, 0, 0, true, true, true, true, 0.01},
      {"(0.5;*;0.5]", true, 1, 0, false, false, true, true, 0.5},
      {"[ -0.005 ;\t1.5\r\n]", true, -1, 150, false, true, false, true, 0.01},
      {"[1;1]", true, 100, 100, false, true, false, true, 0.01},
      {"[2;1]", false},
      {"[0;1", false},
      {"0;1]", false},
      {"[0;1;2;3]", false},
      {"[0]", false},
      {"[01]", false},
      {"[;1]", false},
      {"[a;1]", false},
      {"[0;1;x]", false},
      // A step that counts nothing, or counts beyond 32 bits.
      {"[0;1;0]", false},
      {"[0;1;-0.5]", false},
      {"[0;1;nan]", false},
      {"[0;1e300;1e-300]", false},
      {"[0;30000000]", false},
      {"[-30000000;0]", false},
  };
  for (const Case& c : cases) {
    CAudioProcessStateRange r;
    EXPECT_EQ(CAudioProcessBypassStateDef::parseRange(r, CString(c.text)), c.valid) << c.text;
    EXPECT_EQ(r.valid != 0, c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(r.low, c.low) << c.text;
    EXPECT_EQ(r.high, c.high) << c.text;
    EXPECT_EQ(r.lowOpen != 0, c.lowOpen) << c.text;
    EXPECT_EQ(r.lowInclusive != 0, c.lowInclusive) << c.text;
    EXPECT_EQ(r.highOpen != 0, c.highOpen) << c.text;
    EXPECT_EQ(r.highInclusive != 0, c.highInclusive) << c.text;
    EXPECT_EQ(r.step, c.step) << c.text;
  }
}

TEST(CAudioProcessBypassStateDef, RangeCountsInSteps) {
  struct Case {
    const char* range;
    double value;
    bool in;
  } const cases[] = {
      {"[1;*;1]", 0.5, true}, {"[1;*;1]", 3.0, true},   {"[1;*;1]", 0.49, false},
      {"[1;3]", 3.004, true}, {"[1;3]", 3.006, false},  {"[1;3]", 0.995, true},
      {"(1;3)", 1.0, false},  {"(1;3)", 1.01, true},    {"(1;3)", 3.0, false},
      {"[*;2]", -1e9, true},  {"[*;2]", 2.01, false},   {"[0;*]", 1e30, true},
      {"[0;1]", std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    CAudioProcessStateRange r;
    ASSERT_TRUE(CAudioProcessBypassStateDef::parseRange(r, CString(c.range)));
    EXPECT_EQ(r.contains(c.value), c.in) << c.range << " " << c.value;
  }
}

TEST(CAudioProcessBypassStateDef, AttributesAndMessages) {
  struct Case {
    const char* attributes;
    const char* message;
    int32_t id;
    double value, andValue;
    bool rangeValid, andRangeValid, inverted;
  } const cases[] = {
      {R"(id="35" param="^group-solo-bypass" value="1")", "", 35, 1.0, 0.0, false, false, false},
      {R"(param="p" range="[0;1]" value="7" and-param="q" and-value="0.5" is-inverted="true")", "", 0, 0.0, 0.5, true,
       false, true},
      {R"x(param="p" value="2" and-range="(0;1;0.5)" and-value="3")x", "", 0, 2.0, 0.0, false, true, false},
      {R"(id="3")", "Invalid parameter name specified.", 3, 0.0, 0.0, false, false, false},
      {R"(param="p" range="[2;1]")", "Invalid 'range' attribute value '[2;1]' specified.", 0, 0.0, 0.0, false, false,
       false},
      {R"(param="p" and-range="[0;1;0]")", "Invalid 'and-range' attribute value '[0;1;0]' specified.", 0, 0.0, 0.0,
       false, false, false},
  };
  for (const Case& c : cases) {
    RootObject root;
    EXPECT_EQ(loadDefinition(root, std::string("<audio:process-bypass-state name=\"d\" ") + c.attributes + "/>"),
              c.message)
        << c.attributes;
    if (*c.message) continue;
    auto* def = dynamic_cast<CAudioProcessBypassStateDef*>(root->findObject(CString("d")));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->getId(), c.id) << c.attributes;
    EXPECT_EQ(def->getValue(), c.value) << c.attributes;
    EXPECT_EQ(def->getAndValue(), c.andValue) << c.attributes;
    EXPECT_EQ(def->getRange().valid != 0, c.rangeValid) << c.attributes;
    EXPECT_EQ(def->getAndRange().valid != 0, c.andRangeValid) << c.attributes;
    EXPECT_EQ(def->isInverted(), c.inverted) << c.attributes;
  }
}

} // namespace
} // namespace zel
