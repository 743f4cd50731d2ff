#pragma once
// The transport beside the audio-side base (CParamInterfaceBase): it runs
// the clients' requests on the base and keeps, per client id, the updates
// waiting for that client. How bytes travel is the derived class's
// (CParamInterfaceBaseConnectorUni: in the same process).
//
// A request runs on the requesting thread: under the connector mutex, then
// the base's request lock, the base's request reader is pointed at the
// message, the event name is read and the base's event of that name runs.
// Requests of several clients therefore never overlap.
//
// An update is sent from whichever thread made the change, the audio thread
// included: send and the queue operations take only the unfair lock, by
// spinning, and allocate only from the pools.
//
// Locks, in the order they may be taken:
//   1. the connector mutex (recursive): the base pointer, running requests;
//   2. the base's request lock (recursive);
//   3. the unfair lock: the client queues (and the Uni class's
//      registrations); a leaf, held only for queue hand-overs.
// A request that answers with updates takes 3 inside 1 and 2. No lock of the
// editor's side is taken while one of these is held.

#include <cstdint>
#include <mutex>

#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Other/CParamMessageQueue.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CParamInterfaceBase;

class CParamInterfaceBaseConnector : public CObject {
public:
  // The plain class's handlers: no tag of its own.
  static void registerHandlers(CClassTable& table);

  // [any thread] Delivers an update to the client id (all-ones: every
  // client). What the connector does not take stays with the caller.
  virtual void send(int32_t clientId, CByteBuffer& message) = 0;
  // [requesting thread] Runs one request, whose bytes the reader holds, on
  // the base (locks as above). No base attached: NoBaseObject. A read error,
  // an unknown event name or the handler's error comes back with this
  // connector's name.
  [[nodiscard]] virtual CError* processClientData(CMemoryReader& reader);

  // [any thread] Sets (or with null clears) the base, under the connector
  // mutex; the base calls it from its init and its unlinkAll.
  void setBaseObject(CParamInterfaceBase* base);
  // [any thread] Appends the message, moved, to the client's queue, created
  // on first use; an empty message is not queued and stays with the caller.
  // An "update-param" drops the waiting "update-param" messages of the same
  // listener that it supersedes (same group and format, a range that holds
  // theirs, no group end of theirs undone), back to the latest message of
  // that listener that it does not: a client that does not poll for a while
  // finds at most one value update per listener and range, the latest, and
  // the queue stays within what warm-up sized. The caller holds the unfair
  // lock.
  void queueMessage(int32_t clientId, CByteBuffer& message);
  // [any thread] Under the unfair lock, moves the client's oldest waiting
  // message into out (its old content dropped); false when there is none.
  bool popMessage(int32_t clientId, CByteBuffer& out);
  // [any thread] Messages waiting for the client.
  int32_t getQueuedCount(int32_t clientId);

protected:
  // Frees every queue with its messages.
  ~CParamInterfaceBaseConnector() override = default;
  // Deletes the client's queue with its messages. The caller holds the
  // unfair lock.
  void dropQueue(int32_t clientId);

  CUnfairLock queueLock;
  CTreeMap<int32_t, CParamMessageQueue> queues; // guarded by queueLock
  std::recursive_mutex mutex;
  CParamInterfaceBase* base = nullptr; // guarded by mutex; not owned
};

} // namespace zel
