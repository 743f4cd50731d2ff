#pragma once
// The audio side's end of the parameter interface, and the instance's undo
// history. Clients' requests run as the base's events of the request's name,
// on the requesting thread, under the base connector's mutex and then the
// base's request lock; a handler reads its whole request from the request
// reader, which the connector points at the message for the time of the
// request, before it changes anything. Updates leave through the base
// connector's send, addressed to the client in the upper 16 bits of a
// listener id, to a plain client id, or to every client.
//
// Clients open undo records around their edits ("create-undo-data"), send
// changes and resets with the record's undo id and submit the record, which
// becomes one history entry. The first change of an element (group 0 to 255)
// inside a record opens an edit gesture (beginParamEdit); submitting,
// removing or replacing the record ends every gesture it opened.
//
// Locks, in the order they may be taken:
//   1. the base connector's mutex and 2. the request lock (a request);
//   3. a registry's preset mutex;
//   4. the undo lock (CAudioParamUndo's mutex): the history, the pending
//      undo records and both listener maps;
//   5. parameter locks;
//   6. the base connector's unfair lock (sending an update).
// A registry notifies its listeners with its preset mutex held, so the
// registry listeners' updates take no undo lock, and "listen-registry"
// reads a registry's names, and attaches to or detaches from it, only after
// the undo lock is released. Handlers that write parameters open a registry
// batch first, so deferred notifications (a program rename, which takes a
// preset mutex) go out after the undo lock is released. Parameter updates
// are sent on the thread that changed the parameter, inside the change, and
// take only the unfair lock.
//
// No creator tag of its own: the instance's base is its audio extension.

#include <cstdint>
#include <mutex>

#include "Audio/CAudioParamUndo.h"
#include "Core/CMemoryReader.h"
#include "Core/CUpdateListener.h"
#include "Core/CTreeMap.h"
#include "Other/CParamMessageReader.h"

namespace zel {

class CAudioParam;
class CAudioParamInfo;
class CAudioParamLockGuard;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CAudioParamValueBlock;
class CByteBuffer;
class CParamInterfaceBaseConnector;

class CParamInterfaceBase : public CAudioParamUndo {
public:
  // A client's listener of one parameter, attached to the collector under
  // the parameter: every change of it is sent to the client.
  class CParamListener : public CUpdateListener {
  public:
    ~CParamListener() override { attach(nullptr, 0); }
    // [any thread] Inside a write of the parameter, with its lock held:
    // "update-param-info" for a re-format (group 9999), else "update-param".
    void onUpdate(const CUpdate* update) override;

    CParamInterfaceBase* base = nullptr;
    CAudioParam* param = nullptr;
    int32_t listenerId = 0;
  };

  // A client's listener of one registry (null when no registry had the
  // name), attached under key 0: every notification sends the Session Bank
  // names and the current program.
  class CRegistryListener : public CUpdateListener {
  public:
    ~CRegistryListener() override { attach(nullptr, 0); }
    // [any thread] With the registry's preset mutex held.
    void onUpdate(const CUpdate* update) override;

    CParamInterfaceBase* base = nullptr;
    CAudioParamRegistry* registry = nullptr;
    int32_t listenerId = 0;
  };

  // The table: CObject's, then the 21 requests.
  static void registerHandlers(CClassTable& table);

  // [main thread] The history's init ("undo-count-max"), then the objects
  // named by "base-connector" and "param-collector" (both required), then
  // registers with the connector.
  [[nodiscard]] CError* init() override;

  // [any thread] Sends "update-undo-history" to every client, with the undo
  // lock held by the history.
  void onHistoryChanged() override;

  // [requesting thread] An undo record first touches an element; the record
  // ends (submitted, removed or replaced). Nothing here.
  virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element);
  virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element);

  // --- requests: [requesting thread], under the request lock
  [[nodiscard]] virtual CError* onCreateUndoData();
  [[nodiscard]] virtual CError* onRemoveUndoData();
  [[nodiscard]] virtual CError* onSubmitUndoData();
  [[nodiscard]] virtual CError* onRequestUndoHistory();
  [[nodiscard]] virtual CError* onSetUndoHistoryPos();
  [[nodiscard]] virtual CError* onListenParam();
  [[nodiscard]] virtual CError* onUnlistenParam();
  [[nodiscard]] virtual CError* onChangeParam();
  [[nodiscard]] virtual CError* onResetParam();
  [[nodiscard]] virtual CError* onListenRegistry();
  [[nodiscard]] virtual CError* onUnlistenRegistry();
  [[nodiscard]] virtual CError* onSetCurrentProgram();
  [[nodiscard]] virtual CError* onRenamePreset();
  [[nodiscard]] virtual CError* onActivateFactoryPreset();
  [[nodiscard]] virtual CError* onActivatePreset();
  [[nodiscard]] virtual CError* onRequestPreset();
  [[nodiscard]] virtual CError* onRequestBank();
  [[nodiscard]] virtual CError* onSetDefaultPreset();
  [[nodiscard]] virtual CError* onActivateDefaultPreset();
  [[nodiscard]] virtual CError* onExchangeShadowPreset();
  [[nodiscard]] virtual CError* onUpdateShadowPreset();

  // --- updates; a field that fails to be written is printed and the
  // update is sent all the same
  // [any thread] The history to the client id (all-ones: every client).
  void sendUpdateUndoHistory(int32_t clientId);
  // [any thread] The description (null: none) and the format block (null:
  // none) to the client of the listener id.
  void sendUpdateParamInfo(int32_t listenerId, const CAudioParamInfo* info, const CAudioParamValueBlock* block);
  // [any thread] The block to the client of the listener id.
  void sendUpdateParam(int32_t listenerId, const CAudioParamValueBlock& block);
  // [any thread] The Session Bank (kind 0) or Factory ROM (kind 1) names of
  // the listener's registry; nothing for an unknown or unresolved id, or for
  // kind 1 of a registry that is not the master. Takes the undo lock to
  // resolve the id, then, without it, the registry's preset mutex.
  void sendUpdateRegistry(int32_t listenerId, int32_t kind);
  // [any thread] Sends a message to the client id (all-ones: every client).
  void sendMessage(int32_t clientId, CByteBuffer& message);

  // --- registry listeners
  // [any thread] Under the undo lock, the registry of the listener id.
  // Unknown id: NoParamRegistry; a listener without registry:
  // ParamRegistryNULL.
  [[nodiscard]] CError* getRegistry(int32_t listenerId, CAudioParamRegistry*& registry);
  // [requesting thread] Reads the u32 registry listener id that starts a
  // registry request from the request reader and resolves it; the id goes
  // to listenerId when given.
  [[nodiscard]] CError* readRegistry(CAudioParamRegistry*& registry, int32_t* listenerId = nullptr);
  // readRegistry, then the i32 that follows the listener id.
  [[nodiscard]] CError* readRegistryWord(CAudioParamRegistry*& registry, int32_t& word);
  // readRegistry, then an operation of the registry that takes no arguments.
  [[nodiscard]] CError* runRegistryOp(void (CAudioParamRegistry::*op)());

  // --- reads
  // [requesting thread] Held while a request runs (CParamInterfaceBaseConnector).
  std::recursive_mutex& getRequestLock() { return requestLock; }
  // [requesting thread] The request being run; only under the request lock.
  CMemoryReader& getRequestReader() { return requestReader; }
  CParamInterfaceBaseConnector* getConnector() const { return connector; }
  // [any thread] Diagnostics, under the undo lock.
  int32_t getParamListenerCount();
  int32_t getRegistryListenerCount();
  int32_t getPendingUndoCount();

protected:
  ~CParamInterfaceBase() override;
  // [main thread] Leaves the connector (a running request ends first), then
  // detaches every listener; the maps keep their nodes.
  void unlinkAll() override;

  // Ends every gesture the record opened, elements in ascending key order,
  // and forgets them.
  void endUndoRecordEdits(CAudioParamUndoData& record);
  // [requesting thread] The fields of the request being run, read whole
  // (nothing is changed before they all read); an error names this object.
  template <class Request>
  [[nodiscard]] CError* readRequest(Request& request);

  CParamInterfaceBaseConnector* connector = nullptr; // not owned
  CTreeMap<int32_t, CAudioParamUndoData*> pendingUndo; // owned; guarded by the undo lock
  uint32_t sampleRateSerial = 0; // guarded by requestLock
  std::recursive_mutex requestLock;
  CMemoryReader requestReader{nullptr, 0};
  CTreeMap<int32_t, CParamListener> paramListeners;       // guarded by the undo lock
  CTreeMap<int32_t, CRegistryListener> registryListeners; // guarded by the undo lock

private:
  // The pending record of an undo id; null when none. Under the undo lock.
  CAudioParamUndoData* findPending(int32_t undoId);
  // Takes the pending record of an undo id out (null when none), its
  // gestures ended; the caller owns it. Takes the undo lock.
  CAudioParamUndoData* takePending(int32_t undoId);
  // Sends the names of kind (0, 1) of the registry, under its preset mutex.
  void sendRegistryNames(int32_t listenerId, CAudioParamRegistry* registry, int32_t kind);
  // Sends "update-param-info" and one "update-param" per group; under the
  // parameter's guard.
  void sendParamState(int32_t listenerId, CAudioParam* param);
  // Runs use(param, guard) for the parameter that the listener id listens
  // to, inside the collector's batch, under the undo lock and the
  // parameter's guard; nothing for an unknown id.
  template <class Use>
  void withListenedParam(int32_t listenerId, Use use);
  // "change-param" of one listened parameter: the gestures the block opens
  // for the pending record, then the values.
  void changeParam(CAudioParam* param, CAudioParamLockGuard& guard, CAudioParamValueBlock& block, int32_t undoId);
  // The host gesture of one element of param, opened once per record
  // (touched holds the record's open ones under key).
  void openParamEdit(CTreeMap<uint32_t, CAudioParam*>& touched, uint32_t key, CAudioParam* param, int32_t group,
                     int32_t element);
  // Reads the preset a request carries from the current reader position
  // whole (a malformed one is the error), then puts the reader back where
  // it starts, for the registry to read it again.
  [[nodiscard]] CError* checkPresetField();
};

template <class Request>
CError* CParamInterfaceBase::readRequest(Request& request) {
  if (CError* e = readParamFields(requestReader, request)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
