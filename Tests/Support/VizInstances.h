#pragma once
// Plug-in instances as far as visualisation data goes: the definitions the
// collector needs in a global shared root, and per instance an audio
// environment, a parameter collector and an "audio:viz-collector", with or
// without export slots. Each fixture gets a fresh process-wide slot table.

#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CByteBuffer.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioParamTree.h"
#include "Support/DataSetLoad.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"

namespace zel::test {

// "audio.param-enable-viz", "audio.number" (a float per group) and
// "audio.text" (a string per element), as the global shared root; and a
// manual main loop, on which the collectors make their export names again.
class VizDefinitions {
public:
  VizDefinitions();
  ~VizDefinitions();
  // The parameter, described by the definition "audio.<definition>".
  static CAudioParam* describe(CAudioParam* param, const char* definition);

private:
  ManualMainLoop m_loop;
  AppDataFolders m_folders;
  RootObject m_root;
  SharedRootScope m_shared{m_root.get()};
  CAudioVizSlotManager* m_previousTable = nullptr;
};

class VizInstance {
public:
  // With exporting, "export-slot-param" is "plugin.modMain.export-slot" and
  // the option parameters "plugin.modMain.opt1" and "plugin.modMain.opt2",
  // all described before the collector starts.
  explicit VizInstance(bool exporting);

  CAudioVizCollector* collector() const { return m_collector; }
  CAudioEnv* env() const { return m_tree.env(); }
  CAudioParam* param(const char* fullName) const;
  // Sets group values of a float parameter and a string element, then runs
  // what the change posted to the main loop.
  void setNumber(const char* fullName, int32_t group, double value) const;
  void setText(const char* fullName, int32_t element, const char* value) const;
  // The enable parameter's value of a source (-1 while it has no description).
  double enableValue(const char* source) const;
  // Moves the audio clock and the block time to seconds.
  void setClock(double seconds) const;
  // One "viz-data" reply, whole.
  CByteBuffer reply(double rate = 30.0) const;

private:
  AudioParamTree m_tree;
  CAudioVizCollector* m_collector = nullptr;
};

// The records of a reply: (source name, frame kind, slot) per record, after
// the block time; the reply must end in its mark.
struct VizReplyRecord {
  std::string source;
  uint32_t kind;
  int32_t slot;
  uint32_t item;
  bool operator==(const VizReplyRecord&) const = default;
};
double replyBlockTime(const CByteBuffer& reply);
std::vector<VizReplyRecord> replyRecords(const CByteBuffer& reply);

} // namespace zel::test
