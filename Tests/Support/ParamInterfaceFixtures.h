#pragma once
// The parameter interface joined in one process: an instance root with a
// base connector "plugin.interface-base-connector" and a probe base
// "plugin.interface-base", and editor roots whose client connector finds it
// through "BaseConnectorRootPtr", each with a probe client. The probes log
// what they run; the test owns the manual main loop that drives the timers.

#include <pthread.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamMessageWriter.h"
#include "Support/AudioRegistryTree.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"

namespace zel::test {

// Registers the "other:" tags, the editor's event bridge and the probes.
void registerParamInterfaceFixtures();

// A message of the name and, in order, the given u32 words.
CByteBuffer wordMessage(const char* name, std::initializer_list<int32_t> words = {});
// A message of the name and one string.
CByteBuffer textMessage(const char* name, const char* text);
std::string bytesOf(const CByteBuffer& message);

// Lines logged by the probes, safe on any thread.
class ProbeLog {
public:
  static void add(const std::string& line);
  static std::vector<std::string> take();
};

// "test:param-base". Requests: "ping" (u32: logs "ping <n>"), "fail"
// (error "Refused."), "answer" (u32 client id, string: sends "note" with the
// string to that client through its connector).
class ProbeBase : public CParamInterfaceBase {
public:
  static void registerHandlers(CClassTable& table);
  // A probe of the transport only: no history, no lookups.
  [[nodiscard]] CError* init() override { return CObject::init(); }
  [[nodiscard]] CError* onPing();
  [[nodiscard]] CError* onFail();
  [[nodiscard]] CError* onAnswer();
  CParamInterfaceBaseConnector* connector = nullptr;

protected:
  ~ProbeBase() override = default;
};

// "test:param-client". Updates: "note" (string: logs "<label>:<text>" and
// keeps the running thread).
class ProbeClient : public CParamInterfaceClient {
public:
  static void registerHandlers(CClassTable& table);
  // A probe of the transport only: the test attaches it.
  [[nodiscard]] CError* init() override { return CObject::init(); }
  [[nodiscard]] CError* onNote();
  std::string label = "client";
  std::vector<pthread_t> threads;

protected:
  ~ProbeClient() override = default;
};

// Also the global shared root while it lives, so that the editors' objects
// stay writable after their creation, as in the plug-in.
class InstanceRoot {
public:
  InstanceRoot();
  CObject* root() const { return tree.get(); }

  RootObject tree;
  SharedRootScope shared{tree.get()};
  CParamInterfaceBaseConnectorUni* connector = nullptr;
  ProbeBase* base = nullptr;
  // What "BaseConnectorRootPtr" points at.
  CObject* rootLocation = nullptr;
};

class EditorRoot {
public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  // What the editor's "ui" holds: its client connector (tag and attributes
  // over the defaults below) and its client "ui.interface-client" (tag and
  // attributes besides "client-connector"), which finds the connector itself.
  struct Setup {
    std::string connectorTag = "other:param-interface-client-connector-uni";
    Attributes connectorAttributes;
    std::string clientTag = "test:param-interface-client";
    Attributes clientAttributes;
  };
  // attributes: the client connector's, over "timer-tag" "core:timer",
  // "base-connector" "plugin.interface-base-connector" and "fps" "40".
  explicit EditorRoot(InstanceRoot* instance, Attributes attributes = {})
      : EditorRoot(instance ? &instance->rootLocation : nullptr, std::move(attributes), false) {}
  // An editor whose "BaseConnectorRootPtr" points at rootLocation (none when
  // null); with paramClient its client is "ui.interface-client", a
  // CParamInterfaceClient ("test:param-interface-client") that finds its
  // connector itself, else a probe client attached by the fixture.
  EditorRoot(CObject** rootLocation, Attributes attributes, bool paramClient);
  EditorRoot(CObject** rootLocation, const Setup& setup);

  RootObject tree;
  CParamInterfaceClientConnectorUni* connector = nullptr;
  ProbeClient* client = nullptr;
  CParamInterfaceClient* paramClient = nullptr;
  // The error of the connector's creation, all lines.
  std::string createError;
};

// Adds what EditorRoot's "ui" holds to ui: the client connector
// "interface-client-connector" and, unless the setup's client tag is empty,
// the client "interface-client". The connector's error, all lines.
std::string addInterfaceClient(CObject* ui, const EditorRoot::Setup& setup, CParamInterfaceClientConnectorUni** connector,
                               CParamInterfaceClient** paramClient);

// "test:param-interface-base": the audio side's base, with the edit
// gestures it is told of logged as "begin <param name> <group> <element>"
// and "end ...".
class GestureBase : public CParamInterfaceBase {
public:
  void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
  void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
  // Gestures since the last call.
  std::vector<std::string> takeGestures();

protected:
  ~GestureBase() override = default;

private:
  std::mutex logMutex;
  std::vector<std::string> gestures;
};

// One update in short text: its name and fields, values and names inline,
// e.g. "update-param 1 g0 0+1 [80]"; "<malformed ...>" when it does not read.
std::string describeUpdate(const CByteBuffer& message);
// One request of a parameter or an undo record in short text, ids by their
// count within the client (the low 16 bits): "change-param l1 u2 g0 3+1
// [0.5]", "reset-param l1 g-1 e0 u-1 first=0", "create-undo-data u2 Gain
// change merge=0 -1", "submit-undo-data u2 ", "remove-undo-data u2",
// "listen-param l1 <name>", "unlisten-param l1"; other requests by name.
std::string describeRequest(const CByteBuffer& message);

// "test:recording-client-connector": the in-process client connector that
// also writes down every request it sends (describeRequest).
class RecordingClientConnector : public CParamInterfaceClientConnectorUni {
public:
  bool send(CByteBuffer& message) override;
  // The requests since the last call.
  std::vector<std::string> take();

protected:
  ~RecordingClientConnector() override = default;

private:
  std::vector<std::string> requests;
};

// The registry tree of an instance whose history is a real base
// ("plugin.interface-base", a GestureBase) beside its base connector
// ("plugin.interface-base-connector"), parameters bound.
class BaseInstance {
public:
  BaseInstance();
  CObject* root() const { return tree.root(); }
  // Registers a client without a connector; its updates wait to be popped.
  int32_t addClient();
  // Runs a request; its error's first line, "" for success.
  std::string request(const CByteBuffer& message);
  // The updates waiting for the client, popped, each described.
  std::vector<std::string> updates(int32_t clientId);
  // The master's Factory ROM preset of that index, as a stream would bring it.
  void factoryPreset(int32_t index, CAudioPreset& preset);

  AudioRegistryTree tree;
  CParamInterfaceBaseConnectorUni* connector = nullptr;
  GestureBase* base = nullptr;
  // What "BaseConnectorRootPtr" points at.
  CObject* rootLocation = nullptr;
};

// A request's message.
template <class Record>
CByteBuffer requestOf(const Record& record) {
  CByteBuffer message;
  writeParamMessage(record, message);
  return message;
}

} // namespace zel::test
