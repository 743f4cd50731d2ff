#pragma once
// Plug-in wrapper instances for tests: a small shared data set (project,
// instance template, process definitions) written as text with the parts a
// test varies, loaded as the global shared root with an application object
// and fresh settings stores, and a recording face built on it.

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Core/CApplication.h"
#include "Core/CUpdateListener.h"
#include "Support/AppDataFolders.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/WrapperTestFace.h"

namespace zel {

class CAudioParam;

namespace test {

// What a test data set holds; every field is element text or attribute text.
struct WrapperDataDesc {
  // The "project" attributes.
  std::string project = R"(app-name="Test" app-vendor="Maker" app-version="2.7.1" plugin-code="Tst1" )"
                        R"(plugin-intchannel-count="8" plugin-group-count="8")";
  // Further "project" attributes, appended.
  std::string options;
  // The children of "plugin.ext-param-list".
  std::string extParams = R"(<audio:ext-param name="bypass" param-collector="^^param-collector" )"
                          R"(param-name="plugin.modMain.bypass-enable" group="0" element-index="0" ext-name="Bypass"/>)";
  // The output process definition.
  std::string output = R"(<audio:modOutput name="modOutput"/>)";
  // Further converters of "audio.paramcvt" and parameter definitions of
  // "audio.modMain".
  std::string converters;
  std::string params;
  // Instance objects the template leaves out, by name (e.g. "cctable").
  std::string omit;
  // The defaults of "main-window-size"; empty: no such definition.
  std::string windowSize = "620,168";
};

// The data set's text.
std::string wrapperDataSet(const WrapperDataDesc& desc);

// An application object while it lives (when the process has none).
class ApplicationScope {
public:
  ApplicationScope();
  ~ApplicationScope();
  ApplicationScope(const ApplicationScope&) = delete;
  ApplicationScope& operator=(const ApplicationScope&) = delete;

private:
  CApplication* m_created = nullptr;
};

// A data set as the shared root, with the stores and an application object.
class WrapperShared {
public:
  explicit WrapperShared(const WrapperDataDesc& desc = {});
  explicit WrapperShared(const std::string& dataSet);
  // Every line of the load error; empty on success.
  const std::string& loadError() const { return m_loadError; }
  AppDataFolders& folders() { return m_folders; }
  CObject* root() const { return m_root.get(); }

private:
  AppDataFolders m_folders;
  ApplicationScope m_application;
  RootObject m_root;
  SharedRootScope m_shared{m_root.get()};
  std::string m_loadError;
};

// A face that opens its state to tests.
class OpenFace : public WrapperTestFace {
public:
  using CAudioWrapper::m_hostIndexMap;
  using CAudioWrapper::m_instanceNumber;
  using CAudioWrapper::m_noise;
  using CAudioWrapper::m_pluginCode;
  using CAudioWrapper::m_inputLabels;
  using CAudioWrapper::m_sideChainLabels;
  using CAudioWrapper::m_outputModule;

  // init's every error line, empty on success.
  std::string initLines();
  // The parameter "plugin.modMain." + name.
  CAudioParam* param(const std::string& name) const;
};

// Counts the writes of one parameter while attached.
class WriteCounter : public CUpdateListener {
public:
  WriteCounter(CAudioParam* param);
  ~WriteCounter() override { attach(nullptr, 0); }
  void onUpdate(const CUpdate*) override { ++count; }
  std::atomic<int> count{0};
};

// Holds a parameter's lock on another thread until released (or destroyed).
class HeldParamLock {
public:
  explicit HeldParamLock(CAudioParam* param);
  ~HeldParamLock() { release(); }
  HeldParamLock(const HeldParamLock&) = delete;
  HeldParamLock& operator=(const HeldParamLock&) = delete;
  void release();

private:
  std::promise<void> m_gate;
  std::thread m_thread;
};

} // namespace test
} // namespace zel
