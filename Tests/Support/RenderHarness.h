#pragma once
// One plug-in instance's audio side built the way the wrapper builds it, and
// rendered offline: for tests and benchmarks only, never part of the plug-in.
//
// build() makes the instance subtree "plugin" from the shared data's
// template (audio environment, collector, registries), a kernel context with
// its pool 0, the process environment, the processes "plugin.modMain" and
// "plugin.modOutput" from "shared::audio.modMain" and "shared::audio.modOutput",
// the input link into port 0 of the main process, the connection of the main
// process to the output process; then binds the parameters, switches
// processing on and runs one silent settle sample. The shared root must hold
// the product's shared data with the product's creator tables registered.
//
// Until the wrapper's routing defines them, "io-params.channel-group-solo" gets
// the least description the group-solo filter needs: one on/off value per
// group.
//
// Threads: build, the parameter helpers and the destructor run on the
// thread that owns the instance; render and renderPiece are the instance's
// [audio thread]. Parameter writes may come from [any thread]: they reach
// the audio side through the change queue at the start of the next piece.

#include <cstdint>
#include <string>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CTALVOContext.h"
#include "Audio/Processes/CAudioProcessEnv.h"
#include "Core/CString.h"

namespace zel {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioProcessBase;
class CObject;
struct CAudioProcessLink;

namespace test {

class RenderHarness {
public:
  static constexpr uint32_t kMaxPiece = 512;
  static constexpr uint32_t kMaxChannels = 16;

  RenderHarness();
  ~RenderHarness();
  RenderHarness(const RenderHarness&) = delete;
  RenderHarness& operator=(const RenderHarness&) = delete;

  // Builds the instance for `channels` host channels (1 to 16) at `rate`;
  // every line of the first error, empty on success.
  std::string build(uint32_t channels, double rate);

  // [audio thread] n samples of every channel, in pieces of at most
  // maxPiece (and 512) samples, each under the floating-point guard.
  void render(const double* const* in, double* const* out, uint32_t n, uint32_t maxPiece = kMaxPiece);
  // [audio thread] One piece of at most 512 samples, without the guard: take
  // and apply the change queue, import the input (null: silence), run the
  // main process, gather the output process and copy its channels out (out
  // null: dropped), release.
  void renderPiece(const double* const* in, double* const* out, uint32_t n);

  // The parameter "plugin.modMain." + name.
  CAudioParam* param(const char* name) const;
  // [any thread] Writes group 0 (every element) or one element of group 0.
  void set(const char* name, double value) const;
  void setElement(const char* name, int32_t element, double value) const;

  uint32_t channels() const { return m_channels; }
  double rate() const { return m_rate; }
  CObject* plugin() const { return m_plugin; }
  CAudioParamCollector* collector() const { return m_collector; }
  CAudioProcessBase* mainProcess() const { return m_main; }
  CAudioProcessBase* outputProcess() const { return m_output; }
  CTALVOBufferPool* pool() const { return m_env.pool; }

  // One on/off value per group, off by default: what the harness gives
  // "io-params.channel-group-solo", for instances built otherwise.
  class GroupSoloInfo : public CAudioParamInfo {
  public:
    GroupSoloInfo();
  };

private:
  CObject* m_root = nullptr;
  CObject* m_plugin = nullptr;
  CAudioEnv* m_audioEnv = nullptr;
  CAudioParamCollector* m_collector = nullptr;
  CTALVOContext m_context;
  CAudioProcessEnv m_env;
  CString m_mainName{"plugin.modMain"};
  CString m_outputName{"plugin.modOutput"};
  CAudioProcessBase* m_main = nullptr;
  CAudioProcessBase* m_output = nullptr;
  CAudioProcessLink* m_inputLink = nullptr;
  GroupSoloInfo m_soloInfo;
  CString m_soloName{"plugin.modMain.io-params.channel-group-solo"};
  uint32_t m_channels = 0;
  double m_rate = 48000.0;
};

} // namespace test
} // namespace zel
