#include "Audio/VST/VST3FactoryEntry.h"

#include <cstring>
#include <mutex>

#include "Core/CObject.h"
#include "Core/CSystem.h"

namespace zel {

using namespace Steinberg;

namespace {

std::mutex s_mutex;
// The live factory; cleared by its last release, so that no later call
// hands out a deleted factory.
CPluginFactory* s_factory = nullptr;

void forgetFactory(CPluginFactory* factory) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_factory == factory) s_factory = nullptr;
}

template <size_t N> void copyAttr(char* field, int32_t size, CObject* project, const char (&name)[N]) {
  const CString narrow = project->getAttrString(name).narrowCopy();
  copyFieldText(field, size, narrow.getText());
}

} // namespace

IPluginFactory* acquirePluginFactory(CPluginFactory::CreateFunction create) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_factory) {
    s_factory->addRef();
    return s_factory;
  }
  CObject* project = g_sharedRoot ? g_sharedRoot->findObject(CString("project")) : nullptr;
  if (!project) return nullptr;
  uint8_t cid[16];
  if (!parseGuidText(project->getAttrString("plugin-uuid"), cid)) return nullptr;

  PFactoryInfo info;
  copyAttr(info.vendor, PFactoryInfo::kNameSize, project, "app-vendor");
  copyAttr(info.url, PFactoryInfo::kURLSize, project, "app-vendor-url");
  copyAttr(info.email, PFactoryInfo::kEmailSize, project, "app-vendor-email");
  info.flags = PFactoryInfo::kUnicode;

  PClassInfo2 classInfo;
  std::memcpy(classInfo.cid, cid, sizeof(cid));
  classInfo.cardinality = PClassInfo::kManyInstances;
  copyFieldText(classInfo.category, PClassInfo::kCategorySize, "Audio Module Class");
  copyAttr(classInfo.name, PClassInfo::kNameSize, project, "app-name");
  classInfo.classFlags = 0;
  copyAttr(classInfo.subCategories, PClassInfo2::kSubCategoriesSize, project, "plugin-category-vst3");
  copyFieldText(classInfo.vendor, PClassInfo2::kVendorSize, "");
  copyAttr(classInfo.version, PClassInfo2::kVersionSize, project, "app-version");
  copyFieldText(classInfo.sdkVersion, PClassInfo2::kVersionSize, "VST 3.6.5");

  s_factory = new CPluginFactory(info, &forgetFactory);
  s_factory->registerClass(classInfo, create, nullptr);
  return s_factory;
}

IPtr<FUnknown> pluginFactoryHostContext() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_factory ? IPtr<FUnknown>(s_factory->getHostContext()) : IPtr<FUnknown>();
}

} // namespace zel
