// The product's embedded palette defaults: on a first start with empty
// settings folders the palette reads the embedded cache, the shared palette
// parameter starts from the embedded record, and applying it leaves every
// colour ready without building a ramp.

#include <gtest/gtest.h>

#include "Other/CDynamicColor.h"
#include "Other/CDynamicColorData.h"
#include "Other/CDynamicPalette.h"
#include "Other/CShadeRamp.h"
#include "Support/AudioDataSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/HeadlessEditor.h"
#include "UI/CUIParam.h"

namespace zel {
namespace {

CObject* withGlobalStore(test::ProductSharedData& data) {
  data.folders().global();
  return data.root();
}

TEST(PaletteDefaults, FirstStartAppliesTheEmbeddedRecordAndBuildsNothing) {
  test::ConsoleCapture console;
  test::ProductSharedData shared;
  test::HeadlessEditor editor("UserInterface.xml", withGlobalStore(shared));
  ASSERT_EQ(editor.loadError, "");
  auto* palette = editor.find<CDynamicPalette>("ui.palette");
  ASSERT_NE(palette, nullptr);
  auto* param = palette->getRegisteredUIParam(palette->getParamIndex());
  ASSERT_NE(param, nullptr);
  const CByteBuffer* record = param->getDataComponent(0, 0);
  ASSERT_NE(record, nullptr);
  // The version and the end mark at least.
  EXPECT_GE(record->getSize(), 8);
  const auto& colours = palette->getColors();
  ASSERT_GT(colours.count, 0u);
  for (auto* n = colours.first(); n; n = colours.next(n)) EXPECT_TRUE(n->value->isReady()) << test::text(n->key);
  const auto& records = palette->getColorRecords();
  for (auto* n = records.first(); n; n = records.next(n))
    for (int32_t k = 0; k < n->value->getRampCount(); ++k)
      EXPECT_EQ(n->value->getRamp(k)->changeCount, 0) << test::text(n->key); // read, not built
}

} // namespace
} // namespace zel
