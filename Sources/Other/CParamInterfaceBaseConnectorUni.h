#pragma once
// The in-process base connector ("other:param-interface-base-connector-uni"):
// client connectors of the same process register with it and get a client
// id; a request runs at once on the sender's thread; an update waits in the
// addressed client's queue until that client connector pops it.
//
// Locks as in CParamInterfaceBaseConnector; the registrations are guarded by
// the unfair lock too.

#include <cstdint>

#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceBaseConnector.h"

namespace zel {

class CParamInterfaceClientConnectorUni;

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
  // The creator of "other:param-interface-base-connector-uni".
  static CObject* create();

  // [main thread] Under the unfair lock, gives the connector the next client
  // id (0 for the first; an id is never given twice) and records it. Past
  // the highest client id nothing is recorded and the call fails.
  [[nodiscard]] CError* registerClient(CParamInterfaceClientConnectorUni* connector, int32_t& clientId);
  // [main thread] Under the unfair lock, forgets the registration (if any)
  // and deletes the client's queue with every message in it.
  void unregisterClient(int32_t clientId);
  // [any thread] Queues the message for a registered client id, or for every
  // registered client (all-ones): a copy for each but the last in ascending
  // id order, which takes the message itself. Not registered, or nobody to
  // take it: nothing is queued and nothing is reported; what was not moved
  // stays with the caller. Takes only the unfair lock; the clients' polls
  // are woken after it is let go.
  void send(int32_t clientId, CByteBuffer& message) override;

  // [any thread] Registered client connectors.
  int32_t getClientCount();

protected:
  // Forgets the registrations (not the connectors).
  ~CParamInterfaceBaseConnectorUni() override = default;

private:
  int32_t lastClientId = -1;
  CTreeMap<int32_t, CParamInterfaceClientConnectorUni*> clients; // not owned
};

} // namespace zel
