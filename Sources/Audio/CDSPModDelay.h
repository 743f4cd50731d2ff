#pragma once
// A delay line for one channel whose delays change without clicks: every
// change of a tap's delay (or gain) is a raised-cosine cross-fade of N samples
// between the old and the new reading. It has an output tap and an optional
// feedback tap (w = x + gain * w delayed).
//
// The samples live in a ring of equal chunks, each a pooled sample buffer
// taken when first touched and filled with the fill value. A call runs in
// steps that never cross a chunk boundary and hold at most 256 samples; the
// ring always holds 256 samples more than the largest delay in use, so a step
// never overwrites what it still reads. Each step writes its input first and
// then reads, so a delay of 0 passes the input through.
//
// The output tap's gain does not scale the output; only the feedback tap's
// gains are applied.
//
// A line belongs to one channel of one instance: every member is
// [audio thread] (or the thread that builds the instance); nothing locks.

#include <cstdint>

#include "Audio/CDSPModDelayBase.h"
#include "Audio/CTALVOBufferPool.h"

namespace zel {

class CDSPModDelay : public CDSPModDelayBase {
public:
  static constexpr uint32_t kMaxStep = 256;
  static constexpr uint32_t kInlineChunks = 8;

  // One reading of the ring with its fade state.
  struct Tap {
    CDSPModDelay* line = nullptr;
    uint32_t currentDelay = 0; // samples
    uint32_t previousDelay = 0;
    int32_t pendingDelay = -1; // -1: none
    double currentGain = 0.5;
    double previousGain = 0.5;
    double pendingGain = -1.0; // below 0: none
    uint8_t fading = 0;
    // Fade oscillator: sample n of a fade uses c = 0.5 cos(pi n / N); the old
    // reading weighs 0.5 + c, the new one 0.5 - c.
    double c = 0.0;
    double cPrevious = 0.0;
    double k = 0.0; // 2 cos(pi / N)
    uint32_t fadeLeft = 0; // samples
  };

  using ProcessFunction = void (CDSPModDelay::*)(const double* in, double* out, uint32_t count);

  // A fresh line with an empty ring fitted to delay 0, output tap at delay 0
  // and gain 0.5, not fading. chunkSize is 1 to 2^20 samples; the ring never
  // holds fewer than minRingLength samples.
  CDSPModDelay(CTALVOBufferPool* pool, uint32_t chunkSize, uint32_t fadeLength, double fillValue,
               bool fillFromInput, uint32_t minRingLength, bool feedbackTap = false);
  // Releases every chunk.
  ~CDSPModDelay() override;

  // Runs the selected process function. in and out may be the same buffer.
  void process(const double* in, double* out, uint32_t count) { (this->*m_process)(in, out, count); }

  // The four process functions; the line selects one whenever a fade starts
  // or ends, and a call continues with the new one when that happens midway.
  void processPlain(const double* in, double* out, uint32_t count);
  void processFade(const double* in, double* out, uint32_t count);
  void processFeedback(const double* in, double* out, uint32_t count);
  void processFeedbackFade(const double* in, double* out, uint32_t count);

  // How the feedback is mixed: out = a + b * gain, element by element in
  // ascending order (out may be b moved forward by a few samples), and
  // destination += source.
  virtual void mixScaled(const double* a, const double* b, double* out, uint32_t count, double gain);
  virtual void accumulate(const double* source, double* destination, uint32_t count);

  // Sizes the ring for the delays in use: each tap's current delay and, while
  // it fades, its previous one.
  void fitRing();
  // Sizes the ring for a delay of `needed` samples. Every sample kept stays at
  // the same distance behind the write position, so readings run on across
  // the change; distances the ring never held read as the fill value.
  void resizeRing(uint32_t needed);
  // After a step of n samples of a fading tap: when its fade ends, a pending
  // delay or gain starts the next fade, else the tap stops fading.
  void advanceFade(Tap& tap, uint32_t n);
  // Starts a fade of the tap to `delay` and `gain` (the process base uses
  // 0.5), dropping its pending target, and fits the ring.
  void startFade(Tap& tap, uint32_t delay, double gain);
  // Sets the tap's target: while it fades, as the pending target (replacing
  // an earlier one); while the line is fresh, at once; otherwise through a
  // fade. Fits the ring after a change.
  void retarget(Tap& tap, uint32_t delay, double gain);
  // Empties the ring (the table keeps its size), marks the line fresh and
  // ends every fade at its target, a pending one included.
  void restart();

  Tap& outputTap() { return m_output; }
  Tap& feedbackTap() { return m_feedback; }
  bool hasFeedbackTap() const { return m_hasFeedback != 0; }

  bool isFresh() const { return m_fresh != 0; }
  void setFresh(bool fresh) { m_fresh = fresh ? 1 : 0; }
  bool fillsFromInput() const { return m_fillFromInput != 0; }
  double fillValue() const { return m_fillValue; }
  void setFillValue(double value) { m_fillValue = value; }

  ProcessFunction processFunction() const { return m_process; }
  uint32_t fadeLength() const { return m_fadeLength; }
  uint32_t chunkSize() const { return m_chunkSize; }
  uint32_t chunkCount() const { return m_chunkCount; }
  uint32_t ringLength() const { return m_ringLength; }
  // Null while the chunk was never touched.
  const double* chunk(uint32_t index) const { return m_chunks[index]; }

private:
  // Where a reading at `delay` starts in the current step, and how many
  // samples its chunk holds from there on.
  const double* reading(uint32_t delay, uint32_t& room);
  // The chunk of that slot, taken from the pool and filled when missing.
  double* touch(uint32_t slot);
  double* takeChunk();
  // The write position of the current step; limits *n to its chunk.
  double* writing(uint32_t& n);
  // Advances the write and read positions past a step.
  void advance(uint32_t n);
  // Fits n to a reading of the tap (both readings while it fades).
  void limitByTap(const Tap& tap, uint32_t& n);
  // out = the tap's reading (crossfaded while it fades), c advanced.
  void readTap(Tap& tap, double* out, uint32_t n);
  void startFadeOscillator(Tap& tap);
  void selectProcess();
  // The steps of one process function: with or without the feedback tap,
  // with fades possibly running or none.
  template <bool Feedback, bool Fading>
  void runSteps(ProcessFunction self, const double* in, double* out, uint32_t count);
  // Continues a call with the newly selected function when `self` is no
  // longer the selected one.
  bool switched(ProcessFunction self, const double* in, double* out, uint32_t count);
  void releaseChunks();
  void setTable(double** table, uint32_t count);

  CTALVOBufferPool* m_pool;
  uint32_t m_chunkSize;
  uint32_t m_fadeLength;
  double m_fillValue;
  uint8_t m_fillFromInput;
  uint32_t m_minRingLength;
  uint8_t m_fresh = 1;
  uint32_t m_chunkCount = 0;
  double** m_chunks = m_inlineChunks; // the inline slots, or a pool block when more are needed
  double* m_inlineChunks[kInlineChunks] = {};
  uint32_t m_ringLength = 0;
  uint32_t m_writeChunk = 0;
  uint32_t m_writeOffset = 0;
  uint32_t m_readPosition = 0; // ring length + write chunk * chunk size + write offset
  uint8_t m_hasFeedback;
  ProcessFunction m_process = &CDSPModDelay::processPlain;
  Tap m_output;
  Tap m_feedback;
};

} // namespace zel
