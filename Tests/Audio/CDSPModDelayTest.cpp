#include "Audio/CDSPModDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "Audio/CTALVOContext.h"

namespace zel {
namespace {

constexpr uint32_t kChunk = 1024;
constexpr uint32_t kFade = 662; // 44.1 kHz * 0.015

// A line of the shape the process base makes, fed from a noise signal in
// blocks, against an ideal delay with the full history. Every chunk the line
// ever showed must be back, once, on the pool's lists when it is gone.
struct Harness {
  CTALVOContext context;
  CTALVOBufferPool* pool = context.getBufferPool(0);
  std::vector<double> x;
  std::vector<double> y;
  size_t done = 0;
  std::set<const double*> seen;

  explicit Harness(size_t length) : x(length), y(length) {
    uint32_t state = 12345;
    for (double& v : x) {
      state = state * 1664525u + 1013904223u;
      v = double(state >> 8) / double(1u << 23) - 1.0;
    }
  }

  // What the process base does before it runs a line on a block.
  void runBlock(CDSPModDelay& line, const double* in, double* out, uint32_t n) {
    if (line.isFresh()) {
      if (line.fillsFromInput()) line.setFillValue(in[0]);
      line.setFresh(false);
    }
    line.process(in, out, n);
    for (uint32_t i = 0; i < line.chunkCount(); ++i)
      if (line.chunk(i)) seen.insert(line.chunk(i));
  }

  // Feeds samples up to `until` in blocks cycling through `blocks`.
  void run(CDSPModDelay& line, size_t until, std::vector<uint32_t> blocks = {512}, bool inPlace = false) {
    for (size_t b = 0; done < until; ++b) {
      const uint32_t n = uint32_t(std::min<size_t>(blocks[b % blocks.size()], until - done));
      if (inPlace) {
        std::copy(x.begin() + done, x.begin() + done + n, y.begin() + done);
        runBlock(line, &y[done], &y[done], n);
      } else {
        runBlock(line, &x[done], &y[done], n);
      }
      done += n;
    }
  }

  double in(int64_t t, double fill) const { return t < 0 ? fill : x[size_t(t)]; }

  void expectIdleChunks() {
    std::set<const double*> idle;
    for (double* head : pool->heads) {
      for (double* data = head; data && idle.size() <= seen.size(); data = *reinterpret_cast<double**>(data)) {
        EXPECT_TRUE(idle.insert(data).second) << "released twice";
        EXPECT_EQ(CTALVOBuffer::of(data)->refCount, 1u);
      }
    }
    for (const double* chunk : seen) EXPECT_EQ(idle.count(chunk), 1u) << "not back on its list";
  }
};

CDSPModDelay* newLine(Harness& h, bool fillFromInput = false, double fill = 0.0, bool feedback = false) {
  return new CDSPModDelay(h.pool, kChunk, kFade, fill, fillFromInput, kFade, feedback);
}

double oldWeight(int64_t n) { return 0.5 + 0.5 * std::cos(std::numbers::pi * double(n) / kFade); }

TEST(CDSPModDelay, FreshLinesDelayExactlyInAnyBlockingAndInPlace) {
  const uint32_t delays[] = {0, 1, 255, 256, 300, 768, 769, 1024, 1025, 2500, 10000};
  const std::vector<std::vector<uint32_t>> blockings = {{512}, {1, 7, 300, 1024}, {4096}};
  for (uint32_t delay : delays) {
    for (size_t b = 0; b < blockings.size(); ++b) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << "delay " << delay << " blocking " << b << " in place " << inPlace);
        Harness h(delay + 3000);
        CDSPModDelay* line = newLine(h);
        line->retarget(line->outputTap(), delay, 0.5); // fresh: at once
        EXPECT_FALSE(line->outputTap().fading);
        EXPECT_EQ(line->chunkCount(), (std::max(delay, kFade) + kChunk + 255) / kChunk);
        h.run(*line, h.x.size(), blockings[b], inPlace);
        for (size_t t = 0; t < h.x.size(); ++t) {
          ASSERT_EQ(h.y[t], h.in(int64_t(t) - delay, 0.0)) << t;
        }
        EXPECT_EQ(line->processFunction(), &CDSPModDelay::processPlain);
        delete line;
        h.expectIdleChunks();
      }
    }
  }
}

TEST(CDSPModDelay, OneChunkHoldsDelaysUpTo768) {
  Harness h(0);
  CDSPModDelay* line = newLine(h);
  EXPECT_EQ(line->chunkCount(), 1u);
  EXPECT_EQ(line->chunk(0), nullptr); // nothing taken before the first block
  line->retarget(line->outputTap(), 768, 0.5);
  EXPECT_EQ(line->chunkCount(), 1u);
  EXPECT_EQ(line->ringLength(), 1024u);
  line->retarget(line->outputTap(), 769, 0.5);
  EXPECT_EQ(line->chunkCount(), 2u);
  EXPECT_EQ(line->ringLength(), 2048u);
  delete line;
}

// Sample t of a fade that started at `start` from delay a to delay b.
double faded(const Harness& h, size_t t, size_t start, uint32_t a, uint32_t b, double fill = 0.0) {
  const int64_t n = int64_t(t) - int64_t(start);
  if (n >= int64_t(kFade)) return h.in(int64_t(t) - b, fill);
  const double w = oldWeight(n);
  return w * h.in(int64_t(t) - a, fill) + (1.0 - w) * h.in(int64_t(t) - b, fill);
}

TEST(CDSPModDelay, FirstReadingsAreTheFillValueNotWhatThePoolHeld) {
  struct Case {
    bool fromInput;
    double fill;
  };
  for (const Case& c : {Case{false, 0.0}, Case{false, 0.25}, Case{true, 0.0}}) {
    SCOPED_TRACE(c.fromInput);
    Harness h(3000);
    // Used buffers of the chunks' class wait on the list.
    double* stale[2];
    for (double*& b : stale) {
      b = allocAudioBuffer(h.pool, kChunk * sizeof(double));
      std::fill(b, b + kChunk, 777.0);
    }
    for (double* b : stale) releasePooledRef(b);
    // A ring of two chunks from the start, read at delay 0: the second chunk
    // is first touched as the write chunk, at 1024.
    auto* line = new CDSPModDelay(h.pool, kChunk, kFade, c.fill, c.fromInput, 1500);
    ASSERT_EQ(line->chunkCount(), 2u);
    h.run(*line, 1100, {100});
    EXPECT_NE(line->chunk(1), nullptr);
    const double fill = c.fromInput ? h.x[0] : c.fill;
    // A longer delay faded in now reads that chunk beyond what was written.
    line->retarget(line->outputTap(), 1500, 0.5);
    h.run(*line, 3000, {100});
    for (size_t t = 0; t < 3000; ++t) {
      const double expected = t < 1100 ? h.x[t] : faded(h, t, 1100, 0, 1500, fill);
      ASSERT_NEAR(h.y[t], expected, 1e-9) << t;
    }
    delete line;
    h.expectIdleChunks();
  }
}


TEST(CDSPModDelay, FadeWeightsFollowARaisedCosine) {
  Harness h(4000);
  CDSPModDelay* line = newLine(h);
  line->retarget(line->outputTap(), 10, 0.5);
  h.run(*line, 1000); // no longer fresh
  line->retarget(line->outputTap(), 50, 0.5);
  EXPECT_TRUE(line->outputTap().fading);
  EXPECT_EQ(line->processFunction(), &CDSPModDelay::processFade);
  h.run(*line, 1300, {100, 37, 512});
  EXPECT_EQ(line->outputTap().fadeLeft, kFade - 300);
  h.run(*line, 4000, {100, 37, 512});
  EXPECT_FALSE(line->outputTap().fading);
  EXPECT_EQ(line->processFunction(), &CDSPModDelay::processPlain);
  EXPECT_EQ(h.y[1000], h.x[990]); // sample 0 of the fade: the old reading alone
  for (size_t t = 1000; t < 4000; ++t) {
    const double expected = faded(h, t, 1000, 10, 50);
    if (t >= 1000 + kFade) ASSERT_EQ(h.y[t], expected) << t;
    else ASSERT_NEAR(h.y[t], expected, 1e-9) << t;
  }
  delete line;
  h.expectIdleChunks();
}

TEST(CDSPModDelay, ARetargetDuringAFadeWaitsAndTheLastOneWins) {
  Harness h(5000);
  CDSPModDelay* line = newLine(h);
  line->retarget(line->outputTap(), 10, 0.5);
  h.run(*line, 1000);
  line->retarget(line->outputTap(), 50, 0.5);
  h.run(*line, 1200, {64});
  line->retarget(line->outputTap(), 80, 0.5);
  line->retarget(line->outputTap(), 120, 0.5);
  EXPECT_EQ(line->outputTap().pendingDelay, 120);
  EXPECT_EQ(line->outputTap().pendingGain, -1.0);
  EXPECT_EQ(line->outputTap().currentDelay, 50u);
  h.run(*line, 5000, {64, 333});
  for (size_t t = 1000; t < 5000; ++t) {
    const double expected = t < 1000 + kFade ? faded(h, t, 1000, 10, 50) : faded(h, t, 1000 + kFade, 50, 120);
    ASSERT_NEAR(h.y[t], expected, 1e-9) << t;
  }
  EXPECT_FALSE(line->outputTap().fading);

  // Back to the running target cancels the pending one.
  line->retarget(line->outputTap(), 30, 0.5);
  line->retarget(line->outputTap(), 60, 0.5);
  line->retarget(line->outputTap(), 30, 0.5);
  EXPECT_EQ(line->outputTap().pendingDelay, -1);
  delete line;
  h.expectIdleChunks();
}

TEST(CDSPModDelay, RestartEndsTheFadeAtItsTargetAndEmptiesTheRing) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    Harness h(3000);
    CDSPModDelay* line = newLine(h, true);
    line->retarget(line->outputTap(), 10, 0.5);
    h.run(*line, 1000);
    line->retarget(line->outputTap(), 900, 0.5);
    EXPECT_EQ(line->chunkCount(), 2u);
    if (pending) line->retarget(line->outputTap(), 80, 0.5);
    h.run(*line, 1100);
    line->restart();
    const uint32_t target = pending ? 80 : 900;
    EXPECT_TRUE(line->isFresh());
    EXPECT_FALSE(line->outputTap().fading);
    EXPECT_EQ(line->outputTap().currentDelay, target);
    EXPECT_EQ(line->outputTap().pendingDelay, -1);
    EXPECT_EQ(line->processFunction(), &CDSPModDelay::processPlain);
    EXPECT_EQ(line->chunkCount(), pending ? 1u : 2u);
    for (uint32_t i = 0; i < line->chunkCount(); ++i) EXPECT_EQ(line->chunk(i), nullptr);
    // The ring starts again from the fill value, taken from the next input.
    h.run(*line, 3000, {200});
    for (size_t t = 1100; t < 3000; ++t) {
      const double expected = t < 1100 + target ? h.x[1100] : h.x[t - target];
      ASSERT_EQ(h.y[t], expected) << t;
    }
    delete line;
    h.expectIdleChunks();
  }
}

TEST(CDSPModDelay, ReadingsRunOnWhileTheRingGrowsAndShrinks) {
  // The write position sits mid-chunk when the ring changes size, and the
  // second case needs more chunks than the table holds inline.
  for (uint32_t longDelay : {1700u, 10000u}) {
    SCOPED_TRACE(longDelay);
    Harness h(longDelay + 6000);
    CDSPModDelay* line = newLine(h);
    line->retarget(line->outputTap(), 100, 0.5);
    h.run(*line, 1500, {256});
    const size_t grow = h.done;
    line->retarget(line->outputTap(), longDelay, 0.5);
    EXPECT_GT(line->chunkCount(), 1u);
    const size_t shrink = longDelay + 2000;
    h.run(*line, shrink, {300});
    line->retarget(line->outputTap(), 100, 0.5);
    h.run(*line, h.x.size(), {300});
    EXPECT_EQ(line->chunkCount(), 1u);
    // The one-chunk ring kept the last 1024 samples before it grew; older
    // ones read as the fill value.
    auto kept = [&](int64_t s) { return s >= int64_t(grow) - int64_t(kChunk) ? h.in(s, 0.0) : 0.0; };
    for (size_t t = 0; t < h.x.size(); ++t) {
      const int64_t n = int64_t(t) - int64_t(t < shrink ? grow : shrink);
      const double w = n < int64_t(kFade) ? oldWeight(n) : 0.0;
      double expected = h.in(int64_t(t) - 100, 0.0);
      if (t >= grow && t < shrink) expected = w * expected + (1.0 - w) * kept(int64_t(t) - longDelay);
      else if (t >= shrink) expected = w * kept(int64_t(t) - longDelay) + (1.0 - w) * expected;
      ASSERT_NEAR(h.y[t], expected, 1e-9) << t;
    }
    delete line;
    h.expectIdleChunks();
  }
}

TEST(CDSPModDelay, FeedbackTapRecirculatesAndFadesItsDelayAndGain) {
  // An impulse through feedback delays longer and shorter than a step.
  for (uint32_t delay : {300u, 10u}) {
    SCOPED_TRACE(delay);
    Harness h(2000);
    std::fill(h.x.begin(), h.x.end(), 0.0);
    h.x[0] = 1.0;
    CDSPModDelay* line = newLine(h, false, 0.0, true);
    EXPECT_EQ(line->processFunction(), &CDSPModDelay::processFeedback);
    line->retarget(line->feedbackTap(), delay, 0.5);
    h.run(*line, 2000, {512});
    for (size_t t = 0; t < 2000; ++t) {
      const double expected = t % delay == 0 ? std::pow(0.5, double(t / delay)) : 0.0;
      ASSERT_EQ(h.y[t], expected) << t;
    }
    delete line;
    h.expectIdleChunks();
  }

  // Both taps fade at once, over steps of several lengths: the ring's content
  // follows the recursion with the feedback crossfaded between the two
  // delays and gains, and the output crossfades its own two readings of it.
  Harness h(6000);
  CDSPModDelay* line = newLine(h, false, 0.0, true);
  line->retarget(line->feedbackTap(), 400, 0.5);
  h.run(*line, 1000);
  line->retarget(line->feedbackTap(), 700, 0.25);
  line->retarget(line->outputTap(), 40, 0.5);
  EXPECT_EQ(line->processFunction(), &CDSPModDelay::processFeedbackFade);
  h.run(*line, 6000, {100, 333});
  EXPECT_EQ(line->processFunction(), &CDSPModDelay::processFeedback);
  std::vector<double> w(h.x.size());
  auto past = [&](size_t t, uint32_t d) { return t >= d ? w[t - d] : 0.0; };
  for (size_t t = 0; t < w.size(); ++t) {
    const int64_t n = int64_t(t) - 1000;
    if (t < 1000) w[t] = h.x[t] + 0.5 * past(t, 400);
    else if (n < kFade) w[t] = h.x[t] + oldWeight(n) * 0.5 * past(t, 400) + (1.0 - oldWeight(n)) * 0.25 * past(t, 700);
    else w[t] = h.x[t] + 0.25 * past(t, 700);
    double expected = w[t];
    if (t >= 1000) expected = n < kFade ? oldWeight(n) * w[t] + (1.0 - oldWeight(n)) * past(t, 40) : past(t, 40);
    ASSERT_NEAR(h.y[t], expected, 1e-9) << t;
  }
  delete line;
  h.expectIdleChunks();
}

} // namespace
} // namespace zel
