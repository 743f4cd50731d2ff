#pragma once
// The object "ui:ui-event-bridge": the owner of a CUIEventBridge, so that
// every object below it has its bridged calls performed on the main loop's
// thread. Create it there. It has the plain object's handlers.

#include "Core/CCreatorTable.h"
#include "Core/CObjectEventBridgeHandler.h"

namespace zel {

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
  // [main thread] Creates the bridge and owns it, with the constructing
  // thread as the bridge thread.
  CStdEventBridge();

  // The creator of "ui:ui-event-bridge".
  static CObject* create();

protected:
  // Destroys the bridge.
  ~CStdEventBridge() override;
  // Unregisters the bridge first, so that no pending call of the objects
  // below is delivered any more, then drops this object's links.
  void unlinkAll() override;
};

// The creator record of "ui:ui-event-bridge", for start-up to register.
extern const CCreatorRecord g_uiEventBridgeCreatorTable[];

} // namespace zel
