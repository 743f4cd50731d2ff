// Colour swatches: palette colour names by colour index, from the swatch's
// children.

#include <gtest/gtest.h>

#include <string>

#include "Other/CColorSwatch.h"
#include "Support/PaletteTree.h"

namespace zel {
namespace {

// Seven children leave four entries. Index 3 is declared twice and the later child wins, so it
// reads Custom2. The children with is-color false or absent add nothing, while "1" counts as true.
// A missing index means 0, and a missing color leaves an empty name instead of no entry, which is
// why -2 expects "" and not null.
TEST(CColorSwatch, NamesByIndexFromTheChildren) {
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(R"(<data-set><ui:color-swatch name="color-swatch">
    <core:object name="a" is-color="true" index="3" color="Custom1"/>
    <core:object name="b" is-color="true" index="3" color="Custom2"/>
    <core:object name="c" is-color="false" index="5" color="Custom3"/>
    <core:object name="d" index="6" color="Custom4"/>
    <core:object name="e" is-color="true" color="Custom5"/>
    <core:object name="f" is-color="1" index="9" color="Custom6"/>
    <core:object name="g" is-color="true" index="-2"/>
  </ui:color-swatch></data-set>)"),
            "");
  CColorSwatch* swatch = tree.swatch("color-swatch");
  ASSERT_NE(swatch, nullptr);
  const struct {
    int32_t index;
    const char* name; // null: no entry
  } cases[] = {{3, "Custom2"}, {5, nullptr}, {6, nullptr}, {0, "Custom5"}, {9, "Custom6"},
               {4, nullptr},   {7, nullptr}, {-2, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const CString* name = swatch->getColorName(c.index);
    if (!c.name) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(test::text(*name), c.name);
    }
  }
  // The keys are 3, 0, 9 and -2; the second child at index 3 replaced the first.
  EXPECT_EQ(swatch->getColors().count, 4u);
}

} // namespace
} // namespace zel
