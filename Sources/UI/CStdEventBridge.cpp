#include "UI/CStdEventBridge.h"

#include <pthread.h>

#include "UI/CUIEventBridge.h"

namespace zel {

const CCreatorRecord g_uiEventBridgeCreatorTable[] = {
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

CStdEventBridge::CStdEventBridge() {
  eventBridge = new CUIEventBridge(this);
  bridgeThread = pthread_self();
  usesParentBridge = 0;
}

CStdEventBridge::~CStdEventBridge() { delete eventBridge; }

CObject* CStdEventBridge::create() { return createObject<CStdEventBridge>(); }

void CStdEventBridge::unlinkAll() {
  static_cast<CUIEventBridge*>(eventBridge)->unregister();
  CObjectEventBridgeHandler::unlinkAll();
}

} // namespace zel
