#pragma once
// A terminal process made from a module definition, as instantiation makes
// it inside its container: the container's renames and parameters are
// registered first (so the product's module parameters follow the
// container's, as in "modQXRMod"), then the definition's process is created
// as "<container name>.<short name>". One source per input port feeds it and
// a sink takes its outputs. A block applies the queued parameter changes at
// its start and runs under the floating-point guard.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Audio/Processes/CAudioProcessEnv.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioProcessStubs.h"

namespace zel::test {

class ModuleRig {
public:
  // Sample `sample` (counted from the rig's first block) of the channel
  // with that packed identifier at input port p.
  using Input = std::function<double(uint32_t port, uint32_t channel, uint64_t sample)>;

  // With a container, parameters are named relative to the container
  // ("plugin.c" unless given); without one, relative to the process
  // ("plugin.<short name>").
  explicit ModuleRig(CAudioProcessDefBase* definition, CAudioProcessDefBase* container = nullptr,
                     const char* containerName = "plugin.c");
  ~ModuleRig();
  ModuleRig(const ModuleRig&) = delete;
  ModuleRig& operator=(const ModuleRig&) = delete;

  // The process (null when creation failed: see error).
  CAudioProcessBase* process() const { return m_process; }
  template <class T>
  T* as() const {
    return dynamic_cast<T*>(m_process);
  }

  // The channels (packed identifier, tag) that the source of port p sends.
  void layout(uint32_t port, const std::vector<StubChannel>& channels, double rate = 48000.0);
  // Writes element `element` of group 0 of a parameter; it is applied at
  // the next block's start.
  void set(const std::string& name, double value, int32_t element = 0);
  // One block of n samples. Afterwards `out` holds the samples of every
  // channel the sink received and `outBuffers` their buffers; `inBuffers`
  // holds the buffers the sources sent, by port and packed identifier.
  void block(uint32_t n, const Input& input);
  // Blocks of n samples until `samples` more have run.
  void run(uint64_t samples, uint32_t n, const Input& input);

  // Disconnects and deletes the process; afterwards allIdle() tells whether
  // every buffer went back to the pool, once. Blocks are therefore at most
  // 512 samples long.
  void finish();
  ::testing::AssertionResult allIdle() const { return m_pool.allIdle(); }

  std::string error;
  std::vector<std::vector<double>> out;
  std::vector<const double*> outBuffers;
  std::vector<std::vector<const double*>> inBuffers;
  uint64_t position = 0;
  AudioParamTree tree;

private:
  StockedPool m_pool{{512, 1024, 4096}, 64};
  CAudioProcessEnv m_env;
  CString m_paramBase;
  CString m_name;
  CAudioProcessBase* m_process = nullptr;
  std::unique_ptr<StubLeaf> m_sources[2];
  StubLeaf m_sink{"sink"};
};

// Silence on every port and channel.
inline double silence(uint32_t, uint32_t, uint64_t) { return 0.0; }

} // namespace zel::test
