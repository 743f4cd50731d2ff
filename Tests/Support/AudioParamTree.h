#pragma once
// The parameter side of one instance as a test tree: an "audio:audio-env"
// and an "audio:param-collector" whose "env" names it, both initialised; and
// a host bridge that records the notifications it receives.

#include <cstdint>
#include <functional>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamCollector.h"
#include "Support/ObjectTree.h"

namespace zel::test {

class AudioParamTree {
public:
  AudioParamTree();

  CObject* root() const { return m_root.get(); }
  CAudioEnv* env() const { return m_env; }
  CAudioParamCollector* collector() const { return m_collector; }

private:
  RootObject m_root;
  CAudioEnv* m_env = nullptr;
  CAudioParamCollector* m_collector = nullptr;
};

// Records (index, value) of every notification; onNotify, when set, runs
// inside each call.
class RecordingHostBridge : public CAudioExtParamHostBridge {
public:
  struct Entry {
    uint32_t index;
    double value;
    bool operator==(const Entry&) const = default;
  };
  void onParamValueChanged(uint32_t index, double normalized) override {
    entries.push_back({index, normalized});
    if (onNotify) onNotify(index);
  }
  std::vector<Entry> entries;
  std::function<void(uint32_t)> onNotify;
};

} // namespace zel::test
