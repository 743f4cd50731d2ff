/*
 * Stores a channel's samples in a ring of pooled chunks and reads them back at one or two delays,
 * cross-fading when a target changes. process() enters one of four functions that share runSteps:
 * each step finds its write spot, shrinks to what the taps can read in one piece, stores the
 * input, reads the output tap, advances, and then moves the fades on. A change of the delays in
 * use ends in fitRing, which may move or release chunks, so no ring pointer may be kept across it.
 */
#include "Audio/CDSPModDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Core/CMemPool.h"

namespace zel {

namespace {

// Keeps a chunk at 8,388,608 bytes or less, which fits the int32_t size allocAudioBuffer takes.
constexpr uint32_t kMaxChunkSize = 1u << 20;

void copySamples(double* to, const double* from, uint32_t n) { std::memcpy(to, from, size_t(n) * sizeof(double)); }

} // namespace

// The clamp rules out a chunk size of 0, by which reading() and resizeRing() would divide. The
// ring starts without slots, so the closing fitRing only sets up null slots and takes no buffer.
CDSPModDelay::CDSPModDelay(CTALVOBufferPool* pool, uint32_t chunkSize, uint32_t fadeLength, double fillValue,
                           bool fillFromInput, uint32_t minRingLength, bool feedbackTap)
    : m_pool(pool),
      m_chunkSize(std::clamp(chunkSize, 1u, kMaxChunkSize)),
      m_fadeLength(fadeLength),
      m_fillValue(fillValue),
      m_fillFromInput(fillFromInput ? 1 : 0),
      m_minRingLength(minRingLength),
      m_hasFeedback(feedbackTap ? 1 : 0) {
  m_output.line = this;
  m_feedback.line = this;
  selectProcess();
  fitRing();
}

CDSPModDelay::~CDSPModDelay() {
  // Has to come first, as it walks the table that the next line may free.
  releaseChunks();
  if (m_chunks != m_inlineChunks) poolFree(m_chunks);
}

// --- ring

double* CDSPModDelay::takeChunk() {
  double* data = allocAudioBuffer(m_pool, int32_t(m_chunkSize * sizeof(double)));
  std::fill(data, data + m_chunkSize, m_fillValue);
  return data;
}

double* CDSPModDelay::touch(uint32_t slot) {
  double*& chunk = m_chunks[slot];
  // A new write chunk is filled too: a reading that starts later in the same
  // chunk (a longer delay faded in) must find the fill value, not what the
  // buffer held in its previous use.
  if (!chunk) chunk = takeChunk();
  return chunk;
}

const double* CDSPModDelay::reading(uint32_t delay, uint32_t& room) {
  // Stays above 0, because the read position is at least one ring length and the ring exceeds the
  // delays in use. With 5 chunks of 256, writing at slot 0, offset 10 gives 1290; a delay of 300
  // leads to 990, which is slot 3, offset 222, with room for 34 samples.
  const uint32_t position = m_readPosition - delay;
  const uint32_t offset = position % m_chunkSize;
  room = m_chunkSize - offset;
  return touch((position / m_chunkSize) % m_chunkCount) + offset;
}

double* CDSPModDelay::writing(uint32_t& n) {
  // A step stops at the chunk's end, so advance() meets the boundary exactly and never passes it.
  n = std::min(n, m_chunkSize - m_writeOffset);
  return touch(m_writeChunk) + m_writeOffset;
}

void CDSPModDelay::advance(uint32_t n) {
  m_writeOffset += n;
  m_readPosition += n;
  if (m_writeOffset < m_chunkSize) return;
  m_writeOffset = 0;
  if (++m_writeChunk == m_chunkCount) {
    m_writeChunk = 0;
    // One ring length less names the same slots, and keeps the position from growing until it
    // wraps at 2^32.
    m_readPosition = m_ringLength;
  }
}

void CDSPModDelay::releaseChunks() {
  for (uint32_t i = 0; i < m_chunkCount; ++i) {
    releasePooledRef(m_chunks[i]);
    m_chunks[i] = nullptr;
  }
}

// Takes over the chunk pointers, and the table block itself when count is above 8; a smaller table
// is the caller's local array and is copied. The kept pointers must already be in it, since the
// old block is freed first.
void CDSPModDelay::setTable(double** table, uint32_t count) {
  if (m_chunks != m_inlineChunks) poolFree(m_chunks);
  if (count <= kInlineChunks) {
    std::copy(table, table + count, m_inlineChunks);
    std::fill(m_inlineChunks + count, m_inlineChunks + kInlineChunks, nullptr);
    m_chunks = m_inlineChunks;
  } else {
    m_chunks = table;
  }
  m_chunkCount = count;
}

void CDSPModDelay::fitRing() {
  uint32_t needed = m_output.currentDelay;
  if (m_output.fading) needed = std::max(needed, m_output.previousDelay);
  if (m_hasFeedback) {
    needed = std::max(needed, m_feedback.currentDelay);
    if (m_feedback.fading) needed = std::max(needed, m_feedback.previousDelay);
  }
  resizeRing(needed);
}

void CDSPModDelay::resizeRing(uint32_t needed) {
  const uint64_t length = std::max(needed, m_minRingLength);
  // Rounds up to whole chunks with a step to spare: with chunks of 256, a delay of 1000 gives 1511
  // / 256 = 5 slots, 1280 samples for the 1256 needed.
  const uint32_t count = uint32_t((length + m_chunkSize + kMaxStep - 1) / m_chunkSize);
  const uint32_t old = m_chunkCount;
  if (count == old) return;

  double* local[kInlineChunks] = {};
  double** table = local;
  if (count > kInlineChunks) {
    table = static_cast<double**>(poolAlloc(size_t(count) * sizeof(double*)));
    std::fill(table, table + count, nullptr);
  }
  if (old > 0) {
    // Slot 0 takes the write chunk; the chunks behind it keep their distance
    // from the end of the table, so every kept sample stays as far behind the
    // write position as before. Between them lie the distances the old ring
    // did not hold (growing) or the oldest chunks are dropped (shrinking).
    // The tail of the write chunk, past the write offset, holds the oldest
    // samples: it moves with its distance.
    const uint32_t w = m_writeChunk;
    const uint32_t wo = m_writeOffset;
    // The slot j chunks before the write chunk, wrapping at the table's start: with 4 slots and w
    // = 1, j = 3 gives (1 + 4 - 3) % 4 = 2.
    auto behind = [&](uint32_t j) -> double*& { return m_chunks[(w + old - j % old) % old]; };
    double* writeChunk = m_chunks[w];
    table[0] = writeChunk;
    const uint32_t keep = std::min(old, count);
    // Growing from 2 to 4 slots with w = 1 puts chunk 1 in slot 0 and chunk 0 in slot 3; slot 2
    // gets the moved tail and slot 1 stays null until touched.
    for (uint32_t j = 1; j < keep; ++j) table[count - j] = behind(j);
    if (count > old) {
      if (writeChunk) {
        double* moved = takeChunk();
        copySamples(moved + wo, writeChunk + wo, m_chunkSize - wo);
        // In the longer ring this tail stands for distances the old one did not reach, so its
        // former samples must not be read there.
        std::fill(writeChunk + wo, writeChunk + m_chunkSize, m_fillValue);
        table[count - old] = moved;
      }
    } else {
      if (writeChunk) {
        // The tail must now hold what lies count chunks back, copied before the loop below
        // releases that chunk.
        const double* source = behind(count);
        if (source) copySamples(writeChunk + wo, source + wo, m_chunkSize - wo);
        else std::fill(writeChunk + wo, writeChunk + m_chunkSize, m_fillValue);
      }
      for (uint32_t j = count; j < old; ++j) releasePooledRef(behind(j));
    }
  }
  setTable(table, count);
  m_ringLength = m_chunkSize * count;
  m_writeChunk = 0;
  m_readPosition = m_ringLength + m_writeOffset;
}

// --- fades

void CDSPModDelay::startFadeOscillator(Tap& tap) {
  // A fade length of 0 would make the oscillator undefined: it lasts one
  // sample, the old reading alone, instead.
  const uint32_t length = std::max(m_fadeLength, 1u);
  const double cosine = std::cos(std::numbers::pi / double(length));
  // Sample 0 is 0.5 cos(0) and the one before it 0.5 cos(-pi / N), equal to 0.5 cos(pi / N). From
  // these two, k * c - cPrevious yields each further cosine. For N = 2, c runs 0.5, 0, so the old
  // reading weighs 1, then 0.5.
  tap.c = 0.5;
  tap.cPrevious = 0.5 * cosine;
  tap.k = 2.0 * cosine;
  tap.fadeLeft = length;
}

void CDSPModDelay::startFade(Tap& tap, uint32_t delay, double gain) {
  tap.fading = 1;
  tap.previousDelay = tap.currentDelay;
  tap.currentDelay = delay;
  tap.pendingDelay = -1;
  tap.previousGain = tap.currentGain;
  tap.currentGain = gain;
  tap.pendingGain = -1.0;
  startFadeOscillator(tap);
  selectProcess();
  fitRing();
}

void CDSPModDelay::retarget(Tap& tap, uint32_t delay, double gain) {
  if (tap.fading) {
    // Asking for the delay already being faded to cancels a pending one: during a fade to 100,
    // requests for 300 and then 100 leave none pending.
    tap.pendingDelay = delay == tap.currentDelay ? -1 : int32_t(delay);
    tap.pendingGain = gain == tap.currentGain ? -1.0 : gain;
    return;
  }
  if (tap.currentDelay == delay && tap.currentGain == gain) return;
  if (!m_fresh) {
    startFade(tap, delay, gain);
    return;
  }
  tap.currentDelay = delay;
  tap.currentGain = gain;
  fitRing();
}

void CDSPModDelay::advanceFade(Tap& tap, uint32_t n) {
  tap.fadeLeft -= std::min(n, tap.fadeLeft);
  if (tap.fadeLeft > 0) return;
  if (tap.pendingDelay >= 0) {
    tap.previousDelay = tap.currentDelay;
    tap.currentDelay = uint32_t(tap.pendingDelay);
    tap.pendingDelay = -1;
  } else if (tap.pendingGain >= 0.0) {
    // A gain change alone fades too: both readings share one delay and differ only in gain.
    tap.previousDelay = tap.currentDelay;
  } else {
    // Cleared before the two calls below, which read it: the old delay no longer counts towards
    // the ring's size.
    tap.fading = 0;
    selectProcess();
    fitRing();
    return;
  }
  tap.previousGain = tap.currentGain;
  if (tap.pendingGain >= 0.0) {
    tap.currentGain = tap.pendingGain;
    tap.pendingGain = -1.0;
  }
  startFadeOscillator(tap);
  fitRing();
}

void CDSPModDelay::restart() {
  releaseChunks();
  m_writeChunk = 0;
  m_writeOffset = 0;
  m_readPosition = m_ringLength;
  m_fresh = 1;
  for (Tap* tap : {&m_output, &m_feedback}) {
    if (tap == &m_feedback && !m_hasFeedback) continue;
    if (!tap->fading) continue;
    tap->fading = 0;
    tap->fadeLeft = 0;
    if (tap->pendingDelay >= 0) tap->currentDelay = uint32_t(tap->pendingDelay);
    tap->pendingDelay = -1;
    if (tap->pendingGain >= 0.0) tap->currentGain = tap->pendingGain;
    tap->pendingGain = -1.0;
  }
  selectProcess();
  // The settled delays may need another ring size; with every slot null there are no samples to
  // move.
  fitRing();
}

void CDSPModDelay::selectProcess() {
  if (m_hasFeedback)
    m_process = m_output.fading || m_feedback.fading ? &CDSPModDelay::processFeedbackFade : &CDSPModDelay::processFeedback;
  else
    m_process = m_output.fading ? &CDSPModDelay::processFade : &CDSPModDelay::processPlain;
}

bool CDSPModDelay::switched(ProcessFunction self, const double* in, double* out, uint32_t count) {
  // The new function runs the call to its end, so the caller must return on true. With no samples
  // left, the next process() call picks it up.
  if (m_process == self || count == 0) return false;
  (this->*m_process)(in, out, count);
  return true;
}

// --- processing

void CDSPModDelay::limitByTap(const Tap& tap, uint32_t& n) {
  uint32_t room;
  reading(tap.currentDelay, room);
  n = std::min(n, room);
  if (!tap.fading) return;
  reading(tap.previousDelay, room);
  // Stopping at the fade's last sample lets what follows start on its own sample: a fade of 400,
  // split only by the step limit, runs as 256 and 144.
  n = std::min(n, std::min(room, tap.fadeLeft));
}

void CDSPModDelay::readTap(Tap& tap, double* out, uint32_t n) {
  uint32_t room;
  const double* current = reading(tap.currentDelay, room);
  if (!tap.fading) {
    copySamples(out, current, n);
    return;
  }
  const double* previous = reading(tap.previousDelay, room);
  double c = tap.c, cPrevious = tap.cPrevious;
  const double k = tap.k;
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = (0.5 + c) * previous[i] + (0.5 - c) * current[i];
    const double next = k * c - cPrevious;
    cPrevious = c;
    c = next;
  }
  tap.c = c;
  tap.cPrevious = cPrevious;
}

template <bool Feedback, bool Fading>
void CDSPModDelay::runSteps(ProcessFunction self, const double* in, double* out, uint32_t count) {
  while (count > 0) {
    uint32_t n = std::min(count, kMaxStep);
    double* w = writing(n);
    // The limits only shrink n, and touching a missing chunk moves no other, so w stays valid.
    if constexpr (Feedback) limitByTap(m_feedback, n);
    limitByTap(m_output, n);
    if constexpr (!Feedback) {
      copySamples(w, in, n);
    } else if (Fading && m_feedback.fading) {
      // Both readings are taken before the step writes, so a feedback delay
      // shorter than the step reads from one ring length earlier.
      Tap& tap = m_feedback;
      uint32_t room;
      const double* previous = reading(tap.previousDelay, room);
      const double* current = reading(tap.currentDelay, room);
      double mixed[kMaxStep];
      double c = tap.c, cPrevious = tap.cPrevious;
      for (uint32_t i = 0; i < n; ++i) {
        mixed[i] = (0.5 + c) * tap.previousGain * previous[i] + (0.5 - c) * tap.currentGain * current[i];
        const double next = tap.k * c - cPrevious;
        cPrevious = c;
        c = next;
      }
      tap.c = c;
      tap.cPrevious = cPrevious;
      accumulate(in, mixed, n);
      copySamples(w, mixed, n);
    } else {
      // Formed sample by sample: a feedback delay shorter than the step
      // reads what this step has just written.
      uint32_t room;
      mixScaled(in, reading(m_feedback.currentDelay, room), w, n, m_feedback.currentGain);
    }
    // The input is in the ring by now, so out may overwrite it when both are one buffer.
    readTap(m_output, out, n);
    advance(n);
    in += n, out += n, count -= n;
    if constexpr (Fading) {
      // Fades move on only after advance(), because advanceFade may resize the ring: that relies
      // on the final write position and leaves this step's pointers stale.
      if (m_output.fading) advanceFade(m_output, n);
      if (Feedback && m_feedback.fading) advanceFade(m_feedback, n);
      if (switched(self, in, out, count)) return;
    }
  }
}

void CDSPModDelay::processPlain(const double* in, double* out, uint32_t count) {
  runSteps<false, false>(&CDSPModDelay::processPlain, in, out, count);
}

void CDSPModDelay::processFade(const double* in, double* out, uint32_t count) {
  runSteps<false, true>(&CDSPModDelay::processFade, in, out, count);
}

void CDSPModDelay::processFeedback(const double* in, double* out, uint32_t count) {
  runSteps<true, false>(&CDSPModDelay::processFeedback, in, out, count);
}

void CDSPModDelay::processFeedbackFade(const double* in, double* out, uint32_t count) {
  runSteps<true, true>(&CDSPModDelay::processFeedbackFade, in, out, count);
}

void CDSPModDelay::mixScaled(const double* a, const double* b, double* out, uint32_t count, double gain) {
  // The ascending order matters when b trails out by one sample: input 1, 0, 0 with gain 0.5 after
  // silence gives 1, 0.5, 0.25, each value built on the one just stored.
  for (uint32_t i = 0; i < count; ++i) out[i] = a[i] + b[i] * gain;
}

void CDSPModDelay::accumulate(const double* source, double* destination, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] += source[i];
}

} // namespace zel
