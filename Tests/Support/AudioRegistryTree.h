#pragma once
// The parameter side of one instance with its registries, made from data as
// the instance template makes it: a shared root with the definitions of the
// parameters the tests use ("audio.modMain...", the factory bank's
// parameters among them), and an instance tree with the audio environment,
// the collector, a history object ("interface-base") and three registries:
// the master "param-registry" (id "5l8l", hierarchy "plugin.modMain"), the
// routing registry "param-registry-io" (id "ZRIO") and the colour registry
// "param-registry-uicolor" (id "ZRUS", global-storable, preset name
// "mode-name"). Extra registry elements may be appended.

#include <cstdint>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CUpdateListener.h"
#include "Support/ObjectTree.h"
#include "Support/TestParamUndo.h"

namespace zel::test {

struct RegistryTreeOptions {
  // The master's "file" attribute.
  std::string masterFile = "FactoryROM.cbf";
  // Appended to the instance elements.
  std::string extraElements;
};

class AudioRegistryTree {
public:
  // historyElements, when given, replace the "test:param-undo" element: the
  // elements of another history object named "interface-base" (and of what
  // it needs before it).
  explicit AudioRegistryTree(const RegistryTreeOptions& options = {}, const std::string& historyElements = "");
  ~AudioRegistryTree();

  CObject* root() const { return m_root.get(); }
  // The shared root of the definitions and converters.
  CObject* shared() const { return m_shared.get(); }
  CAudioParamCollector* collector() const { return m_collector; }
  // The "test:param-undo" history; null when historyElements replaced it.
  TestParamUndo* undo() const { return dynamic_cast<TestParamUndo*>(m_undo); }
  CAudioParamRegistry* master() const { return registry("param-registry"); }
  CAudioParamRegistry* io() const { return registry("param-registry-io"); }
  CAudioParamRegistry* uicolor() const { return registry("param-registry-uicolor"); }
  CAudioParamRegistry* registry(const char* name) const;

  // "plugin.modMain." + name.
  CAudioParam* param(const std::string& name) const;
  // Requests the parameters of the definitions (as the graph does) and
  // binds the collector.
  void bind();

  // Current value and text of group 0, element 0.
  double value(const std::string& name) const;
  std::string text(const std::string& name) const;
  // Writes group 0 with one value or text (mode 1 / element 0) from the
  // originator, recorded into undo when given.
  void set(const std::string& name, double v, CAudioParamUndoData* undo = nullptr, const void* originator = nullptr);
  void setText(const std::string& name, const std::string& t, CAudioParamUndoData* undo = nullptr,
               const void* originator = nullptr);
  // The undo history's names.
  std::vector<std::string> history(int32_t* position = nullptr) const;

private:
  RootObject m_shared;
  CObject* m_previousShared;
  RootObject m_root;
  CAudioParamCollector* m_collector = nullptr;
  CAudioParamUndo* m_undo = nullptr;
};

// Counts the key-0 updates of a registry and keeps their senders.
class ProgramListener : public CUpdateListener {
public:
  explicit ProgramListener(CAudioParamRegistry* registry) { attach(registry, 0); }
  ~ProgramListener() override { attach(nullptr, 0); }
  void onUpdate(const CUpdate* update) override { senders.push_back(update ? update->sender : nullptr); }
  std::vector<const void*> senders;
};

// The names the factory bank's parameters have below "plugin.modMain.".
extern const char* const kFactoryParams[];

} // namespace zel::test
