// View initialisation: the errors, the colour table each view gets (its own
// or a borrowed one, which outlives the view it came from), the layers,
// the window operations without a window.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "Other/CDynamicPalette.h"
#include "Support/HeadlessEditor.h"
#include "Support/ViewTree.h"
#include "Support/TestView.h"
#include "UI/CView.h"
#include "UI/CViewColors.h"

namespace zel {
namespace {

using test::takeAllLines;

// A "ui:view" named name under owner, made as data makes it; a root view
// when root. The error text goes to error ("" on success).
CView* makeView(CObject* owner, const char* name, bool root, std::string& error,
                std::initializer_list<std::pair<const char*, const char*>> attrs = {}) {
  CAttrMap pending;
  if (root) pending.findOrInsert(CString("is-root-view"))->value.setFromText("true");
  for (const auto& [k, v] : attrs) pending.findOrInsert(CString(k))->value.setFromText(v);
  CView* view = nullptr;
  error = takeAllLines(owner->createChild(&view, CString("ui:view"), CString(name), false, &pending));
  return view;
}

TEST(CViewInit, Errors) {
  test::HeadlessEditor editor;
  std::string error;
  CView* root = makeView(editor.root()->findObject(CString("ui")), "main", true, error);
  ASSERT_EQ(error, "");
  test::registerOnce(test::g_testViewCreatorTable);
  CObject* plain = nullptr;
  ASSERT_EQ(takeAllLines(root->addChild(&plain, CString("core:object"), CString("plain"), 0)), "");
  // A view of the lower layers only.
  CObject* bare = nullptr;
  ASSERT_EQ(takeAllLines(root->createChild(&bare, CString("test:view"), CString("bare"), false, nullptr)), "");
  const struct {
    CObject* owner;
    std::initializer_list<std::pair<const char*, const char*>> attrs;
    const char* message;
  } cases[] = {
      {root, {{"shared-color", "ui.main.nowhere"}}, "Unable to find shared color."},
      {root, {{"shared-color", "ui.main.plain"}}, "Unable to find shared color."},
      // A sector map exists, but the parent view is not a CView.
      {bare, {}, "Unable to find sector map."},
      {plain, {}, "Unable to locate parent view."},
  };
  for (const auto& c : cases) {
    makeView(c.owner, "child", false, error, c.attrs);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(CViewInit, RootAndOwnColourTables) {
  test::HeadlessEditor editor;
  std::string error;
  CView* root = makeView(editor.root()->findObject(CString("ui")), "main", true, error,
                         {{"shared-color", "ui.main"}, {"color-slots", "A|.|B"}, {"is-auto-ratio-y", "true"}});
  ASSERT_EQ(error, "");
  // A root view ignores "shared-color" and takes the palette.
  EXPECT_FALSE(root->sharedColors);
  ASSERT_NE(root->colors, nullptr);
  EXPECT_EQ(root->colors->getPalette(), editor.find<CDynamicPalette>("ui.palette"));
  EXPECT_EQ(test::text(root->colors->getBaseName()), "Panel");
  const CStringArray& slots = root->colors->getSlotNames();
  ASSERT_EQ(slots.count, 3);
  EXPECT_EQ(test::text(*slots[0]), "A");
  EXPECT_EQ(test::text(*slots[1]), "");
  EXPECT_EQ(test::text(*slots[2]), "B");
  EXPECT_FALSE(root->autoRatioX);
  EXPECT_TRUE(root->autoRatioY);
  EXPECT_EQ(uint32_t(root->layers.count), 2u);
  EXPECT_EQ(root->rootCView, root);
  EXPECT_EQ(root->parentCView, nullptr);
  EXPECT_NE(root->sectorMap, nullptr);

  CView* child = makeView(root, "child", false, error, {{"color", "Knob"}, {"disabled-color", "Grey"}});
  ASSERT_EQ(error, "");
  EXPECT_EQ(child->parentCView, root);
  EXPECT_EQ(child->rootCView, root);
  EXPECT_EQ(child->sectorMap, nullptr);
  EXPECT_EQ(test::text(child->colors->getBaseName()), "Knob");
  EXPECT_EQ(test::text(child->colors->paletteName(CString("/Panel"), CString())), "Panel");

  // Re-initialisation keeps the two layers.
  ASSERT_EQ(takeAllLines(child->init()), "");
  EXPECT_EQ(uint32_t(child->layers.count), 2u);
}

// A view that borrowed a sibling's table keeps it after the sibling is
// gone (ASan reads the freed table otherwise).
TEST(CViewInit, BorrowedColourTableOutlivesItsOwner) {
  test::HeadlessEditor editor;
  std::string error;
  CView* root = makeView(editor.root()->findObject(CString("ui")), "main", true, error);
  CView* owner = makeView(root, "owner", false, error, {{"color", "Knob"}});
  ASSERT_EQ(error, "");
  CView* borrower = makeView(root, "borrower", false, error, {{"shared-color", "ui.main.owner"}});
  ASSERT_EQ(error, "");
  EXPECT_TRUE(borrower->sharedColors);
  EXPECT_EQ(borrower->getViewColors(), owner->getViewColors());
  // The borrowed table is not reset by the borrower's own setup.
  EXPECT_EQ(test::text(borrower->colors->getBaseName()), "Knob");
  owner->release();
  ASSERT_NE(borrower->getViewColors(), nullptr);
  borrower->colors->refresh();
  EXPECT_EQ(test::text(borrower->colors->getBaseName()), "Knob");
  EXPECT_EQ(takeAllLines(borrower->runEvent(CString("dynamic-palette-updated"))), "");
}

TEST(CViewInit, WindowOperationsWithoutAWindow) {
  test::HeadlessEditor editor;
  std::string error;
  CView* root = makeView(editor.root()->findObject(CString("ui")), "main", true, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(root->getWindowRenderer(), nullptr);
  EXPECT_EQ(root->getTopRootView(), nullptr);
  double x = 5, y = 5;
  root->getWindowPosition(x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(root->getWindowScale(), 1.0);
  CScreenPoint p{3, 3};
  EXPECT_FALSE(root->getMousePos(p, true, true));
  EXPECT_EQ(p.x, -1.0);
  EXPECT_EQ(p.y, -1.0);
  EXPECT_FALSE(root->isMouseInWindow());
  EXPECT_EQ(root->getNativeWindow(), nullptr);
  root->moveMouseCursor({10, 10});
  EXPECT_EQ(takeAllLines(root->updateScroller()), "");
}

// A scrollable view with auto ratios: the part of its content that shows,
// 1 above 0.99 or for content under a pixel, the offset pulled back to fit;
// its listeners hear "update-scroller".
TEST(CViewLayers, AutoRatio) {
  const struct {
    const char* itemWidth;
    const char* offsetX;
    double ratioX;
    double offsetAfter;
  } cases[] = {
      {"200", "0.3", 1.0, 0.0}, // 199 / 200 = 0.995
      {"398", "0.7", 0.5, 0.5},
      {"398", "0.2", 0.5, 0.2},
      {"0.5", "0.4", 1.0, 0.0},
  };
  for (const auto& c : cases) {
    test::ViewTree tree;
    ASSERT_EQ(tree.load(std::string(R"(<ui:dynamic-palette name="palette"/>
        <ui:view name="main" is-root-view="true" width="300" height="100">
          <ui:view name="list" is-scrollable="true" is-auto-ratio-x="true" placement="top" width="199" height="100"
                   inline-alignment-h="left" inline-alignment-v="top" offset-x=")") + c.offsetX + R"(">
            <ui:view name="item" placement="inline" width=")" + c.itemWidth + R"(" height="10"/>
          </ui:view>
          <test:view name="bar"/>
        </ui:view>)"),
              "");
    test::TestView* bar = tree.view("main.bar");
    bar->listenObject(CString("ui.main.list"), CString("update-scroller"), CString("test-count"));
    auto* list = dynamic_cast<CView*>(tree.object("main.list"));
    ASSERT_NE(list, nullptr);
    CViewAreaRect total = list->viewArea->totalRect, clip = list->viewArea->clipRect;
    ASSERT_EQ(takeAllLines(list->handleViewAreaUpdate(total, clip)), "");
    EXPECT_DOUBLE_EQ(list->getAttrDouble("ratio-x"), c.ratioX) << c.itemWidth;
    EXPECT_NEAR(list->getAttrDouble("offset-x"), c.offsetAfter, 1e-12) << c.itemWidth << " " << c.offsetX;
    EXPECT_EQ(test::attr(list, "ratio-y"), "<absent>");
    EXPECT_GE(bar->counted, 1);
  }
}

} // namespace
} // namespace zel
