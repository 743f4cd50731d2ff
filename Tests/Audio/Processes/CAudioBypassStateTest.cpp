// The bypass-state test: the value read rule, values within 0.1, ranges,
// the and-parameter and inversion.

#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/Processes/CAudioProcessBypassState.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

// A storage whose group 1 holds the value in element 0 (element 1 reads the
// default 9.0); single-group storages read group 0.
struct Storage {
  explicit Storage(double value, bool singleGroup = false, bool formatted = true) {
    if (!formatted) return;
    CAudioParamFormat format;
    format.elementSize = 1;
    format.singleGroup = singleGroup ? 1 : 0;
    values.setFormat(format);
    const double defaults[] = {9.0};
    values.setDefaults(defaults, 1, values.data);
    values.setGroupCount(2);
    CAudioParamValueBlock block;
    block.format = format;
    block.group = singleGroup ? 0 : 1;
    block.count = 1;
    block.values = &value;
    values.applyValues(block);
  }
  CAudioParamStorage values;
};

TEST(CAudioBypassState, Table) {
  struct Case {
    const char* attributes;
    Storage param;
    Storage andParam;
    int32_t element;
    bool on;
  } const cases[] = {
      {R"x(param="p" value="1")x", Storage(1.0), Storage(0.0), 0, true},
      {R"x(param="p" value="1")x", Storage(1.05), Storage(0.0), 0, true},
      {R"x(param="p" value="1")x", Storage(1.2), Storage(0.0), 0, false},
      {R"x(param="p" value="1" is-inverted="true")x", Storage(1.2), Storage(0.0), 0, true},
      {R"x(param="p" range="[1;3]")x", Storage(3.004), Storage(0.0), 0, true},
      {R"x(param="p" range="[1;3]")x", Storage(3.006), Storage(0.0), 0, false},
      {R"x(param="p" range="[1;3]")x", Storage(0.995), Storage(0.0), 0, true},
      {R"x(param="p" range="[1;3]" is-inverted="true")x", Storage(0.995), Storage(0.0), 0, false},
      {R"x(param="p" range="[*;2]")x", Storage(-1e6), Storage(0.0), 0, true},
      {R"x(param="p" range="(2;*)")x", Storage(2.0), Storage(0.0), 0, false},
      // Beyond the stored elements the default counts; a single-group storage reads group 0.
      {R"x(param="p" value="9")x", Storage(1.0), Storage(0.0), 1, true},
      {R"x(param="p" value="4")x", Storage(4.0, true), Storage(0.0), 0, true},
      // A storage without a format reads 0.0.
      {R"x(param="p" value="0")x", Storage(5.0, false, false), Storage(0.0), 0, true},
      // With "and-param", both ranges or both values.
      {R"x(param="p" range="[0;1]" and-param="q" and-range="[2;3]")x", Storage(0.5), Storage(2.5), 0, true},
      {R"x(param="p" range="[0;1]" and-param="q" and-range="[2;3]")x", Storage(0.5), Storage(3.5), 0, false},
      {R"x(param="p" range="[0;1]" and-param="q" and-range="[2;3]" is-inverted="true")x", Storage(0.5), Storage(3.5), 0,
       true},
      // "range" without "and-range": compared by value, "value" reading 0.0.
      {R"x(param="p" range="[5;6]" and-param="q" and-value="2")x", Storage(0.05), Storage(2.0), 0, true},
      {R"x(param="p" range="[5;6]" and-param="q" and-value="2")x", Storage(5.5), Storage(2.0), 0, false},
      {R"x(param="p" value="1" and-param="q" and-value="2" is-inverted="true")x", Storage(1.0), Storage(2.0), 0, false},
      {R"x(param="p" value="1" and-param="q" and-value="2" is-inverted="true")x", Storage(1.0), Storage(2.5), 0, true},
  };
  for (const Case& c : cases) {
    test::RootObject root;
    ASSERT_EQ(test::loadDefinition(root, std::string("<audio:process-bypass-state name=\"d\" ") + c.attributes + "/>"),
              "")
        << c.attributes;
    CAudioProcessBypassState state;
    state.group = 1;
    state.definition = dynamic_cast<CAudioProcessBypassStateDef*>(root->findObject(CString("d")));
    ASSERT_NE(state.definition, nullptr);
    state.values = &c.param.values;
    if (!state.definition->getAndParamName().isEmpty()) state.andValues = &c.andParam.values;
    EXPECT_EQ(testBypassState(state, c.element), c.on) << c.attributes << " element " << c.element;
  }
}

} // namespace
} // namespace zel
