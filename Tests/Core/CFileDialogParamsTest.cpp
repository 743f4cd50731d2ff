#include <gtest/gtest.h>

#include "Core/CFileDialogParams.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using test::text;

TEST(CFileDialogParams, NewRecordOpensAtTheCurrentFolder) {
  CFileDialogParams params;
  EXPECT_EQ(params.mode, uint32_t(CFileDialogParams::kModeOpen));
  EXPECT_EQ(text(params.path), ".");
  EXPECT_EQ(params.filters.count, 0u);
  EXPECT_EQ(params.multiSelect, 0);
}

TEST(CFileDialogParams, CopiesAreDeepAndEqualMemberByMember) {
  CFileDialogParams source;
  source.mode = CFileDialogParams::kModeSave;
  source.path = "/presets";
  source.defaultName.fromUTF8("Bass \xE2\x82\xAC");
  source.defaultExtension = "cpf";
  source.filters.findOrInsert("cpf")->value = "Preset";
  source.filters.findOrInsert("cbf")->value = "Bank";
  source.multiSelect = 1;
  source.resultEvent = "on-save-preset";
  source.resultArgs.findOrInsert("slot")->value.setInt(3);
  source.folderMemoryName = "/preset-folder";

  CFileDialogParams copy(source);
  CFileDialogParams assigned;
  assigned = source;
  for (const CFileDialogParams* p : {&copy, &assigned}) {
    EXPECT_EQ(p->mode, source.mode);
    EXPECT_EQ(text(p->path), "/presets");
    EXPECT_EQ(text(p->defaultName), "Bass \xE2\x82\xAC");
    EXPECT_TRUE(p->defaultName.isWide());
    EXPECT_EQ(text(p->defaultExtension), "cpf");
    ASSERT_EQ(p->filters.count, 2u);
    EXPECT_EQ(text(p->filters.find("cbf")->value), "Bank");
    EXPECT_NE(p->filters.root, source.filters.root);
    EXPECT_EQ(p->multiSelect, 1);
    EXPECT_EQ(text(p->resultEvent), "on-save-preset");
    ASSERT_EQ(p->resultArgs.count, 1u);
    EXPECT_EQ(p->resultArgs.find("slot")->value.intValue, 3);
    EXPECT_EQ(text(p->folderMemoryName), "/preset-folder");
  }

  copy.filters.find("cpf")->value = "Changed";
  copy.resultArgs.find("slot")->value.setInt(4);
  EXPECT_EQ(text(source.filters.find("cpf")->value), "Preset");
  EXPECT_EQ(source.resultArgs.find("slot")->value.intValue, 3);
}

} // namespace
} // namespace zel
