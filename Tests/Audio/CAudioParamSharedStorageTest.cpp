// Shared-storage definitions: a parameter mirrored into a settings store.

#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioParamSharedStorage.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::loadDefinition;
using test::RootObject;
using test::text;

TEST(CAudioParamSharedStorage, PicksTheStore) {
  test::AppDataFolders folders;
  CAppData* local = &folders.local();
  CAppData* group = &folders.group();
  CAppData* global = &folders.global();
  struct Case {
    const char* type; // null: no attribute
    const char* message;
    CAppData* store;
  } const cases[] = {
      {"local", "", local},
      {"group", "", group},
      {"global", "", global},
      {"Local", "Invalid storage type \"Local\" specified.", nullptr},
      {"", "Invalid storage type \"\" specified.", nullptr},
      {nullptr, "Invalid storage type \"\" specified.", nullptr},
  };
  for (const Case& c : cases) {
    RootObject root;
    const std::string type = c.type ? std::string(" storage-type=\"") + c.type + "\"" : "";
    EXPECT_EQ(loadDefinition(root, R"(<audio:param-shared-storage name="d" param="^lfe-gain" data-name="lfe")" + type + "/>"),
              c.message)
        << type;
    if (*c.message) continue;
    auto* def = dynamic_cast<CAudioParamSharedStorage*>(root->findObject(CString("d")));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->getStore(), c.store) << type;
    EXPECT_EQ(text(def->getParamName()), "^lfe-gain");
    EXPECT_EQ(text(def->getDataName()), "lfe");
  }
  RootObject root;
  EXPECT_EQ(loadDefinition(root, R"(<audio:param-shared-storage name="d" data-name="x" storage-type="local"/>)"),
            "Invalid parameter name specified.");
  RootObject second;
  EXPECT_EQ(loadDefinition(second, R"(<audio:param-shared-storage name="d" param="x" storage-type="local"/>)"),
            "Invalid shared data name specified.");
}

TEST(CAudioParamSharedStorage, MissingStoreIsAnError) {
  test::AppDataFolders folders; // restores the process-wide stores afterwards
  g_appDataGroup = nullptr;
  RootObject root;
  EXPECT_EQ(loadDefinition(root, R"(<audio:param-shared-storage name="d" param="x" data-name="y" storage-type="group"/>)"),
            "The group settings store does not exist.");
}

} // namespace
} // namespace zel
