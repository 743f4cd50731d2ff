// The module's entry points and its factory, as a host scanning plug-ins
// sees them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostModule.h"
#include "HostObjects.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace host {
namespace {

using namespace Steinberg;

// Terminated within its field.
template <size_t N> bool terminated(const char (&field)[N]) { return std::memchr(field, 0, N) != nullptr; }

std::string text16(const char16* field, size_t size) {
  std::string out;
  for (const char16_t c : fieldText(field, size)) out += c < 0x80 ? char(c) : '?';
  return out;
}

TEST(VST3Host, EntryPointsAnswerTrue) {
  const SModule& m = module();
  ASSERT_NE(m.handle, nullptr);
  EXPECT_TRUE(m.bundleEntry(nullptr));
  EXPECT_TRUE(m.bundleExit(nullptr));
  EXPECT_TRUE(m.moduleEntry(m.handle));
}

TEST(VST3Host, FactoryAndClassInfo) {
  IPtr<IPluginFactory> factory(module().getPluginFactory(), false);
  ASSERT_TRUE(factory);

  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Dravlin");
  EXPECT_TRUE(terminated(info.url) && terminated(info.email));
  EXPECT_NE(info.url[0], 0);
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

  ASSERT_EQ(factory->countClasses(), 1);
  PClassInfo basic;
  ASSERT_EQ(factory->getClassInfo(0, &basic), kResultOk);
  EXPECT_STREQ(basic.category, kVstAudioEffectClass);
  EXPECT_STREQ(basic.name, "QXR");
  EXPECT_EQ(basic.cardinality, PClassInfo::kManyInstances);

  FUnknownPtr<IPluginFactory2> factory2(factory);
  ASSERT_TRUE(factory2);
  PClassInfo2 info2;
  ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, basic.cid, sizeof(TUID)), 0);
  EXPECT_STREQ(info2.subCategories, "Fx|Tools");
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.6.5");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_TRUE(terminated(info2.version));
  EXPECT_NE(info2.version[0], 0);

  FUnknownPtr<IPluginFactory3> factory3(factory);
  ASSERT_TRUE(factory3);
  PClassInfoW infoW;
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(text16(infoW.name, PClassInfo::kNameSize), "QXR");
  EXPECT_EQ(text16(infoW.version, PClassInfo2::kVersionSize), info2.version);
  EXPECT_EQ(text16(infoW.sdkVersion, PClassInfo2::kVersionSize), "VST 3.6.5");
  EXPECT_STREQ(infoW.subCategories, "Fx|Tools");
  EXPECT_EQ(factory3->setHostContext(make<CHostApplication>()), kResultOk);

  // No class beyond the one.
  for (const int32 index : {-1, 1}) {
    EXPECT_NE(factory->getClassInfo(index, &basic), kResultOk) << index;
    EXPECT_NE(factory2->getClassInfo2(index, &info2), kResultOk) << index;
    EXPECT_NE(factory3->getClassInfoUnicode(index, &infoW), kResultOk) << index;
  }
  void* obj = &info;
  EXPECT_NE(factory->createInstance("not a class id..", Vst::IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

// The host may let go of the factory and ask again: it must never be handed
// the released one.
TEST(VST3Host, FactoryGetReleaseGet) {
  IPluginFactory* first = module().getPluginFactory();
  ASSERT_NE(first, nullptr);
  IPluginFactory* second = module().getPluginFactory();
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->release(), 1u);
  EXPECT_EQ(first->release(), 0u);

  IPtr<IPluginFactory> again(module().getPluginFactory(), false);
  ASSERT_TRUE(again);
  PFactoryInfo info;
  ASSERT_EQ(again->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Dravlin");
  EXPECT_EQ(again->countClasses(), 1);
}

} // namespace
} // namespace host
