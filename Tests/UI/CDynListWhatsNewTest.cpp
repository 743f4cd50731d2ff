// The release notes as a list: every "whatsnew" object of the shared root
// gives a heading and its notes, later ones set apart by the separator item;
// and the product's own notes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Support/AudioDataSet.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "UI/CDynListWhatsNew.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

using Texts = std::vector<std::string>;

Texts whatsNew(int32_t listId) {
  test::ensureCoreCreators();
  test::registerOnce(g_uiCreatorTable);
  test::RootObject holder;
  CObject* list = nullptr;
  EXPECT_EQ(test::takeMessage(test::instantiate(holder.get(), "ui:dynlist-whats-new", "news", nullptr, &list)), "");
  auto* news = dynamic_cast<CDynListWhatsNew*>(list);
  if (!news) return {"no list"};
  CStringArray items;
  items.add("stale");
  news->getItems(listId, items);
  Texts out;
  for (const CString* s : items) out.push_back(test::text(*s));
  return out;
}

const char* const kMarker = "[IMG=is.button#DynListCircle:ListItemMarker] ";

TEST(CDynListWhatsNew, ThreeVersions) {
  test::RootObject shared;
  test::SharedRootScope scope(shared.get());
  const std::vector<uint8_t> bytes = test::compileText(R"(<data-set>
    <core:object name="whatsnew3" version="3.0" date="2026-03-01">
      <core:object name="n1"><content name="t" value="Third A"/></core:object>
      <core:object name="n2"><content name="t" value="Third B"/><content name="u" value="Third C"/></core:object>
    </core:object>
    <core:object name="whatsnew-2" version="2.1">
      <core:object name="n1"><content name="t" value="Second"/></core:object>
    </core:object>
    <core:object name="whatsnew" date="2024">
      <core:object name="n1"/>
      <core:object name="n2"><content name="t" value="First"/></core:object>
    </core:object>
    <core:object name="news-of-the-day" version="9"><core:object name="n"><content name="t" value="No"/></core:object></core:object>
    </data-set>)");
  ASSERT_EQ(test::takeAllLines(test::loadBytes(shared.get(), bytes, true, 0)), "");
  const std::string rule = "[IMG=is.button#HR:Action]";
  const Texts expected = {"[B]Version 3.0, 2026-03-01[/B]",
                          kMarker + std::string("Third A"),
                          kMarker + std::string("Third B"),
                          kMarker + std::string("Third C"),
                          rule,
                          "[B]Version 2.1, [/B]",
                          kMarker + std::string("Second"),
                          rule,
                          "[B]Version , 2024[/B]",
                          kMarker + std::string("First")};
  EXPECT_EQ(whatsNew(0), expected);
  EXPECT_EQ(whatsNew(7), expected) << "every list id";
}

TEST(CDynListWhatsNew, NoSharedRoot) {
  test::SharedRootScope scope(nullptr);
  EXPECT_EQ(whatsNew(0), Texts{});
}

// The product's notes lead its shared data, the newest naming the product's
// version: no separator before the first.
TEST(CDynListWhatsNew, ProductNotes) {
  test::ProductSharedData product;
  CObject* project = product.root()->findObject(CString("project"));
  ASSERT_NE(project, nullptr);
  const Texts items = whatsNew(0);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], "[B]Version " + test::text(project->getAttrString("app-version")) + ", 2024[/B]");
  for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].rfind(kMarker, 0), 0u) << items[i];
}

} // namespace
} // namespace zel
