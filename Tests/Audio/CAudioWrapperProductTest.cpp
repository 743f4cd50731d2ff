// The product's instance from the embedded shared data: it initialises and
// starts as a host would see it.

#include <gtest/gtest.h>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "OtherCreatorTable.h"
#include "Support/AudioDataSet.h"
#include "Support/WrapperDataSets.h"

namespace zel {
namespace {

TEST(CAudioWrapperProduct, EmbeddedSharedDataInitialisesAndStarts) {
  test::registerOnce(g_otherCreatorTable);
  test::ApplicationScope application;
  test::ProductSharedData data;
  test::OpenFace face;
  ASSERT_EQ(face.initLines(), "");
  face.completeStartup();
  EXPECT_TRUE(face.isStarted());
  EXPECT_EQ(test::text(face.getPluginName()), "QXR");
  EXPECT_EQ(test::text(face.getVendorName()), "Dravlin");
  EXPECT_EQ(face.getPluginCode(), uint32_t('D') << 24 | uint32_t('Q') << 16 | uint32_t('X') << 8 | uint32_t('R'));
  EXPECT_EQ(face.getIntChannelCount(), 8u);
  EXPECT_TRUE(face.hasTail());
  EXPECT_DOUBLE_EQ(face.getTailSeconds(), 0.4);
  // Every host-exposed parameter is reachable by its element.
  const CArray<CAudioExtParam*>& params = face.getExtParamList()->getParams();
  ASSERT_GT(params.count, 0);
  for (int32_t i = 0; i < params.count; ++i) {
    const CAudioExtParam* p = params[i];
    EXPECT_EQ(p->getHostIndex(), i);
    const int32_t bound = face.findHostIndex(p->getParam(), p->getGroup(), p->getElementIndex());
    EXPECT_GE(bound, i) << "this one or a later binding of the same element";
  }
  int32_t width = 0, height = 0;
  face.getEditorSize(width, height);
  EXPECT_EQ(width, 620);
  EXPECT_EQ(height, 168);
}

} // namespace
} // namespace zel
