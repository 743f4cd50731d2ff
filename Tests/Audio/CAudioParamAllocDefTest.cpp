// Allocation definitions: a process parameter bound to a module slot.

#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioParamAllocDef.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::loadDefinition;
using test::RootObject;
using test::text;

TEST(CAudioParamAllocDef, SlotAndFlags) {
  struct Case {
    const char* element;
    const char* message;
    int32_t index;
    bool allGroups, allElements, smooth;
  } const cases[] = {
      {R"(<audio:param-alloc name="d" param-name="freq"/>)", "", 0, false, false, false},
      {R"(<audio:param-alloc name="d" param-name="gain" index="3" use-all-groups="true" use-all-elements="true" is-smooth-update="true"/>)",
       "", 3, true, true, true},
      {R"(<audio:param-alloc name="d" param-name="gain" index="2" use-all-groups="false" is-smooth-update="true"/>)", "", 2,
       false, false, true},
      {R"(<audio:param-alloc name="d" param-name="freq" index="-1"/>)", "Invalid parameter's 'freq' index '-1' specified.",
       0, false, false, false},
      {R"(<audio:param-alloc name="d" index="1"/>)", "Invalid parameter name specified.", 0, false, false, false},
  };
  for (const Case& c : cases) {
    RootObject root;
    EXPECT_EQ(loadDefinition(root, c.element), c.message) << c.element;
    if (*c.message) continue;
    auto* def = dynamic_cast<CAudioParamAllocDef*>(root->findObject(CString("d")));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->getIndex(), c.index) << c.element;
    EXPECT_EQ(def->usesAllGroups(), c.allGroups) << c.element;
    EXPECT_EQ(def->usesAllElements(), c.allElements) << c.element;
    EXPECT_EQ(def->isSmoothUpdate(), c.smooth) << c.element;
  }
}

} // namespace
} // namespace zel
