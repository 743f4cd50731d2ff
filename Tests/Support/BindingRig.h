#pragma once
// The editor's parameter binding on an in-process audio side, for the
// binding tests: the registry tree's instance (BaseInstance: grouped and
// single-group parameters, group names "Main" and "Side") joined to an
// editor root whose "ui.interface-client" is an audio client and whose
// connector records the requests it sends. Objects are loaded from data-set
// text into "ui", with the templates of the editor's data.
//
// Owners of UI parameters for the tests:
// - "test:param-owner": a plain object in free use, logging what reaches
//   it ("attach <name>", "on <name>", "off <name>", "update <name> <first>
//   <count>");
// - "test:param-view": a view in registered use, registering what
//   "registrations" lists ("<path>:<required 0|1>;..."), its flags from
//   "allow-absent", "keep-enabled-if-absent" and "keep-enabled-if-inactive",
//   logging "update <index> <first> <count>" and "activity <0|1>".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Support/ManualMainLoop.h"
#include "Support/ParamInterfaceFixtures.h"
#include "Support/TestView.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zel {

class CParamBridge;

namespace test {

using Log = std::vector<std::string>;

class ParamOwner : public CObject, public CUIParamUpdateHandler {
public:
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;
  Log log;
  // Runs after each update is logged.
  std::function<void(CUIParam*)> onUpdate;

protected:
  ~ParamOwner() override = default;
};

class ParamView : public TestView, public CUIParamUpdateHandler {
public:
  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;
  [[nodiscard]] CError* onActivityChange(bool nowActive) override;
  Log log;

protected:
  ~ParamView() override = default;
};

class BindingRig {
public:
  BindingRig();
  CObject* ui() const;
  // Loads the elements into "ui": every line of the error, empty for success.
  std::string load(const std::string& elements);
  template <class T>
  T* find(const char* path) const {
    return dynamic_cast<T*>(ui()->findObject(CString((std::string("ui.") + path).c_str())));
  }
  // Loads a bridge "<name>" of "plugin.modMain." + param and polls.
  CParamBridge* bridge(const char* name, const char* param);
  // Runs the updates waiting for the client.
  void poll();
  // The requests sent since the last call.
  Log requests();
  // The values of the instance's parameter ("plugin.modMain." + name) in a
  // group, e.g. "[1,2]".
  std::string audioValues(const char* name, int32_t group = 0) const;

  ManualMainLoop loop;
  BaseInstance base;
  EditorRoot editor;

private:
  std::vector<std::vector<uint8_t>> m_loaded; // read in place
};

} // namespace test
} // namespace zel
