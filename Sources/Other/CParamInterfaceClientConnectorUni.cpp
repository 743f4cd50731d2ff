#include "Other/CParamInterfaceClientConnectorUni.h"

#include "Core/CMemoryReader.h"
#include "Core/CRestingTimer.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "UI/CUpdateTimer.h"

namespace zel {

CObject* CParamInterfaceClientConnectorUni::create() { return createObject<CParamInterfaceClientConnectorUni>(); }

void CParamInterfaceClientConnectorUni::registerHandlers(CClassTable& table) {
  CParamInterfaceClientConnector::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "fps", CParamInterfaceClientConnectorUni, attrFps);
  ZEL_EVENT_HANDLER(table, "timer", CParamInterfaceClientConnectorUni, onTimer);
}

CError* CParamInterfaceClientConnectorUni::init() {
  if (CError* e = CParamInterfaceClientConnector::init()) return ZEL_PASS_ERROR(e, getFullName());
  CObject* searchRoot = getTreeRoot() ? getTreeRoot() : this;
  if (auto* node = searchRoot->getAttributes().find("BaseConnectorRootPtr")) {
    auto* location = static_cast<CObject**>(node->value.getPointer());
    if (location && *location) searchRoot = *location;
  }
  CParamInterfaceBaseConnectorUni* found = nullptr;
  if (CError* e = searchRoot->findObjectChecked(&found, getAttrString("base-connector")))
    return ZEL_PASS_ERROR(e, getFullName());
  queued = std::make_unique<CMainLoop::CSignal>([this] {
    pollAwake = true;
    if (restingTimer) restingTimer->setResting(false);
  });
  int32_t id = 0;
  if (CError* e = found->registerClient(this, id)) return ZEL_PASS_ERROR(e, getFullName());
  baseConnector = found;
  clientId = id;
  return nullptr;
}

bool CParamInterfaceClientConnectorUni::send(CByteBuffer& message) {
  if (!baseConnector) return false;
  CMemoryReader reader(message.getData(), int32_t(message.getSize()));
  CError* e = baseConnector->processClientData(reader);
  const bool ran = e == nullptr;
  delete e;
  return ran;
}

CError* CParamInterfaceClientConnectorUni::pollBaseData() {
  if (!baseConnector) return nullptr;
  CByteBuffer message;
  polledAny = false;
  while (baseConnector->popMessage(clientId, message)) {
    postBaseData(message);
    polledAny = true;
  }
  return nullptr;
}

CMainLoop* CParamInterfaceClientConnectorUni::baseDataQueued() {
  // A poll that runs finds it; a resting one is woken.
  return queued && !pollAwake.load() ? queued->mark() : nullptr;
}

CError* CParamInterfaceClientConnectorUni::attrFps(CAttrValue& value) {
  // The editor's stored frame rate: a 0 or a text would leave the updates
  // waiting for 1,000 s.
  const double fps = CUpdateTimer::frameRate(value, this);
  if (timer) {
    if (CError* e = timer->setAttrDouble(CString("fps"), fps, 1)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CAttrMap attributes;
  attributes.findOrInsert("fps")->value.setDouble(fps);
  CObject* created = nullptr;
  CError* e = createChild(&created, getAttrString("timer-tag"), CString("timer"), false, nullptr, &attributes);
  // A timer that failed its initialisation stays a child; keep it so that a
  // later rate reaches it instead of making a second one.
  timer = created;
  restingTimer = dynamic_cast<CRestingTimer*>(created);
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  listenObject(timer->getFullName(), CString("tick"), CString("timer"));
  return nullptr;
}

CError* CParamInterfaceClientConnectorUni::onTimer() {
  if (CError* e = pollBaseData()) return ZEL_PASS_ERROR(e, getFullName());
  CRestingTimer* resting = restingTimer;
  if (!queued || !resting || !baseConnector) return nullptr;
  // A poll that found updates rests too when its wake found the frame due:
  // the next update wakes it as promptly, and a tick meanwhile finds nothing.
  if (polledAny && !resting->wokeWhenDue()) return nullptr;
  // Queued before the flag fell: found here; after: the sender raises the
  // signal. The queue's lock orders the two.
  pollAwake = false;
  if (baseConnector->getQueuedCount(clientId) > 0) {
    pollAwake = true;
    return nullptr;
  }
  resting->setResting(true);
  return nullptr;
}

void CParamInterfaceClientConnectorUni::detachFromParent() {
  if (baseConnector) {
    baseConnector->unregisterClient(clientId);
    baseConnector = nullptr;
  }
  CParamInterfaceClientConnector::detachFromParent();
}

} // namespace zel
