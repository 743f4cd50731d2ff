// The audio creator table: every tag makes its class from the shared data.

#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioDataSet.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

template <class T>
bool is(test::RootObject& root, const char* path) {
  return dynamic_cast<T*>(root->findObject(CString(path))) != nullptr;
}

TEST(AudioCreatorTable, EveryParameterTagLoads) {
  test::AppDataFolders folders;
  folders.local();
  test::RootObject root;
  test::SharedRootScope shared(root.get());
  ASSERT_EQ(test::loadAudioElements(root, R"(<audio name="audio">
    <paramcvt name="paramcvt">
      <audio:cvt-bw name="bw"/>
      <audio:cvt-enum name="enum" state-names="Off;On" is-boolean="true"/>
      <audio:cvt-freq name="freq"/>
      <audio:cvt-gain name="gain"/>
      <audio:cvt-percent name="percent"/>
      <audio:cvt-real name="real"/>
      <audio:cvt-text name="text"/>
      <audio:cvt-time name="time" scale="0.001"/>
    </paramcvt>
    <audio:param name="param" element-size="1" converter="audio.paramcvt.enum" min-values="0" max-values="1" def-values="On"/>
    <module name="module">
      <audio:param-remap name="remap" orig="freq" new="^xo-freq"/>
      <audio:param-alloc name="alloc" param-name="freq" index="1"/>
      <audio:param-shared-storage name="shared" param="freq" data-name="xo" storage-type="local"/>
    </module>
  </audio>)"),
            "");
  EXPECT_TRUE(is<CAudioParamConverterBW>(root, "audio.paramcvt.bw"));
  EXPECT_TRUE(is<CAudioParamConverterEnum>(root, "audio.paramcvt.enum"));
  EXPECT_TRUE(is<CAudioParamConverterFreq>(root, "audio.paramcvt.freq"));
  EXPECT_TRUE(is<CAudioParamConverterGain>(root, "audio.paramcvt.gain"));
  EXPECT_TRUE(is<CAudioParamConverterPercent>(root, "audio.paramcvt.percent"));
  EXPECT_TRUE(is<CAudioParamConverterReal>(root, "audio.paramcvt.real"));
  EXPECT_TRUE(is<CAudioParamConverterText>(root, "audio.paramcvt.text"));
  EXPECT_TRUE(is<CAudioParamConverterTime>(root, "audio.paramcvt.time"));
  EXPECT_TRUE(is<CAudioParamRemapDef>(root, "audio.module.remap"));
  EXPECT_TRUE(is<CAudioParamAllocDef>(root, "audio.module.alloc"));
  EXPECT_TRUE(is<CAudioParamSharedStorage>(root, "audio.module.shared"));
  auto* param = dynamic_cast<CAudioParamDef*>(root->findObject(CString("audio.param")));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->getInfo().getDefaults().getValue(0, 0, 0), 1);
}

} // namespace
} // namespace zel
