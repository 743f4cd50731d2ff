// Remap definitions: pairs of old and new parameter names from data.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamRemapDef.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::loadDefinition;
using test::RootObject;
using test::text;

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(CAudioParamRemapDef, Pairs) {
  struct Case {
    const char* element;
    const char* message;
    Pairs pairs;
  } const cases[] = {
      {R"(<audio:param-remap name="d" orig="freq" new="^xo-freq"/>)", "", {{"freq", "^xo-freq"}}},
      {R"(<audio:param-remap name="d" orig="freq"/>)", "No remappings defined.", {}},
      {R"(<audio:param-remap name="d"><content value="group-solo = ^io-params.channel-group-solo;"/></audio:param-remap>)",
       "",
       {{"group-solo", "^io-params.channel-group-solo"}}},
      // "orig"/"new" first, then every content child in order; a text
      // without ';' is split at blanks.
      {R"(<audio:param-remap name="d" orig="a" new="b"><content value="c=d e=f"/><other value="x=y"/><content value=""/><content value="g=/h;&#10; i =j;"/></audio:param-remap>)",
       "",
       {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "/h"}, {"i", "j"}}},
      {R"(<audio:param-remap name="d"><content value="a=b=c;d=e"/></audio:param-remap>)",
       "Invalid remapping string 'a=b=c;d=e' defined.", {}},
      {R"(<audio:param-remap name="d"><content value="a = b"/></audio:param-remap>)",
       "Invalid remapping string 'a = b' defined.", {}},
      {R"(<audio:param-remap name="d"><content value="plain"/></audio:param-remap>)",
       "Invalid remapping string 'plain' defined.", {}},
      {R"(<audio:param-remap name="d"><content value=";;;"/></audio:param-remap>)", "No remappings defined.", {}},
  };
  for (const Case& c : cases) {
    RootObject root;
    EXPECT_EQ(loadDefinition(root, c.element), c.message) << c.element;
    if (*c.message) continue;
    auto* def = dynamic_cast<CAudioParamRemapDef*>(root->findObject(CString("d")));
    ASSERT_NE(def, nullptr);
    Pairs pairs;
    for (int32_t i = 0; i < def->getCount(); ++i) pairs.emplace_back(text(def->getOldName(i)), text(def->getNewName(i)));
    EXPECT_EQ(pairs, c.pairs) << c.element;
  }
}

} // namespace
} // namespace zel
