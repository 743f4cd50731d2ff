/*
 * Splits every channel into a low and a high band with cascades of recursive filters and joins the
 * bands again by channel mode, to give tests a plain result to compare with. The constructor and
 * change() turn a Settings value into stage coefficients and a Routing. process() then works
 * through chunks of up to 512 samples, filtering into the band buffers before manage() writes the
 * outputs from them. Coefficient fades count down inside each Stage, while the routing fade
 * belongs to the object and blends two manage() results, so both kinds can run at once.
 */
#include "Support/ReferenceCrossover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CTALVOFilterParams.h"
#include "Audio/Filters/CTALVOFilterStage.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Support/RenderHarness.h"

namespace zel::test {

namespace {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain cast would
// cut to 2 and -2. The result must fit int32_t.
int32_t roundHalfAway(double v) { return int32_t(v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v)); }

// The raised-cosine oscillator of a fade of n samples: h starts at 0.5.
void startOscillator(double& h, double& previous, double& factor, int32_t n) {
  // Stepping h' = factor * h - previous yields 0.5 * cos(pi * k / n) without a cosine call per
  // sample; previous is the value one step before the start. For n = 4, h runs 0.5, 0.354, 0,
  // -0.354, -0.5, so the weights 0.5 + h and 0.5 - h move from 1 and 0 to 0 and 1 and always sum
  // to 1. n must be at least 1.
  const double c = std::cos(std::numbers::pi / n);
  h = 0.5;
  previous = 0.5 * c;
  factor = 2.0 * c;
}

} // namespace

// Reads the audio-side values, so a parameter write shows here only after the harness has rendered
// a piece, which applies the change queue.
ReferenceCrossover::Settings ReferenceCrossover::settingsOf(const RenderHarness& harness) {
  // A module parameter that no process registered reads as its definition's
  // constant values.
  auto value = [&](const char* name, int32_t element = 0) {
    const CAudioParamStorage& audio = harness.param(name)->getAudioValues();
    if (audio.formatted) return audio.getValue(0, element, 0);
    // With neither formatted values nor a definition the setting reads as 0, not as the default in
    // Settings: freq would be 0 instead of 100.
    auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.modMain.") + name));
    return def ? def->getInfo().getDefaults().getValue(0, element, 0) : 0.0;
  };
  Settings s;
  s.freq = value("modQXRMod.xo-freq");
  s.type = roundHalfAway(value("modQXRMod.xo-type"));
  s.gain = value("modQXRMod.modLP.gain");
  s.bw = value("modQXRMod.modLP.bw");
  s.mixGain = value("modQXRMod.mix-gain");
  s.lfeGain = value("modQXRMod.lfe-gain");
  s.lfGain = value("modQXRMod.lf-gain");
  // All 16 modes are read whatever the harness's channel count; route() and change() look only at
  // the channels in use.
  for (uint32_t c = 0; c < kMaxChannels; ++c) s.modes[c] = roundHalfAway(value("modQXRMod.chn-mode", int32_t(c)));
  s.defMode = roundHalfAway(value("modQXRMod.def-chn-mode"));
  s.lfeIndex = roundHalfAway(value("modQXRMod.lfe-chn-index"));
  s.highsMute = value("modQXRMod.lfe-highs-mute") >= 0.5;
  return s;
}

// The generator arrays are kept by reference and used again at each change of type, frequency,
// gain or bandwidth, so they must outlive this object. Channels beyond 16 are dropped. At 48000 Hz
// the routing fade lasts 48000 * 0.015 = 720 samples.
ReferenceCrossover::ReferenceCrossover(const CAudioFilterGenArray& lowPass, const CAudioFilterGenArray& highPass,
                                       uint32_t channels, double rate, const Settings& settings, Lanes lanes)
    : m_lowPass(lowPass), m_highPass(highPass), m_channels(std::min(channels, kMaxChannels)), m_rate(rate),
      m_lanes(lanes), m_settings(settings), m_fadeLength(roundHalfAway(rate * 0.015)) {
  // One chunk is the most that process() handles at a time, so these buffers never need to grow
  // while it runs.
  for (uint32_t c = 0; c < m_channels; ++c) {
    m_lowBuffer[c].resize(kChunk);
    m_highBuffer[c].resize(kChunk);
    m_oldOut[c].resize(kChunk);
  }
  if (m_lanes == Lanes::kPairs) {
    // An odd last channel still takes a whole pair: 5 channels give (5 + 1) / 2 = 3 pairs, hence 3
    // * 512 = 1536 vectors.
    m_lowInterleaved.resize((m_channels + 1) / 2 * kChunk);
    m_highInterleaved.resize((m_channels + 1) / 2 * kChunk);
  }
  buildFilters(settings);
  m_routing = route(settings);
}

void ReferenceCrossover::generate(const CAudioFilterGenArray& array, const Settings& s,
                                  std::vector<std::vector<double>>& out) const {
  out.clear();
  CAudioFilterGen* gen = array.getGen(s.type);
  // Without a generator for the type the list stays empty, no stage runs, and both bands carry the
  // input unchanged.
  if (!gen) return;
  // The map tells the generator at which index of values each name sits, so the numbers here and
  // the order of values must change together.
  CTreeMap<CString, int32_t> map;
  map.findOrInsert(CString("freq"))->value = 0;
  map.findOrInsert(CString("gain"))->value = 1;
  map.findOrInsert(CString("bw"))->value = 2;
  const double values[3] = {s.freq, s.gain, s.bw};
  CArray<CTALVOFilterStage*> stages;
  gen->generate(stages, CTALVOFilterParams{&map, 3, values}, nullptr, m_rate);
  for (const CTALVOFilterStage* stage : stages) {
    // b0 b1 b2 a1 a2; a first-order stage has no b2 and a2.
    std::vector<double> c(5, 0.0);
    // Three numerator terms mark a biquad. The denominator goes to slots 3 and 4 without its
    // leading 1, and the order travels as a sixth value from which buildFilters() picks the fade
    // length.
    const bool second = stage->numerator.count == 3;
    for (int32_t i = 0; i < stage->numerator.count; ++i) c[i] = stage->numerator[i];
    for (int32_t i = 0; i < stage->denominator.count; ++i) c[3 + i] = stage->denominator[i];
    c.push_back(second ? 2.0 : 1.0);
    out.push_back(c);
  }
  freeFilterStages(stages);
}

void ReferenceCrossover::buildFilters(const Settings& s) {
  std::vector<std::vector<double>> lowCoefficients, highCoefficients;
  generate(m_lowPass, s, lowCoefficients);
  generate(m_highPass, s, highCoefficients);
  auto make = [&](const std::vector<std::vector<double>>& coefficients, std::vector<Stage>& stages) {
    // Replacing whole Stage objects clears the memories and drops any running or queued fade. A
    // new type may bring another number or order of stages, which a coefficient fade could not
    // bridge.
    stages.assign(coefficients.size(), Stage{});
    for (size_t i = 0; i < coefficients.size(); ++i) {
      Stage& st = stages[i];
      st.order = int32_t(coefficients[i][5]);
      std::copy_n(coefficients[i].begin(), 5, st.current);
      // At 48000 Hz a biquad fades over 1200 samples and a first-order stage over 720, so stages
      // of one cascade can finish at different samples.
      st.fadeLength = roundHalfAway((st.order == 2 ? 0.025 : 0.015) * m_rate);
    }
  };
  for (uint32_t c = 0; c < m_channels; ++c) {
    make(lowCoefficients, m_low[c]);
    make(highCoefficients, m_high[c]);
  }
  m_lowPairs.assign(lowCoefficients.size(), PairStage{});
  m_highPairs.assign(highCoefficients.size(), PairStage{});
}

// New coefficients for every stage: a fade starts, or waits for the running
// one when a fade is under way.
void ReferenceCrossover::retune(const Settings& s) {
  std::vector<std::vector<double>> lowCoefficients, highCoefficients;
  generate(m_lowPass, s, lowCoefficients);
  generate(m_highPass, s, highCoefficients);
  auto update = [](const std::vector<std::vector<double>>& coefficients, std::vector<Stage>& stages,
                   std::vector<PairStage>* pairs) {
    for (size_t i = 0; i < std::min(coefficients.size(), stages.size()); ++i) {
      Stage& st = stages[i];
      // A later set overwrites the one that waits: if B and then C arrive while the stage fades to
      // A, B is dropped and C follows A.
      if (st.remaining > 0) {
        std::copy_n(coefficients[i].begin(), 5, st.pending);
        st.hasPending = true;
        continue;
      }
      startOscillator(st.h, st.hPrevious, st.factor, st.fadeLength);
      st.remaining = st.fadeLength;
      // The outgoing filter continues from a copy of the running memories, while w1 and w2 carry
      // on as the incoming filter's state. Without the copy the outgoing filter would resume from
      // memories left by an earlier fade.
      st.u1 = st.w1;
      st.u2 = st.w2;
      if (pairs) {
        std::copy_n((*pairs)[i].w1, kMaxChannels / 2, (*pairs)[i].u1);
        std::copy_n((*pairs)[i].w2, kMaxChannels / 2, (*pairs)[i].u2);
      }
      std::copy_n(coefficients[i].begin(), 5, st.target);
    }
  };
  const bool pairs = m_lanes == Lanes::kPairs;
  for (uint32_t c = 0; c < m_channels; ++c) {
    // In pair mode the memories of all channels sit together in the PairStage, so they are copied
    // once, along with channel 0, whose fade is the one that filterPairs() runs.
    update(lowCoefficients, m_low[c], pairs && c == 0 ? &m_lowPairs : nullptr);
    update(highCoefficients, m_high[c], pairs && c == 0 ? &m_highPairs : nullptr);
  }
}

ReferenceCrossover::Routing ReferenceCrossover::route(const Settings& s) const {
  Routing r{};
  const int32_t n = int32_t(m_channels);
  // An index past the last channel falls on the last one: index 5 with 2 channels gives channel 1.
  r.lfe = std::min(s.lfeIndex, n - 1);
  r.mixGain = s.mixGain;
  r.lfeGain = s.lfeGain;
  r.lfGain = s.lfGain;
  int32_t monitored = 0;
  for (int32_t c = 0; c < n; ++c) {
    // The LFE channel's own mode is ignored. With a default mode of 4, every other channel left at
    // -1 becomes a monitored one.
    r.mode[c] = c == r.lfe ? 0 : (s.modes[c] == -1 ? s.defMode : s.modes[c]);
    monitored += c != r.lfe && r.mode[c] == 4;
  }
  for (int32_t c = 0; c < n; ++c) {
    // A single monitored channel changes the flags of all the others, so the modes need a full
    // pass of their own before any flag is set.
    if (monitored) {
      r.keepLow[c] = r.keepHigh[c] = 0;
      r.lowToLfe[c] = r.mode[c] == 4;
    } else if (c == r.lfe) {
      r.keepLow[c] = 1;
      r.keepHigh[c] = !s.highsMute;
      r.lowToLfe[c] = 0;
    } else if (r.mode[c] == 1) {
      r.keepLow[c] = r.keepHigh[c] = r.lowToLfe[c] = 1;
    } else {
      // Mode 0 keeps the highs and sends the lows to the LFE channel, mode 3 keeps both bands, and
      // any other value that gets here, such as 2, keeps the highs and drops the lows.
      r.keepLow[c] = r.mode[c] == 3;
      r.keepHigh[c] = 1;
      r.lowToLfe[c] = r.mode[c] == 0;
    }
  }
  return r;
}

void ReferenceCrossover::change(const Settings& s) {
  if (s.type != m_settings.type) {
    buildFilters(s);
  } else if (s.freq != m_settings.freq || s.gain != m_settings.gain || s.bw != m_settings.bw) {
    retune(s);
  }
  const Settings old = m_settings;
  // Stored before the returns below, because process() routes a queued update from m_settings.
  // Several changes during one fade therefore merge into the newest.
  m_settings = s;
  bool routingChanged = s.mixGain != old.mixGain || s.lfeGain != old.lfeGain || s.lfGain != old.lfGain ||
                        s.defMode != old.defMode || s.lfeIndex != old.lfeIndex || s.highsMute != old.highsMute;
  for (uint32_t c = 0; c < m_channels; ++c) routingChanged = routingChanged || s.modes[c] != old.modes[c];
  if (!routingChanged) return;
  // m_fading stays set until the process() call after the one that finished the fade, so a change
  // made between the two is queued as well and starts with that next call.
  if (m_fading) {
    m_updatePending = true;
    return;
  }
  m_previous = m_routing;
  m_routing = route(s);
  m_fading = true;
  m_fadeLeft = m_fadeLength;
  startOscillator(m_y, m_yPrevious, m_k, m_fadeLength);
}

bool ReferenceCrossover::stepFade(Stage& st) {
  const double h = st.factor * st.h - st.hPrevious;
  st.hPrevious = st.h;
  st.h = h;
  if (--st.remaining > 0) return false;
  std::copy_n(st.target, 5, st.current);
  if (!st.hasPending) return false;
  // The new fade leaves from the coefficients just reached and starts at h = 0.5, where the
  // outgoing filter has the full weight, so the switch makes no step.
  std::copy_n(st.pending, 5, st.target);
  st.hasPending = false;
  startOscillator(st.h, st.hPrevious, st.factor, st.fadeLength);
  st.remaining = st.fadeLength;
  return true;
}

void ReferenceCrossover::runStage(Stage& st, double* x, uint32_t n) {
  // c points into the stage, so once stepFade() installs the target, the rest of the fade loop and
  // the steady loop read the new values.
  const double* c = st.current;
  uint32_t i = 0;
  // A running fade: the outgoing filter on the fade state with the current
  // coefficients, the incoming one on the main state with the coefficients
  // mixed by the same weights.
  for (; i < n && st.remaining > 0; ++i) {
    const double cw = 0.5 + st.h, tw = 0.5 - st.h;
    const double u0 = x[i] - c[3] * st.u1 - c[4] * st.u2;
    const double outgoing = c[0] * u0 + c[1] * st.u1 + c[2] * st.u2;
    double m[5];
    // The incoming filter glides towards the target too. At the first sample cw is 1 and tw is 0,
    // so both filters start out with equal coefficients.
    for (int k = 0; k < 5; ++k) m[k] = c[k] * cw + st.target[k] * tw;
    const double w0 = x[i] - m[3] * st.w1 - m[4] * st.w2;
    const double incoming = m[0] * w0 + m[1] * st.w1 + m[2] * st.w2;
    x[i] = cw * outgoing + tw * incoming;
    st.u2 = st.u1;
    st.u1 = u0;
    st.w2 = st.w1;
    st.w1 = w0;
    // A queued change has begun its fade: the filter that was incoming becomes the outgoing one
    // and hands over its memories.
    if (stepFade(st)) {
      st.u1 = st.w1;
      st.u2 = st.w2;
    }
  }
  // Steady: the state in locals, so that the stores to x do not reload it.
  const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
  double w1 = st.w1, w2 = st.w2;
  for (; i < n; ++i) {
    const double w0 = x[i] - a1 * w1 - a2 * w2;
    x[i] = b0 * w0 + b1 * w1 + b2 * w2;
    w2 = w1;
    w1 = w0;
  }
  // u1 and u2 need no update in the steady part, since each fade start overwrites them from w1 and
  // w2.
  st.w1 = w1;
  st.w2 = w2;
}

// runStage on P channel pairs at once: the coefficients and the fade are
// channel 0's, x holds sample i of pair p at i * P + p.
template <uint32_t P>
void ReferenceCrossover::runPairStage(Stage& st, PairStage& v, PairSample* x, uint32_t n) {
  const double* c = st.current;
  __m128d w1[P], w2[P], u1[P], u2[P];
  for (uint32_t p = 0; p < P; ++p) {
    w1[p] = v.w1[p];
    w2[p] = v.w2[p];
    u1[p] = v.u1[p];
    u2[p] = v.u2[p];
  }
  uint32_t i = 0;
  for (; i < n && st.remaining > 0; ++i) {
    const double cw = 0.5 + st.h, tw = 0.5 - st.h;
    double m[5];
    for (int k = 0; k < 5; ++k) m[k] = c[k] * cw + st.target[k] * tw;
    const __m128d c0 = _mm_set1_pd(c[0]), c1 = _mm_set1_pd(c[1]), c2 = _mm_set1_pd(c[2]), c3 = _mm_set1_pd(c[3]),
                  c4 = _mm_set1_pd(c[4]);
    const __m128d m0 = _mm_set1_pd(m[0]), m1 = _mm_set1_pd(m[1]), m2 = _mm_set1_pd(m[2]), m3 = _mm_set1_pd(m[3]),
                  m4 = _mm_set1_pd(m[4]);
    const __m128d cwv = _mm_set1_pd(cw), twv = _mm_set1_pd(tw);
    for (uint32_t p = 0; p < P; ++p) {
      const __m128d xi = x[i * P + p].v;
      // Keep the order of operations the same as in runStage(): floating-point sums depend on
      // their grouping, so a regrouped term could make the two forms differ in the last bits.
      const __m128d u0 = _mm_sub_pd(_mm_sub_pd(xi, _mm_mul_pd(c3, u1[p])), _mm_mul_pd(c4, u2[p]));
      const __m128d outgoing =
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, u0), _mm_mul_pd(c1, u1[p])), _mm_mul_pd(c2, u2[p]));
      const __m128d w0 = _mm_sub_pd(_mm_sub_pd(xi, _mm_mul_pd(m3, w1[p])), _mm_mul_pd(m4, w2[p]));
      const __m128d incoming =
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(m0, w0), _mm_mul_pd(m1, w1[p])), _mm_mul_pd(m2, w2[p]));
      x[i * P + p].v = _mm_add_pd(_mm_mul_pd(cwv, outgoing), _mm_mul_pd(twv, incoming));
      u2[p] = u1[p];
      u1[p] = u0;
      w2[p] = w1[p];
      w1[p] = w0;
    }
    // The fade steps once per sample, after all pairs have used its weights. Inside the pair loop
    // it would run P times too fast and give the pairs different weights.
    if (stepFade(st))
      for (uint32_t p = 0; p < P; ++p) {
        u1[p] = w1[p];
        u2[p] = w2[p];
      }
  }
  const __m128d b0 = _mm_set1_pd(c[0]), b1 = _mm_set1_pd(c[1]), b2 = _mm_set1_pd(c[2]), a1 = _mm_set1_pd(c[3]),
                a2 = _mm_set1_pd(c[4]);
  for (; i < n; ++i) {
    for (uint32_t p = 0; p < P; ++p) {
      const __m128d w0 = _mm_sub_pd(_mm_sub_pd(x[i * P + p].v, _mm_mul_pd(a1, w1[p])), _mm_mul_pd(a2, w2[p]));
      x[i * P + p].v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, w0), _mm_mul_pd(b1, w1[p])), _mm_mul_pd(b2, w2[p]));
      w2[p] = w1[p];
      w1[p] = w0;
    }
  }
  for (uint32_t p = 0; p < P; ++p) {
    v.w1[p] = w1[p];
    v.w2[p] = w2[p];
    v.u1[p] = u1[p];
    v.u2[p] = u2[p];
  }
}

// Both filters of every channel for samples done .. done + n of the input,
// into the low and high buffers, through the interleaved pairs.
void ReferenceCrossover::filterPairs(uint32_t done, uint32_t n, const double* const* in) {
  const uint32_t pairs = (m_channels + 1) / 2;
  PairSample* low = m_lowInterleaved.data();
  PairSample* high = m_highInterleaved.data();
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t p = 0; p < pairs; ++p) {
      // An odd last channel gets silence as its partner; the result in that lane is not copied out
      // below.
      const double odd = 2 * p + 1 < m_channels ? in[2 * p + 1][done + i] : 0.0;
      // _mm_set_pd takes the high lane first, so the even channel lands in lane 0 and the odd one
      // in lane 1. With 3 pairs, sample 10 of channel 5 is lane 1 of element 10 * 3 + 2 = 32.
      low[i * pairs + p].v = high[i * pairs + p].v = _mm_set_pd(odd, in[2 * p][done + i]);
    }
  auto run = [&](std::vector<Stage>& stages, std::vector<PairStage>& state, PairSample* x) {
    for (size_t s = 0; s < stages.size(); ++s) {
      switch (pairs) {
      case 1: runPairStage<1>(stages[s], state[s], x, n); break;
      case 2: runPairStage<2>(stages[s], state[s], x, n); break;
      case 3: runPairStage<3>(stages[s], state[s], x, n); break;
      case 4: runPairStage<4>(stages[s], state[s], x, n); break;
      case 5: runPairStage<5>(stages[s], state[s], x, n); break;
      case 6: runPairStage<6>(stages[s], state[s], x, n); break;
      case 7: runPairStage<7>(stages[s], state[s], x, n); break;
      // At most 16 channels make at most 8 pairs, so the last case stands for exactly 8.
      default: runPairStage<8>(stages[s], state[s], x, n); break;
      }
    }
  };
  // buildFilters() gives every channel the same stages, so channel 0's coefficients and fades
  // serve all pairs.
  run(m_low[0], m_lowPairs, low);
  run(m_high[0], m_highPairs, high);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < m_channels; ++c) {
      double lanes[2];
      _mm_storeu_pd(lanes, low[i * pairs + c / 2].v);
      m_lowBuffer[c][i] = lanes[c % 2];
      _mm_storeu_pd(lanes, high[i * pairs + c / 2].v);
      m_highBuffer[c][i] = lanes[c % 2];
    }
}

// The bass-management formulas: a channel in Move or Mute gives its high
// band, in Mix F x low + high, in Bypass low + high; the LFE channel gives
// K x (its low band, plus its high band unless muted) + G x K x the low bands
// sent to it; while any channel monitors, only the LFE channel sounds, with
// G x K x the monitored low bands.
void ReferenceCrossover::manage(const Routing& r, uint32_t n, double* const* out) const {
  const uint32_t lfe = uint32_t(r.lfe);
  for (uint32_t c = 0; c < m_channels; ++c) {
    if (c == lfe) continue;
    const double* low = m_lowBuffer[c].data();
    const double* high = m_highBuffer[c].data();
    double* o = out[c];
    // The low-band gain applies to Mix but not to Bypass, which passes its low band at unity.
    const double f = r.mode[c] == 3 ? 1.0 : r.lfGain;
    if (r.keepLow[c] && r.keepHigh[c])
      for (uint32_t i = 0; i < n; ++i) o[i] = f * low[i] + high[i];
    else if (r.keepHigh[c])
      for (uint32_t i = 0; i < n; ++i) o[i] = high[i];
    else if (r.keepLow[c])
      for (uint32_t i = 0; i < n; ++i) o[i] = f * low[i];
    else
      std::memset(o, 0, n * sizeof(double));
  }
  // Lows sent from other channels pass both gains: with lfeGain 2 and mixGain 0.5 the LFE
  // channel's own bands are scaled by 2 and the sent ones by 1.
  const double own = r.lfeGain, sent = r.mixGain * r.lfeGain;
  double* o = out[lfe];
  const double* low = m_lowBuffer[lfe].data();
  const double* high = m_highBuffer[lfe].data();
  for (uint32_t i = 0; i < n; ++i) {
    double v = 0.0;
    if (r.keepLow[lfe]) v += low[i];
    if (r.keepHigh[lfe]) v += high[i];
    o[i] = own * v;
  }
  // Runs after the loop above, which assigns o; adding the sent lows earlier would lose them.
  for (uint32_t c = 0; c < m_channels; ++c) {
    if (!r.lowToLfe[c]) continue;
    const double* l = m_lowBuffer[c].data();
    for (uint32_t i = 0; i < n; ++i) o[i] += sent * l[i];
  }
}

void ReferenceCrossover::process(const double* const* in, double* const* out, uint32_t n) {
  // A finished fade is closed only at the start of a call. A queued change therefore waits for the
  // next call even if the fade ended early in the last one.
  if (m_fading && m_fadeLeft == 0) {
    m_fading = false;
    if (m_updatePending) {
      m_updatePending = false;
      m_previous = m_routing;
      m_routing = route(m_settings);
      m_fading = true;
      m_fadeLeft = m_fadeLength;
      startOscillator(m_y, m_yPrevious, m_k, m_fadeLength);
    }
  }
  double* chunkOut[kMaxChannels];
  double* oldOut[kMaxChannels];
  for (uint32_t c = 0; c < m_channels; ++c) oldOut[c] = m_oldOut[c].data();
  for (uint32_t done = 0; done < n;) {
    // Each chunk's input is read into the band buffers before its output is written, so in and out
    // may be the same buffers.
    const uint32_t k = std::min(kChunk, n - done);
    if (m_lanes == Lanes::kPairs) filterPairs(done, k, in);
    for (uint32_t c = 0; c < m_channels; ++c) {
      chunkOut[c] = out[c] + done;
      if (m_lanes == Lanes::kPairs) continue;
      std::memcpy(m_lowBuffer[c].data(), in[c] + done, k * sizeof(double));
      std::memcpy(m_highBuffer[c].data(), in[c] + done, k * sizeof(double));
      for (Stage& st : m_low[c]) runStage(st, m_lowBuffer[c].data(), k);
      for (Stage& st : m_high[c]) runStage(st, m_highBuffer[c].data(), k);
    }
    manage(m_routing, k, chunkOut);
    // Both routings mix the same filtered bands, so the filters run once. m_previous holds a value
    // only after the first routing change, and m_fadeLeft is above 0 only then.
    if (m_fadeLeft > 0) {
      manage(m_previous, k, oldOut);
      // A fade may end inside a chunk. With 720 samples left and a call of 1000, the first chunk
      // blends 512, the second blends 208, and its other 280 samples keep the new routing alone.
      const uint32_t f = std::min(uint32_t(m_fadeLeft), k);
      for (uint32_t i = 0; i < f; ++i) {
        for (uint32_t c = 0; c < m_channels; ++c)
          chunkOut[c][i] = (0.5 + m_y) * oldOut[c][i] + (0.5 - m_y) * chunkOut[c][i];
        const double y = m_k * m_y - m_yPrevious;
        m_yPrevious = m_y;
        m_y = y;
      }
      m_fadeLeft -= int32_t(f);
    }
    done += k;
  }
}

} // namespace zel::test
