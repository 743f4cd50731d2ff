#pragma once
// The product's crossover and bass management written plainly, as the
// point of comparison for the process graph in tests and benchmarks: per
// channel, scalar direct-form-II cascades on the coefficients the product's
// generator arrays make, with the filter kernels' coefficient cross-fades
// (a change of frequency fades over 25 ms for a biquad, 15 ms for a
// first-order stage, the last of several changes waiting for the running
// fade); then the bass-management routing and gains, a change of which
// cross-fades the old and new state over 15 ms with the same raised cosine
// as the graph's modules. No graph, no pools, no kernels. Single-threaded.
//
// Two forms of the same math: every channel in its own scalar loop, or the
// channels in pairs, one SSE2 vector per pair, every pair advancing a sample
// together (the same operations in the same order per lane, so both give the
// same bits).

#include <emmintrin.h>

#include <cstdint>
#include <vector>

namespace zel {

class CAudioFilterGenArray;

namespace test {

class RenderHarness;

class ReferenceCrossover {
public:
  static constexpr uint32_t kMaxChannels = 16;

  enum class Lanes { kScalar, kPairs };

  struct Settings {
    double freq = 100.0;
    int32_t type = 1;
    double gain = 1.0; // the filters' own "gain" and "bw"
    double bw = 1.0;
    double mixGain = 1.0; // linear factors
    double lfeGain = 1.0;
    double lfGain = 1.0;
    int32_t modes[kMaxChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t defMode = 0;
    int32_t lfeIndex = 5;
    bool highsMute = false;
  };

  // The settings in force in the harness's parameters (audio-side copies).
  static Settings settingsOf(const RenderHarness& harness);

  ReferenceCrossover(const CAudioFilterGenArray& lowPass, const CAudioFilterGenArray& highPass, uint32_t channels,
                     double rate, const Settings& settings, Lanes lanes = Lanes::kScalar);

  // New settings: a frequency change fades the coefficients, a routing or
  // gain change cross-fades the bass-management state, a type change
  // restarts the filters from zero state.
  void change(const Settings& settings);
  // Any number of samples of every channel.
  void process(const double* const* in, double* const* out, uint32_t n);

private:
  struct Stage {
    int32_t order = 2;
    double current[5] = {}, target[5] = {}, pending[5] = {}; // b0 b1 b2 a1 a2
    bool hasPending = false;
    double w1 = 0, w2 = 0, u1 = 0, u2 = 0;
    double h = 0, hPrevious = 0, factor = 0;
    int32_t remaining = 0, fadeLength = 0;
  };
  // The per-channel memories of one stage for every channel pair; the
  // coefficients and the fade live in channel 0's Stage.
  struct PairStage {
    __m128d w1[kMaxChannels / 2], w2[kMaxChannels / 2], u1[kMaxChannels / 2], u2[kMaxChannels / 2];
  };
  struct PairSample {
    __m128d v;
  };
  struct Routing {
    uint8_t keepLow[kMaxChannels], keepHigh[kMaxChannels], lowToLfe[kMaxChannels];
    int32_t mode[kMaxChannels];
    int32_t lfe;
    double mixGain, lfeGain, lfGain;
  };
  static constexpr uint32_t kChunk = 512;

  void generate(const CAudioFilterGenArray& array, const Settings& s, std::vector<std::vector<double>>& out) const;
  void buildFilters(const Settings& s);
  void retune(const Settings& s);
  Routing route(const Settings& s) const;
  // One step of a stage's fade oscillator; at the fade's end the target
  // takes over, and true when a queued change starts the next fade (the
  // outgoing memories then restart from the running ones).
  static bool stepFade(Stage& stage);
  static void runStage(Stage& stage, double* x, uint32_t n);
  template <uint32_t P>
  static void runPairStage(Stage& stage, PairStage& v, PairSample* x, uint32_t n);
  void filterPairs(uint32_t done, uint32_t n, const double* const* in);
  void manage(const Routing& r, uint32_t n, double* const* out) const;

  const CAudioFilterGenArray& m_lowPass;
  const CAudioFilterGenArray& m_highPass;
  uint32_t m_channels;
  double m_rate;
  Lanes m_lanes;
  Settings m_settings;
  std::vector<Stage> m_low[kMaxChannels], m_high[kMaxChannels];
  Routing m_routing, m_previous;
  bool m_fading = false, m_updatePending = false;
  int32_t m_fadeLength, m_fadeLeft = 0;
  double m_y = 0, m_yPrevious = 0, m_k = 0;
  std::vector<PairStage> m_lowPairs, m_highPairs;
  std::vector<PairSample> m_lowInterleaved, m_highInterleaved;
  std::vector<double> m_lowBuffer[kMaxChannels], m_highBuffer[kMaxChannels], m_oldOut[kMaxChannels];
};

} // namespace test
} // namespace zel
