#pragma once
// The editor's end of the parameter interface. Editor objects listen through
// it to parameters (CParamInterfaceParamListener) and registries
// (CParamInterfaceRegistryListener) of the audio side and send it their
// changes, undo records and registry requests; each call becomes one request
// through the client connector ("client-connector"), run on the audio side
// before the call returns. The audio side's answers come back as updates,
// run as the client's events of the update's name, on the thread of the
// client's tree, under the client connector's mutex and then the client's
// update lock; a handler reads its whole update from the update reader into
// temporaries and changes nothing when the update is malformed.
//
// Ids are made here: (client id << 16) + n, n counting from 1 per kind
// (undo records, parameter listeners, registry listeners). Past 65,535 ids
// of one kind the call fails: no id is given and nothing is sent.
//
// Every operation runs on the [main thread] (the thread of the client's
// tree); the client takes no lock of its own for its maps.

#include <cstdint>
#include <mutex>

#include "Core/CCheckedObject.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceIdCounter.h"

namespace zel {

class CAudioParamInfo;
class CAudioParamValueBlock;
class CAudioPreset;
class CAudioPresetBank;
class CByteBuffer;
class CParamInterfaceClientConnector;

// Receives the updates of one parameter.
class CParamInterfaceParamListener : public CCheckedObject {
public:
  virtual ~CParamInterfaceParamListener() = default;
  // The parameter's description, null when it has none; valid for the call
  // only (copy what is kept). Comes first after "listen-param" and again
  // when the parameter is re-formatted; an error fails the update.
  [[nodiscard]] virtual CError* updateParamInfo(const CAudioParamInfo* info) = 0;
  // Values of the parameter: a group's range, or (group 9999, right after
  // updateParamInfo) the storage format and fill values. Valid for the call.
  virtual void updateParam(const CAudioParamValueBlock& block) = 0;
};

// Receives the program, preset and bank updates of one registry.
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
  virtual ~CParamInterfaceRegistryListener() = default;
  // Right after "listen-registry" was sent; the listener id is already the
  // caller's, so registry requests may be sent from here.
  virtual void registryListenStarted() = 0;
  // The Session Bank names with the current program (factory false), or the
  // Factory ROM names with -1 (factory true).
  virtual void updateRegistry(bool factory, const CString& registryId, const CStringArray& names, int32_t current);
  // The answer to "request-preset" or "request-bank" with the request's tag.
  // Valid for the call; an error fails the update.
  [[nodiscard]] virtual CError* receivePreset(uint32_t tag, const CAudioPreset& preset);
  [[nodiscard]] virtual CError* receiveBank(uint32_t tag, const CAudioPresetBank& bank);
};

class CParamInterfaceClient : public CObject {
public:
  // A made id that no kind ever gives: the call that should have made one
  // failed.
  static constexpr int32_t kNoId = 0;

  // CObject's table, then the five updates.
  static void registerHandlers(CClassTable& table);

  // CObject's init, then the connector named by "client-connector"
  // (required): attaches to it, takes its client id and asks for the undo
  // history.
  [[nodiscard]] CError* init() override;

  // --- listeners
  // A parameter listener id for the listener, "listen-param" sent; kNoId
  // (nothing stored or sent) when the ids are used up. The updates arrive
  // at a later poll, never inside this call.
  int32_t addParamListener(const CString& fullName, CParamInterfaceParamListener* listener);
  // "unlisten-param" and the record forgotten; an unknown id does nothing.
  void removeParamListener(int32_t listenerId);
  // A registry listener id into listenerId, "listen-registry" sent, then the
  // listener's registryListenStarted. False (nothing stored, sent or
  // called) when the ids are used up.
  bool addRegistryListener(const CString& fullName, CParamInterfaceRegistryListener* listener, int32_t& listenerId);
  // "unlisten-registry" and the record forgotten; an unknown id does nothing.
  void removeRegistryListener(int32_t listenerId);

  // --- requests (fields as the requests define them)
  void sendRequestUndoHistory();
  // A new undo id with its record opened; kNoId when the ids are used up.
  int32_t sendCreateUndoData(const CString& text, bool merge, int32_t mergeId);
  void sendRemoveUndoData(int32_t undoId);
  void sendSubmitUndoData(int32_t undoId, const CString& text);
  void sendSetUndoHistoryPos(int32_t position);
  void sendChangeParam(int32_t listenerId, const CAudioParamValueBlock& block, int32_t undoId);
  void sendResetParam(int32_t listenerId, int32_t group, int32_t element, int32_t undoId, bool firstDefault);
  void sendSetCurrentProgram(int32_t listenerId, int32_t index);
  void sendRenamePreset(int32_t listenerId, int32_t index, const CString& name);
  void sendActivateFactoryPreset(int32_t listenerId, int32_t index);
  // True when the audio side applied the preset without error.
  bool sendActivatePreset(int32_t listenerId, const CAudioPreset& preset, int32_t group);
  void sendRequestPreset(int32_t listenerId, uint32_t tag, bool fromFactory, int32_t index, int32_t group);
  void sendRequestBank(int32_t listenerId, uint32_t tag, bool fromFactory);
  void sendSetDefaultPreset(int32_t listenerId, const CAudioPreset& preset);
  void sendActivateDefaultPreset(int32_t listenerId);
  void sendExchangeShadowPreset(int32_t listenerId);
  void sendUpdateShadowPreset(int32_t listenerId);

  // --- updates: run by the connector, under the update lock
  // "update-undo-history": names and position replaced, then the event
  // "undo-history-changed".
  [[nodiscard]] virtual CError* onUpdateUndoHistory();
  [[nodiscard]] virtual CError* onUpdateParamInfo();
  [[nodiscard]] virtual CError* onUpdateParam();
  [[nodiscard]] virtual CError* onUpdateRegistry();
  // "registry-data" without a body (a request the audio side could not
  // answer) counts as nothing received.
  [[nodiscard]] virtual CError* onRegistryData();

  // --- reads
  int32_t getClientId() const { return clientId; }
  CParamInterfaceClientConnector* getConnector() const { return connector; }
  // "Undo history start" and the entries' names, as last received.
  const CStringArray& getUndoNames() const { return undoNames; }
  // Entries in effect, as last received (0: before the first).
  int32_t getUndoPosition() const { return undoPosition; }
  int32_t getParamListenerCount() const { return int32_t(paramListeners.count); }
  int32_t getRegistryListenerCount() const { return int32_t(registryListeners.count); }
  // [main thread] Held while updates run (CParamInterfaceClientConnector).
  std::recursive_mutex& getUpdateLock() { return updateLock; }
  // [main thread] The update being run; only under the update lock.
  CMemoryReader& getUpdateReader() { return updateReader; }

protected:
  struct CParamRecord {
    CString fullName;
    CParamInterfaceParamListener* listener = nullptr; // not owned
  };
  struct CRegistryRecord {
    CString fullName;
    CParamInterfaceRegistryListener* listener = nullptr; // not owned
  };

  ~CParamInterfaceClient() override = default;
  // "unlisten-param" for every parameter listener, then "unlisten-registry"
  // for every registry listener, ascending ids (the records stay); detaches
  // from the connector, so later updates are refused there.
  void unlinkAll() override;

  // Sends a request; true when the audio side ran it without error. False
  // without a connector.
  bool sendMessage(CByteBuffer& message);
  // Reads the listener id that starts the update; known tells whether map
  // has it. The reader is left where the id starts, for the whole record.
  template <class Map>
  [[nodiscard]] CError* peekListener(const Map& map, bool& known);

  int32_t clientId = 0;
  CParamInterfaceClientConnector* connector = nullptr; // not owned
  CStringArray undoNames;
  int32_t undoPosition = 0;
  std::recursive_mutex updateLock;
  CMemoryReader updateReader{nullptr, 0};
  // Used by the audio client: the serial of the last sample-rate update.
  int32_t lastSampleRateSerial = 0;
  CParamInterfaceIdCounter undoCounter;
  CParamInterfaceIdCounter paramListenerCounter;
  CTreeMap<int32_t, CParamRecord> paramListeners;
  CParamInterfaceIdCounter registryListenerCounter;
  CTreeMap<int32_t, CRegistryRecord> registryListeners;
};

} // namespace zel
