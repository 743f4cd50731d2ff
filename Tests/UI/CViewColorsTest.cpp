// The colour table of a view: names per colour state, colour slots from
// "color-slots" and "ui:view-color-slot", reads outside the names, shared
// tables and palette updates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "Support/ConsoleCapture.h"
#include "Support/ViewTree.h"
#include "UI/CViewColors.h"

namespace zel {
namespace {

using test::TestView;
using test::ViewTree;

const char* const kPalette = R"(<ui:dynamic-palette name="palette">
    <ui:dynamic-color name="K" palette="ui.palette" gradient-size="1" tone="100000"/>
    <ui:dynamic-color name="K_H" palette="ui.palette" gradient-size="1" tone="200000"/>
    <ui:dynamic-color name="KT" palette="ui.palette" gradient-size="1" tone="300000"/>
    <ui:dynamic-color name="KT_H" palette="ui.palette" gradient-size="1" tone="400000"/>
    <ui:dynamic-color name="T" palette="ui.palette" gradient-size="1" tone="500000"/>
    <ui:dynamic-color name="T_H" palette="ui.palette" gradient-size="1" tone="600000"/>
    <ui:dynamic-color name="Panel" palette="ui.palette" gradient-size="1" tone="700000"/>
    <ui:dynamic-color name="PanelA" palette="ui.palette" gradient-size="1" tone="800000"/>
    <ui:dynamic-color name="B" palette="ui.palette" gradient-size="1" tone="900000"/>
    <ui:dynamic-color name="KDisabled" palette="ui.palette" gradient-size="1" tone="A00000"/>
    <ui:dynamic-color name="KDisabledText" palette="ui.palette" gradient-size="1" tone="B00000"/>
  </ui:dynamic-palette>)";

CShadeRamp* named(ViewTree& tree, const char* name) {
  auto* palette = dynamic_cast<CDynamicPalette*>(tree.object("palette"));
  return palette ? palette->findColor(CString(name), 0.0) : nullptr;
}

TEST(CViewColors, NamesPerColourState) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(kPalette) + R"(<test:view name="main" is-root-view="true">
      <test:view name="v" color="K"/></test:view>)"),
            "");
  CViewColors* colors = tree.view("main.v")->colors.get();
  colors->setColorName(1, CString("T"));
  colors->setColorName(2, CString("/T"));
  const struct {
    const char* state;
    const char* names[3];
  } cases[] = {{"", {"K", "KT", "T"}}, {"H", {"K_H", "KT_H", "T_H"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    colors->selectState(CString(c.state));
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(test::text(colors->paletteName(*colors->getIndexNames()[i], CString(c.state))), c.names[i]);
      EXPECT_EQ(colors->getColor(i), named(tree, c.names[i])) << i;
    }
  }
  // A state seen first widens the table; the earlier states stay.
  EXPECT_EQ(colors->getColorStates().count, 2);
  colors->selectState(CString(""));
  EXPECT_EQ(colors->getCurrentState(), 0);
  EXPECT_EQ(colors->getColor(1), named(tree, "KT"));
  // Raw colours come from the class, not the palette.
  CShadeRamp raw;
  colors->setRawColor(3, &raw);
  EXPECT_EQ(colors->getColor(3), &raw);
  EXPECT_EQ(colors->getDisabledColor(), named(tree, "KDisabled"));
}

TEST(CViewColors, SlotsFromColorSlotsText) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(kPalette) + R"(<test:view name="main" is-root-view="true">
      <test:view name="v" color-slots="A|.|/B"/><test:view name="w" color-slots="A||/B"/></test:view>)"),
            "");
  CViewColors* v = tree.view("main.v")->colors.get();
  EXPECT_EQ(v->getSlotColor(0), named(tree, "PanelA"));
  EXPECT_EQ(v->getSlotColor(1), named(tree, "Panel"));
  EXPECT_EQ(v->getSlotColor(2), named(tree, "B"));
  CViewColors* w = tree.view("main.w")->colors.get();
  EXPECT_EQ(w->getSlotNames().count, 2);
  EXPECT_EQ(w->getSlotColor(1), named(tree, "B"));
}

// Reads outside the names are logged and answered with the palette's
// default, also an index equal to the index count while a later state
// exists (that position lies inside the whole array).
TEST(CViewColors, IndexesOutOfRange) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(kPalette) + R"(<test:view name="main" is-root-view="true">
      <test:view name="v" color="K"/></test:view>)"),
            "");
  CViewColors* colors = tree.view("main.v")->colors.get();
  auto* palette = dynamic_cast<CDynamicPalette*>(tree.object("palette"));
  colors->selectState(CString("H"));
  colors->selectState(CString(""));
  const CShadeRamp* fallback = &palette->getDefaultRamp();
  test::ConsoleCapture console;
  EXPECT_EQ(colors->getColor(1), fallback);
  EXPECT_EQ(colors->getColor(-1), fallback);
  EXPECT_EQ(colors->getColor(2), fallback);
  EXPECT_EQ(colors->getSlotColor(1), fallback);
  EXPECT_EQ(colors->getSlotColor(-5), fallback);
  const std::vector<std::string> lines = console.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "WRONG COLOR INDEX 1");
  EXPECT_EQ(lines[1], "WRONG COLOR INDEX -1");
  EXPECT_EQ(lines[3].rfind("WRONG SLOT INDEX 1 (state 0) // ", 0), 0u) << lines[3];
  // Without root colours or a palette a read says so and gives null.
  CViewColors lone(CString("lone"));
  EXPECT_EQ(lone.getColor(0), nullptr);
  CViewColors noPalette(CString("none"));
  noPalette.setRootColors(&noPalette);
  EXPECT_EQ(noPalette.getSlotColor(0), nullptr);
  const std::vector<std::string> more = console.lines();
  ASSERT_EQ(more.size(), 9u);
  EXPECT_EQ(more[5], "RootColors IS NULL");
  EXPECT_EQ(more[7], "PALETTE IS NULL");
}

TEST(CViewColors, ColourSlotObjectsAndSharedTables) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(kPalette) + R"(<test:view name="main" is-root-view="true">
      <test:view name="a"><ui:view-color-slot name="s" slot-index="2" color="A"/></test:view>
      <test:view name="b" shared-color="ui.main.a" color="K">
        <ui:view-color-slot name="s" slot-index="1" color="B" is-color-abs-path="true"/></test:view>
      </test:view>)"),
            "");
  CViewColors* a = tree.view("main.a")->colors.get();
  EXPECT_EQ(tree.view("main.b")->colors.get(), a);
  EXPECT_EQ(a->getSlotNames().count, 3);
  EXPECT_EQ(a->getSlotColor(1), named(tree, "B"));
  EXPECT_EQ(a->getSlotColor(2), named(tree, "PanelA"));
  EXPECT_EQ(test::text(a->getBaseName()), "Panel");  // a sharing view ignores "color"

  const struct {
    const char* xml;
    const char* error;
  } errors[] = {
      {R"(<test:view name="main" is-root-view="true"><test:view name="v">
          <ui:view-color-slot name="s" slot-index="-1" color="A"/></test:view></test:view>)",
       "Invalid slot-index -1 (0 to 255)."},
      {R"(<test:view name="main" is-root-view="true"><test:view name="v">
          <ui:view-color-slot name="s" slot-index="256" color="A"/></test:view></test:view>)",
       "Invalid slot-index 256 (0 to 255)."},
      {R"(<core:object name="x"><ui:view-color-slot name="s" color="A"/></core:object>)",
       "Parent object is not a view."},
      {R"(<test:view name="main" is-root-view="true"><test:view name="v" shared-color="ui.main.none"/></test:view>)",
       "Unable to find shared color."},
  };
  for (const auto& e : errors) {
    ViewTree other;
    const std::string lines = other.load(e.xml);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), e.error);
  }
}

// The root's table follows "dynamic-palette-updated"; the others keep the
// ramps they were given, which the palette keeps alive even when it replaces
// a colour's record.
TEST(CViewColors, PaletteUpdatesAndReplacedRecords) {
  ViewTree tree;
  ASSERT_EQ(tree.load(std::string(kPalette) + R"(<test:view name="main" is-root-view="true" color="K">
      <test:view name="v" color="K"/></test:view>)"),
            "");
  CViewColors* root = tree.view("main")->colors.get();
  CViewColors* v = tree.view("main.v")->colors.get();
  CShadeRamp* before = v->getColor(0);
  ASSERT_EQ(root->getColor(0), before);
  EXPECT_FALSE(root->isDirty());
  auto* color = dynamic_cast<CDynamicColor*>(tree.object("palette.K"));
  ASSERT_NE(color, nullptr);
  color->setReady(true);  // as the palette's parameter does
  test::setText(color, "tone", "654321");
  EXPECT_TRUE(root->isDirty());
  EXPECT_FALSE(v->isDirty());
  // A second colour of the name with another gradient size replaces the
  // record the tables point into.
  CObject* k = nullptr;
  ASSERT_EQ(test::takeAllLines(tree.object("palette.B")->addChild(&k, CString("ui:dynamic-color"), CString("K"), 0)), "");
  test::setText(k, "palette", "ui.palette");
  test::setText(k, "gradient-size", "3");
  test::setText(k, "tone", "123456");
  ASSERT_EQ(test::takeAllLines(k->init()), "");
  ASSERT_EQ(test::takeAllLines(k->initAttributes()), "");
  ASSERT_EQ(test::takeAllLines(k->initChilds()), "");
  ASSERT_EQ(tree.object("palette.B.K"), k);
  root->markDirty();
  EXPECT_NE(root->getColor(0), before);
  CShadeRamp* kept = v->getColor(0);
  EXPECT_EQ(kept, before);
  EXPECT_GE(kept->opacity, 0.0);  // still the palette's memory (ASan build)
}

} // namespace
} // namespace zel
