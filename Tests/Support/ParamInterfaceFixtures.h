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
  CError* onPing();
  CError* onFail();
  CError* onAnswer();
  CParamInterfaceBaseConnector* connector = nullptr;

protected:
  ~ProbeBase() override = default;
};

// "test:param-client". Updates: "note" (string: logs "<label>:<text>" and
// keeps the running thread).
class ProbeClient : public CParamInterfaceClient {
public:
  static void registerHandlers(CClassTable& table);
  CError* onNote();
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
  // attributes: the client connector's, over "timer-tag" "core:timer",
  // "base-connector" "plugin.interface-base-connector" and "fps" "40".
  explicit EditorRoot(InstanceRoot* instance, std::vector<std::pair<std::string, std::string>> attributes = {});

  RootObject tree;
  CParamInterfaceClientConnectorUni* connector = nullptr;
  ProbeClient* client = nullptr;
  // The error of the connector's creation, all lines.
  std::string createError;
};

} // namespace zel::test
