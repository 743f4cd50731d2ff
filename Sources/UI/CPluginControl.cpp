#include "UI/CPluginControl.h"

#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"

namespace zel {

namespace {
const CString kItemName("default-preset");
}

void CPluginControl::CDefPresetListener::onUpdate(const CUpdate*) {
  CAttrMap args;
  getOwner()->postToBridge(g_emptyString, CString("default-preset-update"), args);
}

CObject* CPluginControl::create() { return createObject<CPluginControl>(); }

void CPluginControl::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "on-ab", CPluginControl, onAb);
  ZEL_EVENT_HANDLER(table, "on-copy", CPluginControl, onCopy);
  ZEL_EVENT_HANDLER(table, "on-reset", CPluginControl, onReset);
  ZEL_EVENT_HANDLER(table, "default-preset-update", CPluginControl, onDefaultPresetUpdate);
}

CPluginControl::~CPluginControl() {
  // A store on another thread must not reach a half-gone owner.
  listener.attach(nullptr, 0);
}

CError* CPluginControl::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  client.init(this, g_emptyString, g_emptyString, nullptr, CString("interface-client"));
  client.required = true;
  defaultPreset = std::make_unique<CAudioPreset>();
  hasDefault = false;
  loadDefaultPreset();
  const CString registry = getAttrString("param-registry");
  if (!registry.isEmpty())
    if (CAudioInterfaceClient* c = client.resolve()) c->addRegistryListener(registry, this, listenerId);
  return nullptr;
}

CError* CPluginControl::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  listener.attach(g_appDataLocal, kItemName);
  return nullptr;
}

void CPluginControl::unlinkAll() {
  listener.attach(nullptr, 0);
  if (listenerId != -1)
    if (CAudioInterfaceClient* c = client.resolve()) c->removeRegistryListener(listenerId);
  listenerId = -1;
  CObject::unlinkAll();
}

void CPluginControl::loadDefaultPreset() {
  if (!g_appDataLocal) return;
  CByteBuffer content;
  g_appDataLocal->get(kItemName, content, kAppDataPreset, 0, CAudioPreset::kMaxRawSize);
  if (content.getSize() == 0) return;
  auto fresh = std::make_unique<CAudioPreset>();
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  if (CError* e = fresh->load(in)) {
    delete e;
    return;
  }
  defaultPreset = std::move(fresh);
  hasDefault = true;
}

void CPluginControl::sendDefaultPreset() {
  if (listenerId == -1 || !hasDefault) return;
  if (CAudioInterfaceClient* c = client.resolve()) c->sendSetDefaultPreset(listenerId, *defaultPreset);
}

CError* CPluginControl::onAb() {
  if (listenerId != -1)
    if (CAudioInterfaceClient* c = client.resolve()) c->sendExchangeShadowPreset(listenerId);
  return nullptr;
}

CError* CPluginControl::onCopy() {
  if (listenerId != -1)
    if (CAudioInterfaceClient* c = client.resolve()) c->sendUpdateShadowPreset(listenerId);
  return nullptr;
}

CError* CPluginControl::onReset() {
  if (listenerId != -1)
    if (CAudioInterfaceClient* c = client.resolve()) c->sendActivateDefaultPreset(listenerId);
  return nullptr;
}

CError* CPluginControl::onDefaultPresetUpdate() {
  loadDefaultPreset();
  sendDefaultPreset();
  return nullptr;
}

} // namespace zel
