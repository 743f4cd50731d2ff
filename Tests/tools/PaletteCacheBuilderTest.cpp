// The palette cache builder: the item it writes, read back by a palette from
// the local store, holds every colour built, so making the colours ready
// and recomputing them builds nothing; a text without exactly one palette
// is refused.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Other/CDynamicColor.h"
#include "Other/CDynamicColorData.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "OtherCreatorTable.h"
#include "Support/AppDataFolders.h"
#include "Support/ObjectTree.h"
#include "Support/PaletteTree.h"
#include "Support/TempDir.h"
#include "common/ToolError.h"
#include "palettecache/PaletteCacheBuilder.h"

namespace zel {
namespace {

// The palette of both texts.
const std::string kPalette = R"(<ui:dynamic-palette name="palette">
  <ui:dynamic-color name="Panel" palette="ui.palette" gradient-size="1" tone="2b2f36" contrast="0.5" opacity="1"/>
  <ui:dynamic-color name="Button" palette="ui.palette" gradient-size="1" tone="3b414b" contrast="0.5" opacity="1"
                    is-hoverable="true" hover-brightness="10"/>
  <ui:dynamic-color name="Grad" palette="ui.palette" gradient-size="3" tone="000000" tone2="808080" tone3="ffffff"
                    contrast="0.4" opacity="0.8">
    <ui:dynamic-color name="GradCopy" palette="ui.palette" is-copy-parent-color="true"/>
  </ui:dynamic-color>
</ui:dynamic-palette>)";

// A user interface around it, as the builder reads the product's.
const std::string kInterface = R"(<data-set release="1" title="UserInterface"><ui:ui-event-bridge name="ui">
  <core:object name="global-data"/>)" + kPalette + R"(<ui:view name="main-window"/></ui:ui-event-bridge></data-set>)";

// The palette alone under "ui", as the editor finds it.
const std::string kPaletteOnly = R"(<data-set><core:object name="ui">)" + kPalette + "</core:object></data-set>";

// The runner's own registrations first: the builder keeps those it finds.
void registerTables() {
  test::ensureCoreCreators();
  test::registerOnce(g_otherCreatorTable);
}

TEST(PaletteCacheBuilder, EveryColourComesBuilt) {
  registerTables();
  std::vector<std::uint8_t> item;
  {
    test::TempDir work;
    item = tools::buildPaletteCache(kInterface, work.path().string());
  }
  ASSERT_FALSE(item.empty());
  test::AppDataFolders folders;
  folders.local();
  {
    std::filesystem::create_directories(folders.prefsLocal());
    std::ofstream out(folders.prefsLocal() + CDynamicPalette::kCacheItem, std::ios::binary);
    out.write(reinterpret_cast<const char*>(item.data()), std::streamsize(item.size()));
  }
  test::PaletteTree tree;
  ASSERT_EQ(tree.load(kPaletteOnly), "");
  CDynamicPalette* palette = tree.palette("ui.palette");
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->getColorRecords().count, 3u);
  for (const char* name : {"Panel", "Button", "Button_Hover", "GradCopy"}) {
    const CShadeRamp* ramp = palette->findColor(CString(name), 0.0);
    EXPECT_NE(ramp->shades, nullptr) << name;
  }
  EXPECT_NE(palette->findColor(CString("Button_Hover"), 0.0), palette->findColor(CString("Button"), 0.0));
  const auto& colours = palette->getColors();
  for (auto* n = colours.first(); n; n = colours.next(n)) n->value->setReady(true);
  for (auto* n = colours.first(); n; n = colours.next(n)) ASSERT_EQ(n->value->update(), nullptr);
  EXPECT_FALSE(palette->isCacheDirty()); // nothing was rebuilt
}

TEST(PaletteCacheBuilder, OnePaletteUnderANamedObject) {
  const struct {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"none", R"(<data-set><core:object name="ui"/></data-set>)", "found 0"},
      {"two", R"(<data-set><core:object name="ui"><ui:dynamic-palette name="a"/><ui:dynamic-palette name="b"/></core:object></data-set>)",
       "found 2"},
      {"at the root", R"(<data-set><ui:dynamic-palette name="palette"/></data-set>)", "named object"},
  };
  registerTables();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir work;
    try {
      tools::buildPaletteCache(c.text, work.path().string());
      ADD_FAILURE() << "built";
    } catch (const tools::ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

} // namespace
} // namespace zel
