#pragma once
// The transport beside an editor-side client (CParamInterfaceClient): it
// sends the client's requests and runs the updates meant for it. How bytes
// travel is the derived class's (CParamInterfaceClientConnectorUni).
//
// Updates may be handed over on any thread (postBaseData): they wait in the
// pending list, and the connector's event "process-base-data-proxy", to
// which the connector itself listens with "process-base-data", has them run
// on the thread of the connector's tree: at once when that is the posting
// thread, else through the tree's event bridge. They run in arrival order
// under the connector mutex and then the client's update lock, each as the
// client's event of the update's name, its fields read from the client's
// update reader.
//
// Locks, in the order they may be taken:
//   1. the connector mutex (recursive): the client pointer, running updates;
//   2. the client's update lock (recursive);
//   the pending-list unfair lock is a leaf, held only to hand messages over.
// No lock of the audio side is held while these are.

#include <cstdint>
#include <mutex>

#include "Core/CByteBuffer.h"
#include "Core/CObject.h"
#include "Other/CParamMessageQueue.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CParamInterfaceClient;

class CParamInterfaceClientConnector : public CObject {
public:
  // The plain class's handlers, then "process-base-data".
  static void registerHandlers(CClassTable& table);

  // [main thread] CObject's, then listens to its own "process-base-data-proxy".
  [[nodiscard]] CError* init() override;

  // [main thread] Sends one request; true when it ran without error.
  virtual bool send(CByteBuffer& message) = 0;
  // [main thread] Fetches the waiting updates; nothing here.
  [[nodiscard]] virtual CError* pollBaseData() { return nullptr; }
  // [main thread] Handler of "process-base-data": takes the whole pending
  // list and runs it on the client (see above); the first failing update
  // ends the batch, the later ones are dropped. No client attached:
  // NoClientObject, the updates dropped.
  [[nodiscard]] virtual CError* onProcessBaseData();

  // [main thread] Sets the client under the connector mutex (a second one
  // replaces the first) and returns the connector's client id.
  int32_t attachClient(CParamInterfaceClient* client);
  // [main thread] Clears the client under the connector mutex.
  void detachClient();
  // [any thread] Appends the update, moved, to the pending list; on the
  // tree's thread runs the list at once (onProcessBaseData), else sends
  // "process-base-data-proxy". An error of either is printed.
  void postBaseData(CByteBuffer& message);

  // [main thread] The id the base connector gave (0 before registering).
  int32_t getClientId() const { return clientId; }

protected:
  // Frees the pending list with its messages.
  ~CParamInterfaceClientConnector() override;

  int32_t clientId = 0;
  std::recursive_mutex mutex;
  CParamInterfaceClient* client = nullptr; // guarded by mutex; not owned
  CUnfairLock pendingLock;
  CParamMessageQueue* pending = nullptr; // guarded by pendingLock; owned
};

} // namespace zel
