#pragma once
// "audio:audio-env": the audio environment of one plug-in instance, created
// from the instance template beside the parameter collector. The parameter
// side uses three of its fields: the unfair lock that guards the collector's
// audio-side change queue, the processing flag (set by the wrapper under that
// lock while blocks are being processed) and the latency in samples that the
// output module reports.

#include <atomic>
#include <cstdint>

#include "Core/CObject.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CAudioEnv : public CObject {
public:
  CAudioEnv() = default;

  // [any thread] Guards the collector's audio-side change queue and the
  // processing flag. Held only for pointer hand-overs and list splices.
  CUnfairLock& getLock() { return m_lock; }

  // [any thread] Only with getLock() held: whether blocks are being processed.
  bool isProcessingLocked() const { return m_processing != 0; }
  // [any thread] Sets or clears the processing flag under the lock.
  void setProcessing(bool processing) {
    CUnfairLockGuard guard(m_lock);
    m_processing = processing ? 1 : 0;
  }

  // [any thread] The instance's latency in samples; written by the output
  // module on the audio thread, read by the wrapper after the block.
  uint32_t getLatency() const { return m_latency.load(std::memory_order_relaxed); }
  void setLatency(uint32_t samples) { m_latency.store(samples, std::memory_order_relaxed); }

protected:
  ~CAudioEnv() override = default;

private:
  CUnfairLock m_lock;
  uint8_t m_processing = 0; // guarded by m_lock
  std::atomic<uint32_t> m_latency{0};
};

} // namespace zel
