#include "Audio/VST/CPluginFactory.h"

#include <cstring>

namespace zel {

using namespace Steinberg;

namespace {

void widenField(char16* field, int32_t size, const char8* text) {
  int32_t i = 0;
  for (; i < size - 1 && text[i]; ++i) field[i] = char16(uint8_t(text[i]));
  for (; i < size; ++i) field[i] = 0;
}

bool sameId(const TUID a, const char* b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

} // namespace

void copyFieldText(char* field, int32_t size, const char* text) {
  if (size <= 0) return;
  const size_t length = text ? strnlen(text, size_t(size - 1)) : 0;
  std::memcpy(field, text ? text : "", length);
  std::memset(field + length, 0, size_t(size) - length);
}

CPluginFactory::CPluginFactory(const PFactoryInfo& info, void (*onLastRelease)(CPluginFactory*))
    : m_info(info), m_classes(), m_onLastRelease(onLastRelease) {}

CPluginFactory::~CPluginFactory() {
  if (m_hostContext) m_hostContext->release();
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
  if (m_count == kMaxClasses || !create) return false;
  for (int32_t i = 0; i < m_count; ++i)
    if (sameId(m_classes[i].info.cid, info.cid)) return false;
  m_classes[m_count++] = {info, create, context};
  return true;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API CPluginFactory::release() {
  const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    if (m_onLastRelease) m_onLastRelease(this);
    delete this;
  }
  return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = m_info;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return m_count; }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info || index < 0 || index >= m_count) return kInvalidArgument;
  const PClassInfo2& c = m_classes[index].info;
  std::memcpy(info->cid, c.cid, sizeof(TUID));
  info->cardinality = c.cardinality;
  copyFieldText(info->category, PClassInfo::kCategorySize, c.category);
  copyFieldText(info->name, PClassInfo::kNameSize, c.name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index < 0 || index >= m_count) return kInvalidArgument;
  *info = m_classes[index].info;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index < 0 || index >= m_count) return kInvalidArgument;
  const PClassInfo2& c = m_classes[index].info;
  std::memcpy(info->cid, c.cid, sizeof(TUID));
  info->cardinality = c.cardinality;
  copyFieldText(info->category, PClassInfo::kCategorySize, c.category);
  widenField(info->name, PClassInfo::kNameSize, c.name);
  info->classFlags = c.classFlags;
  copyFieldText(info->subCategories, PClassInfoW::kSubCategoriesSize, c.subCategories);
  widenField(info->vendor, PClassInfoW::kVendorSize, c.vendor);
  widenField(info->version, PClassInfoW::kVersionSize, c.version);
  widenField(info->sdkVersion, PClassInfoW::kVersionSize, c.sdkVersion);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (int32_t i = 0; i < m_count; ++i) {
    if (!sameId(m_classes[i].info.cid, cid)) continue;
    FUnknown* instance = m_classes[i].create(m_classes[i].context);
    if (!instance) return kOutOfMemory;
    const tresult result = instance->queryInterface(iid, obj);
    instance->release();
    if (result != kResultOk) *obj = nullptr;
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
  if (context) context->addRef();
  if (m_hostContext) m_hostContext->release();
  m_hostContext = context;
  return kResultOk;
}

} // namespace zel
