#pragma once
// "audio:audio-env": the audio environment of one plug-in instance, created
// from the instance template beside the parameter collector. It is the
// hand-over point between the audio thread and every other thread: its
// unfair lock guards the collector's audio-side change queue, the processing
// flag (set by the wrapper while blocks are being processed), the sample
// rate, the clock of processed audio, the end time of the current piece and
// the visualisation rates. The latency in samples that the output module
// reports is an atomic of its own.

#include <atomic>
#include <cstdint>

#include "Core/CObject.h"
#include "Platform/CUnfairLock.h"

namespace zel {

class CAudioEnv : public CObject {
public:
  static constexpr double kDefaultSampleRate = 44100.0;
  static constexpr double kDefaultVizRate = 30.0;

  CAudioEnv() = default;

  // [any thread] Guards the collector's audio-side change queue and every
  // field below but the latency. Held only for pointer hand-overs, list
  // splices and reads or writes of a few fields.
  CUnfairLock& getLock() { return m_lock; }

  // [any thread] Only with getLock() held: whether blocks are being processed.
  bool isProcessingLocked() const { return m_processing != 0; }
  void setProcessingLocked(bool processing) { m_processing = processing ? 1 : 0; }
  // [any thread] Sets or clears the processing flag under the lock.
  void setProcessing(bool processing) {
    CUnfairLockGuard guard(m_lock);
    m_processing = processing ? 1 : 0;
  }

  // [any thread] The instance's latency in samples; written by the output
  // module on the audio thread, read by the wrapper after the block.
  uint32_t getLatency() const { return m_latency.load(std::memory_order_relaxed); }
  void setLatency(uint32_t samples) { m_latency.store(samples, std::memory_order_relaxed); }

  // --- the fields below: [any thread], the ...Locked forms only with
  // getLock() held, the others take it themselves.

  // The sample rate in Hz; 44100 until the wrapper sets it.
  double getSampleRateLocked() const { return m_sampleRate; }
  void setSampleRateLocked(double rate) { m_sampleRate = rate; }
  double getSampleRate() {
    CUnfairLockGuard guard(m_lock);
    return m_sampleRate;
  }

  // Seconds of processed audio; every processed piece advances it.
  double getClockLocked() const { return m_clock; }
  void setClockLocked(double seconds) { m_clock = seconds; }
  double getClock() {
    CUnfairLockGuard guard(m_lock);
    return m_clock;
  }

  // The end time of the current piece: set at the first piece of each block
  // to clock + piece length / sample rate. Visualisation replies carry it as
  // their block time.
  double getPieceEndTimeLocked() const { return m_pieceEndTime; }
  void setPieceEndTimeLocked(double seconds) { m_pieceEndTime = seconds; }

  // The editor's visualisation rate in Hz (30 at first): the collector
  // writes the pending rate from every client request; the first piece of
  // each block makes it the current one.
  double getVizRateLocked() const { return m_vizRate; }
  void setVizRateLocked(double rate) { m_vizRate = rate; }
  double getPendingVizRateLocked() const { return m_pendingVizRate; }
  void setPendingVizRateLocked(double rate) { m_pendingVizRate = rate; }

protected:
  ~CAudioEnv() override = default;

private:
  CUnfairLock m_lock;
  uint8_t m_processing = 0;                  // guarded by m_lock
  double m_sampleRate = kDefaultSampleRate;  // guarded by m_lock
  double m_clock = 0.0;                      // guarded by m_lock
  double m_pieceEndTime = 0.0;               // guarded by m_lock
  double m_vizRate = kDefaultVizRate;        // guarded by m_lock
  double m_pendingVizRate = kDefaultVizRate; // guarded by m_lock
  std::atomic<uint32_t> m_latency{0};
};

} // namespace zel
