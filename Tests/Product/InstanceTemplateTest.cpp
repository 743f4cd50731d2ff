// The product's instance template and project settings as the wrapper meets
// them: every instance object it looks up, of its class, the host-exposed
// parameters in host order bound to described parameters, and the project
// values the wrapper's start-up checks.

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CStringArray.h"
#include "Other/CAudioInterfaceBase.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::text;

class InstanceTemplate : public testing::Test {
protected:
  // The instance subtree from the template that "shared::audio" names, as
  // the wrapper makes it.
  void SetUp() override {
    CObject* audio = data.root()->findObject(CString("audio"));
    ASSERT_NE(audio, nullptr);
    const std::string tag = text(audio->getAttrString("plugin-tag"));
    ASSERT_EQ(tag, "plugin");
    ASSERT_EQ(test::takeAllLines(test::instantiate(instance.get(), tag.c_str(), "plugin", nullptr, &plugin)), "");
  }

  template <class T>
  T* checked(const char* path) {
    T* object = nullptr;
    EXPECT_EQ(test::takeAllLines(instance->findObjectChecked(&object, CString(path))), "") << path;
    EXPECT_NE(object, nullptr) << path;
    return object;
  }

  test::ProductSharedData data;
  test::RootObject instance;
  CObject* plugin = nullptr;
};

TEST_F(InstanceTemplate, HoldsTheObjectsTheWrapperLooksUp) {
  auto* env = checked<CAudioEnv>("plugin.audio-env");
  auto* collector = checked<CAudioParamCollector>("plugin.param-collector");
  checked<CAudioVizCollector>("plugin.viz-collector");
  checked<CAudioInterfaceBase>("plugin.interface-base");
  checked<CAudioExtParamList>("plugin.ext-param-list");
  checked<CAudioCCTable>("plugin.cctable");
  auto* registry = checked<CAudioParamRegistry>("plugin.param-registry");
  ASSERT_NE(collector, nullptr);
  EXPECT_EQ(collector->getAudioEnv(), env);
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->isMaster());
  EXPECT_EQ(registry->getCollector(), collector);
}

// Host order, titles and bindings; once the registries have bound the
// parameters, each one is described and reads the first factory program
// (which sets the steepness to -24, not the definition's -12).
TEST_F(InstanceTemplate, HostExposedParametersInHostOrder) {
  auto* list = checked<CAudioExtParamList>("plugin.ext-param-list");
  auto* collector = checked<CAudioParamCollector>("plugin.param-collector");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(collector, nullptr);
  struct Exposed {
    const char* extName;
    const char* param; // under "plugin.modMain."
    int32_t element;
    const char* unit;
    const char* programText;
  };
  const Exposed expected[] = {
      {"Bypass", "bypass-enable", 0, "", "Off"},
      {"XOFreq", "modQXRMod.xo-freq", 0, "Hz", "100"},
      {"XOSteep", "modQXRMod.xo-type", 0, "dB/oct", "-24"},
      {"MixGain", "modQXRMod.mix-gain", 0, "dB", "-10.0"},
      {"LFEGain", "modQXRMod.lfe-gain", 0, "dB", "0.0"},
      {"LFEChn", "modQXRMod.lfe-chn-index", 0, "", "4"},
      {"DefMode", "modQXRMod.def-chn-mode", 0, "", "Move"},
      {"LFHiMut", "modQXRMod.lfe-highs-mute", 0, "", "Off"},
      {"0ChMode", "modQXRMod.chn-mode", 0, "", "Def"},
      {"1ChMode", "modQXRMod.chn-mode", 1, "", "Def"},
      {"2ChMode", "modQXRMod.chn-mode", 2, "", "Def"},
      {"3ChMode", "modQXRMod.chn-mode", 3, "", "Def"},
      {"4ChMode", "modQXRMod.chn-mode", 4, "", "Def"},
      {"5ChMode", "modQXRMod.chn-mode", 5, "", "Def"},
      {"6ChMode", "modQXRMod.chn-mode", 6, "", "Def"},
      {"7ChMode", "modQXRMod.chn-mode", 7, "", "Def"},
  };
  const CArray<CAudioExtParam*>& params = list->getParams();
  ASSERT_EQ(params.count, int32_t(std::size(expected)));
  collector->bindParams();
  for (int32_t i = 0; i < params.count; ++i) {
    const Exposed& e = expected[i];
    SCOPED_TRACE(e.extName);
    CAudioExtParam* ext = params[i];
    EXPECT_EQ(text(ext->getExtName()), e.extName);
    EXPECT_EQ(ext->getCollector(), collector);
    EXPECT_EQ(ext->getParam(), collector->getParam(CString("plugin.modMain.") + e.param));
    EXPECT_EQ(text(ext->getParam()->getFullName()), std::string("plugin.modMain.") + e.param);
    EXPECT_EQ(ext->getGroup(), 0);
    EXPECT_EQ(ext->getElementIndex(), e.element);
    EXPECT_NE(ext->getParam()->getInfo(), nullptr) << "a name that no definition backs";
    EXPECT_EQ(text(ext->getUnitText()), e.unit);
    EXPECT_EQ(text(ext->getCurrentValueText()), e.programText);
  }
}

// The project values the wrapper's start-up rejects when out of range, and
// the ones the host-facing code relies on.
TEST_F(InstanceTemplate, ProjectSettingsPassTheWrappersChecks) {
  CObject* project = data.root()->findObject(CString("project"));
  ASSERT_NE(project, nullptr);
  EXPECT_FALSE(project->getAttrString("app-name").isEmpty());
  EXPECT_FALSE(project->getAttrString("app-vendor").isEmpty());
  EXPECT_EQ(project->getAttrString("plugin-code").getLength(), 4);
  EXPECT_EQ(project->getAttrInt("plugin-intchannel-count"), 8);
  const int32_t groups = project->getAttrInt("plugin-group-count");
  EXPECT_GE(groups, 1);
  EXPECT_LE(groups, 8);

  CStringArray parts;
  project->getAttrString("app-version").split(parts, '.', false, true);
  EXPECT_TRUE(parts.count == 2 || parts.count == 3) << parts.count;
  for (const CString* part : parts) EXPECT_GE(part->toInt(-1), 0) << text(*part);

  EXPECT_EQ(text(project->getAttrString("plugin-tail")), "0.4");
  EXPECT_TRUE(project->getAttrBool("is-symmetric-io"));
  EXPECT_FALSE(project->getAttrBool("use-routing"));
  EXPECT_FALSE(project->getAttrBool("use-window-resizing"));
}

} // namespace
} // namespace zel
