#pragma once
// The filter kernels' arithmetic, written once for one channel (doubles) and
// for channels as lanes of a vector type V (a struct with kWidth lanes,
// load, store, all and the operators + - * between two V and double * V):
// the output forms, the fade oscillator and the fade ends, and the lane
// kernels. A lane performs the operations of the one-channel kernel in the
// same order, so that both give the same bits (the library is built
// without contraction into fused multiply-adds).
//
// Included only by the filter kernel files, each compiled for its own
// instruction set; everything here has internal linkage, so no copy is
// shared between them. Nothing from the standard library is used here for
// the same reason (an inline function of a shared header would be emitted
// once, compiled for whichever instruction set the linker happens to keep).

#include <emmintrin.h>

#include <cmath>

#include "Audio/TALVOKernels.h"

namespace zel {
namespace {

// Raised-cosine fade weights: h runs from 0.5 as 0.5 cos(n pi / N), stepped
// by the recursion h' = factor h - previous, so the trigonometry runs once
// per fade. The outgoing side weighs 0.5 + h, the incoming 0.5 - h.
template <class State>
void startOscillator(State* s) {
  const double c = cos(M_PI / double(s->fadeLength));
  s->h = 0.5;
  s->hPrevious = 0.5 * c;
  s->factor = 2.0 * c;
  s->remaining = s->fadeLength;
}

template <class State>
inline void stepOscillator(State* s) {
  const double h = s->h;
  s->h = s->factor * h - s->hPrevious;
  s->hPrevious = h;
}

// The oscillator of a state in locals for a run of samples, stepped as
// stepOscillator steps it.
struct FadeOscillator {
  double h, hPrevious, factor;

  template <class State>
  explicit FadeOscillator(const State* s) : h(s->h), hPrevious(s->hPrevious), factor(s->factor) {}
  void step() {
    const double previous = h;
    h = factor * previous - hPrevious;
    hPrevious = previous;
  }
  template <class State>
  void store(State* s) const {
    s->h = h;
    s->hPrevious = hPrevious;
  }
};

// --- biquad ---------------------------------------------------------------

// The numerator forms: output from w0, w1, w2 and b0, b1, b2.
struct Common {
  template <class C, class T>
  static T out(const C* b, T w0, T w1, T w2) {
    return b[0] * w0 + b[1] * w1 + b[2] * w2;
  }
};
struct LowPass {
  template <class C, class T>
  static T out(const C* b, T w0, T w1, T w2) {
    return b[0] * (w0 + 2.0 * w1 + w2);
  }
};
struct HighPass {
  template <class C, class T>
  static T out(const C* b, T w0, T w1, T w2) {
    return b[0] * (w0 - 2.0 * w1 + w2);
  }
};
struct BandPass {
  template <class C, class T>
  static T out(const C* b, T w0, T, T w2) {
    return b[0] * (w0 - w2);
  }
};
struct Notch {
  template <class C, class T>
  static T out(const C* b, T w0, T w1, T w2) {
    return b[0] * (w0 + w2) + b[1] * w1;
  }
};

inline void copyFive(double* to, const double* from) {
  for (int j = 0; j < 5; ++j) to[j] = from[j];
}

inline void startBiquadFade(CTALVOBiquadState* s) {
  startOscillator(s);
  s->fadeW[0] = s->w[0];
  s->fadeW[1] = s->w[1];
}

// The fade ends after exactly N samples: the incoming filter goes on alone,
// or the pending coefficients start the next fade at the following sample.
inline void endBiquadFade(CTALVOBiquadState* s) {
  copyFive(s->current, s->target);
  if (s->pendingFlag) {
    copyFive(s->target, s->pending);
    s->pendingFlag = 0;
    startBiquadFade(s);
  }
}

// --- one-pole -------------------------------------------------------------

struct OnePoleLow {
  static constexpr bool kUsesGain = false;
  template <class T>
  static T out(T, T s, T) {
    return s;
  }
};
struct OnePoleHigh {
  static constexpr bool kUsesGain = false;
  template <class T>
  static T out(T x, T s, T) {
    return x - s;
  }
};
struct OnePoleHighGain {
  static constexpr bool kUsesGain = true;
  template <class T>
  static T out(T x, T s, T g) {
    return (x - s) * g;
  }
};

inline void endOnePoleFade(CTALVOOnePoleState* st) {
  st->k = st->targetK;
  st->g = st->targetG;
  if (st->pendingFlag) {
    st->targetK = st->pendingK;
    st->targetG = st->pendingG;
    st->pendingFlag = 0;
    startOscillator(st);
  }
}

// --- lanes ----------------------------------------------------------------

// Two doubles per instruction: the SSE2 vector type.
struct Pair {
  static constexpr int kWidth = 2;
  __m128d v;
  static Pair load(const double* p) { return {_mm_loadu_pd(p)}; }
  static Pair all(double x) { return {_mm_set1_pd(x)}; }
  void store(double* p) const { _mm_storeu_pd(p, v); }
  // Rows of lanes into columns.
  static void transpose(Pair* r) {
    const __m128d a = _mm_unpacklo_pd(r[0].v, r[1].v);
    r[1].v = _mm_unpackhi_pd(r[0].v, r[1].v);
    r[0].v = a;
  }
};
inline Pair operator+(Pair x, Pair y) { return {_mm_add_pd(x.v, y.v)}; }
inline Pair operator-(Pair x, Pair y) { return {_mm_sub_pd(x.v, y.v)}; }
inline Pair operator*(Pair x, Pair y) { return {_mm_mul_pd(x.v, y.v)}; }
inline Pair operator*(double x, Pair y) { return Pair::all(x) * y; }

// The stages' lane state: G vectors of one field of every lane, read from
// the lanes' states and written back to the real lanes only.
template <class V, int G>
struct LaneField {
  V v[G];

  template <class Read>
  void gather(const CTALVOLaneFrame* f, Read read) {
    double t[G * V::kWidth];
    for (int l = 0; l < G * V::kWidth; ++l) t[l] = l < f->lanes ? read(f->states[l]) : 0.0;
    for (int g = 0; g < G; ++g) v[g] = V::load(t + g * V::kWidth);
  }
  template <class Write>
  void scatter(const CTALVOLaneFrame* f, Write write) const {
    double t[G * V::kWidth];
    for (int g = 0; g < G; ++g) v[g].store(t + g * V::kWidth);
    for (int l = 0; l < f->lanes; ++l) write(f->states[l], t[l]);
  }
};

// After a call that ran a fade, every lane's shared fields are the lead's:
// the lanes were in step, so each one's kernel would have left the same.
inline void shareFade(const CTALVOLaneFrame* f, const CTALVOBiquadState* lead) {
  for (int l = 1; l < f->lanes; ++l) {
    auto* s = reinterpret_cast<CTALVOBiquadState*>(f->states[l]);
    copyFive(s->current, lead->current);
    copyFive(s->target, lead->target);
    s->h = lead->h;
    s->hPrevious = lead->hPrevious;
    s->factor = lead->factor;
    s->remaining = lead->remaining;
    s->pendingFlag = lead->pendingFlag;
  }
}

inline void shareFade(const CTALVOLaneFrame* f, const CTALVOOnePoleState* lead) {
  for (int l = 1; l < f->lanes; ++l) {
    auto* s = reinterpret_cast<CTALVOOnePoleState*>(f->states[l]);
    s->k = lead->k;
    s->g = lead->g;
    s->targetK = lead->targetK;
    s->targetG = lead->targetG;
    s->h = lead->h;
    s->hPrevious = lead->hPrevious;
    s->factor = lead->factor;
    s->remaining = lead->remaining;
    s->pendingFlag = lead->pendingFlag;
  }
}

// The samples of a fade whose weights and mixed coefficients are made at once.
constexpr int32_t kFadeStretch = 64;

// The mixed coefficients c[k] cw[j] + t[k] tw[j] of m samples, W samples
// an instruction: each lane rounds as the scalar expression does.
template <class V>
void mixStretch(double (*mixed)[kFadeStretch], const double* c, const double* t, const double* cw, const double* tw, int32_t m) {
  constexpr int W = V::kWidth;
  int32_t j = 0;
  for (; j + W <= m; j += W) {
    const V a = V::load(cw + j), b = V::load(tw + j);
    for (int k = 0; k < 5; ++k) (V::all(c[k]) * a + V::all(t[k]) * b).store(mixed[k] + j);
  }
  for (; j < m; ++j)
    for (int k = 0; k < 5; ++k) mixed[k][j] = c[k] * cw[j] + t[k] * tw[j];
}

// A biquad stage on G vectors of lanes: the steps of the one-channel kernel
// (fading samples until the fade ends, the rest steady) with the shared
// bookkeeping done once on lane 0's state.
template <class V, int G, class Form>
void biquadLanes(CTALVOLaneFrame* f) {
  constexpr int W = V::kWidth;
  constexpr int S = G * W;
  const int32_t n = f->count;
  double* x = f->data;
  auto* lead = reinterpret_cast<CTALVOBiquadState*>(f->states[0]);
  LaneField<V, G> w1, w2, u1, u2;
  w1.gather(f, [](const double* s) { return reinterpret_cast<const CTALVOBiquadState*>(s)->w[0]; });
  w2.gather(f, [](const double* s) { return reinterpret_cast<const CTALVOBiquadState*>(s)->w[1]; });
  u1.gather(f, [](const double* s) { return reinterpret_cast<const CTALVOBiquadState*>(s)->fadeW[0]; });
  u2.gather(f, [](const double* s) { return reinterpret_cast<const CTALVOBiquadState*>(s)->fadeW[1]; });
  const bool faded = lead->remaining > 0;
  int32_t i = 0;
  while (i < n) {
    if (lead->remaining <= 0) {
      const double* c = lead->current;
      const V b[3] = {V::all(c[0]), V::all(c[1]), V::all(c[2])};
      const V fb1 = V::all(c[3]), fb2 = V::all(c[4]);
      for (; i < n; ++i) {
        double* xi = x + i * S;
        for (int g = 0; g < G; ++g) {
          const V w0 = V::load(xi + g * W) + fb1 * w1.v[g] + fb2 * w2.v[g];
          Form::out(b, w0, w1.v[g], w2.v[g]).store(xi + g * W);
          w2.v[g] = w1.v[g];
          w1.v[g] = w0;
        }
      }
      break;
    }
    const int32_t run = lead->remaining < n - i ? lead->remaining : n - i;
    // The fade's fields in locals: the stores of samples cannot alias them,
    // so they stay in registers.
    FadeOscillator osc(lead);
    double c[5], t[5];
    copyFive(c, lead->current);
    copyFive(t, lead->target);
    V cv[5];
    for (int k = 0; k < 5; ++k) cv[k] = V::all(c[k]);
    // The weights and mixed coefficients of a stretch of samples are made
    // once, then the vectors of lanes run the stretch side by side: each
    // vector's recursion waits on its own previous sample, so the vectors'
    // chains overlap where one vector alone would stall. The oscillator's
    // chain is serial too: the next stretch's weights are stepped inside
    // this stretch's sample loop, where that chain overlaps the lanes' work,
    // and only the mixing, which is not serial, runs apart, a vector of
    // samples at a time.
    constexpr int32_t kStretch = kFadeStretch;
    double weights[2][2][kStretch]; // two stretches' outgoing and incoming weights
    double mixed[5][kStretch];
    int32_t current = 0;
    const int32_t first = run < kStretch ? run : kStretch;
    for (int32_t j = 0; j < first; ++j) {
      weights[0][0][j] = 0.5 + osc.h;
      weights[0][1][j] = 0.5 - osc.h;
      osc.step();
    }
    for (int32_t from = i; from < i + run; from += kStretch) {
      const int32_t m = i + run - from < kStretch ? i + run - from : kStretch;
      const int32_t left = i + run - from - m;
      const int32_t next = left < kStretch ? left : kStretch; // at most m: only the last stretch is short
      const double* cws = weights[current][0];
      const double* tws = weights[current][1];
      mixStretch<V>(mixed, c, t, cws, tws, m);
      double* nextCw = weights[1 - current][0];
      double* nextTw = weights[1 - current][1];
      double* xj = x + from * S;
      auto sample = [&](int32_t j) {
        V mv[5];
        for (int k = 0; k < 5; ++k) mv[k] = V::all(mixed[k][j]);
        const V cw = V::all(cws[j]), tw = V::all(tws[j]);
        for (int g = 0; g < G; ++g) {
          const V a1 = u1.v[g], a2 = u2.v[g], b1 = w1.v[g], b2 = w2.v[g];
          const V xv = V::load(xj + g * W);
          const V u0 = xv + cv[3] * a1 + cv[4] * a2;
          const V yo = Form::out(cv, u0, a1, a2);
          const V w0 = xv + mv[3] * b1 + mv[4] * b2;
          const V yi = Form::out(mv, w0, b1, b2);
          u2.v[g] = a1;
          u1.v[g] = u0;
          w2.v[g] = b1;
          w1.v[g] = w0;
          (cw * yo + tw * yi).store(xj + g * W);
        }
        xj += S;
      };
      int32_t j = 0;
      for (; j < next; ++j) {
        nextCw[j] = 0.5 + osc.h;
        nextTw[j] = 0.5 - osc.h;
        osc.step();
        sample(j);
      }
      for (; j < m; ++j) sample(j);
      current = 1 - current;
    }
    osc.store(lead);
    i += run;
    lead->remaining -= run;
    if (lead->remaining == 0) {
      endBiquadFade(lead);
      // A queued fade starts from the running filter's memory.
      if (lead->remaining > 0) {
        u1 = w1;
        u2 = w2;
      }
    }
  }
  w1.scatter(f, [](double* s, double v) { reinterpret_cast<CTALVOBiquadState*>(s)->w[0] = v; });
  w2.scatter(f, [](double* s, double v) { reinterpret_cast<CTALVOBiquadState*>(s)->w[1] = v; });
  u1.scatter(f, [](double* s, double v) { reinterpret_cast<CTALVOBiquadState*>(s)->fadeW[0] = v; });
  u2.scatter(f, [](double* s, double v) { reinterpret_cast<CTALVOBiquadState*>(s)->fadeW[1] = v; });
  if (faded) shareFade(f, lead);
}

// A one-pole stage on G vectors of lanes, as biquadLanes.
template <class V, int G, class Form>
void onePoleLanes(CTALVOLaneFrame* f) {
  constexpr int W = V::kWidth;
  constexpr int S = G * W;
  const int32_t n = f->count;
  double* x = f->data;
  auto* lead = reinterpret_cast<CTALVOOnePoleState*>(f->states[0]);
  LaneField<V, G> s;
  s.gather(f, [](const double* p) { return reinterpret_cast<const CTALVOOnePoleState*>(p)->s; });
  const bool faded = lead->remaining > 0;
  int32_t i = 0;
  while (i < n) {
    if (lead->remaining <= 0) {
      const V k = V::all(lead->k), gain = V::all(lead->g);
      for (; i < n; ++i) {
        double* xi = x + i * S;
        for (int g = 0; g < G; ++g) {
          const V xv = V::load(xi + g * W);
          s.v[g] = s.v[g] + (xv - s.v[g]) * k;
          Form::out(xv, s.v[g], gain).store(xi + g * W);
        }
      }
      break;
    }
    const int32_t run = lead->remaining < n - i ? lead->remaining : n - i;
    FadeOscillator osc(lead);
    const double k0 = lead->k, k1 = lead->targetK, g0 = lead->g, g1 = lead->targetG;
    for (int32_t j = i; j < i + run; ++j) {
      const double cw = 0.5 + osc.h;
      const double tw = 0.5 - osc.h;
      const V k = V::all(k0 * cw + k1 * tw);
      const V gain = V::all(Form::kUsesGain ? g0 * cw + g1 * tw : g0);
      double* xj = x + j * S;
      for (int g = 0; g < G; ++g) {
        const V xv = V::load(xj + g * W);
        s.v[g] = s.v[g] + (xv - s.v[g]) * k;
        Form::out(xv, s.v[g], gain).store(xj + g * W);
      }
      osc.step();
    }
    osc.store(lead);
    i += run;
    lead->remaining -= run;
    if (lead->remaining == 0) endOnePoleFade(lead);
  }
  s.scatter(f, [](double* p, double v) { reinterpret_cast<CTALVOOnePoleState*>(p)->s = v; });
  if (faded) shareFade(f, lead);
}

// Each lane's channel into the interleaved samples, W lanes and W samples
// a transposition; a padding lane repeats lane 0's channel.
template <class V>
void interleaveLanes(double* data, const double* const* in, int32_t lanes, int32_t count) {
  constexpr int W = V::kWidth;
  const int32_t stride = (lanes + W - 1) / W * W;
  for (int32_t first = 0; first < lanes; first += W) {
    const double* p[W];
    for (int l = 0; l < W; ++l) p[l] = in[first + l < lanes ? first + l : 0];
    int32_t i = 0;
    for (; i + W <= count; i += W) {
      V v[W];
      for (int l = 0; l < W; ++l) v[l] = V::load(p[l] + i);
      V::transpose(v);
      for (int k = 0; k < W; ++k) v[k].store(data + (i + k) * stride + first);
    }
    for (; i < count; ++i)
      for (int l = 0; l < W; ++l) data[i * stride + first + l] = p[l][i];
  }
}

// The lanes' samples back into their channels; padding lanes go nowhere.
template <class V>
void deinterleaveLanes(double* const* out, const double* data, int32_t lanes, int32_t count) {
  constexpr int W = V::kWidth;
  const int32_t stride = (lanes + W - 1) / W * W;
  for (int32_t first = 0; first < lanes; first += W) {
    const int real = lanes - first < W ? int(lanes - first) : W;
    int32_t i = 0;
    for (; i + W <= count; i += W) {
      V v[W];
      for (int k = 0; k < W; ++k) v[k] = V::load(data + (i + k) * stride + first);
      V::transpose(v);
      for (int l = 0; l < real; ++l) v[l].store(out[first + l] + i);
    }
    for (; i < count; ++i)
      for (int l = 0; l < real; ++l) out[first + l][i] = data[i * stride + first + l];
  }
}

// The lane kernels with as many vectors a sample as the frame's lanes take.
template <class V, class Form, int G = 1>
void biquadLanesOf(CTALVOLaneFrame* f) {
  if constexpr (G * V::kWidth < CTALVOLaneFrame::kMaxLanes) {
    if (f->lanes > G * V::kWidth) return biquadLanesOf<V, Form, G + 1>(f);
  }
  biquadLanes<V, G, Form>(f);
}

template <class V, class Form, int G = 1>
void onePoleLanesOf(CTALVOLaneFrame* f) {
  if constexpr (G * V::kWidth < CTALVOLaneFrame::kMaxLanes) {
    if (f->lanes > G * V::kWidth) return onePoleLanesOf<V, Form, G + 1>(f);
  }
  onePoleLanes<V, G, Form>(f);
}

// Two steady biquad stages of one form on G vectors of lanes in one pass:
// each sample goes through the first stage, then the second, so that the
// second's recursion overlaps the first's where a pass per stage waits on
// each one alone. Per lane the operations are biquadLanes' steady ones, in
// its order; the fade memories stay as they are, as that loop leaves them.
template <class V, int G, class Form>
void biquadPairLanes(CTALVOLaneFrame* f, CTALVOLaneFrame* second) {
  constexpr int W = V::kWidth;
  constexpr int S = G * W;
  const int32_t n = f->count;
  double* x = f->data;
  auto w1Of = [](const double* s) { return reinterpret_cast<const CTALVOBiquadState*>(s)->w[0]; };
  auto w2Of = [](const double* s) { return reinterpret_cast<const CTALVOBiquadState*>(s)->w[1]; };
  LaneField<V, G> w1, w2, v1, v2;
  w1.gather(f, w1Of);
  w2.gather(f, w2Of);
  v1.gather(second, w1Of);
  v2.gather(second, w2Of);
  const double* c = reinterpret_cast<const CTALVOBiquadState*>(f->states[0])->current;
  const double* d = reinterpret_cast<const CTALVOBiquadState*>(second->states[0])->current;
  const V b[3] = {V::all(c[0]), V::all(c[1]), V::all(c[2])};
  const V fb1 = V::all(c[3]), fb2 = V::all(c[4]);
  const V e[3] = {V::all(d[0]), V::all(d[1]), V::all(d[2])};
  const V fe1 = V::all(d[3]), fe2 = V::all(d[4]);
  for (int32_t i = 0; i < n; ++i) {
    double* xi = x + i * S;
    for (int g = 0; g < G; ++g) {
      const V w0 = V::load(xi + g * W) + fb1 * w1.v[g] + fb2 * w2.v[g];
      const V y = Form::out(b, w0, w1.v[g], w2.v[g]);
      w2.v[g] = w1.v[g];
      w1.v[g] = w0;
      const V v0 = y + fe1 * v1.v[g] + fe2 * v2.v[g];
      Form::out(e, v0, v1.v[g], v2.v[g]).store(xi + g * W);
      v2.v[g] = v1.v[g];
      v1.v[g] = v0;
    }
  }
  auto setW1 = [](double* s, double v) { reinterpret_cast<CTALVOBiquadState*>(s)->w[0] = v; };
  auto setW2 = [](double* s, double v) { reinterpret_cast<CTALVOBiquadState*>(s)->w[1] = v; };
  w1.scatter(f, setW1);
  w2.scatter(f, setW2);
  v1.scatter(second, setW1);
  v2.scatter(second, setW2);
}

template <class V, class Form, int G = 1>
bool biquadPairLanesOf(CTALVOLaneFrame* f, CTALVOLaneFrame* second) {
  if constexpr (G * V::kWidth < CTALVOLaneFrame::kMaxLanes) {
    if (f->lanes > G * V::kWidth) return biquadPairLanesOf<V, Form, G + 1>(f, second);
  }
  if (reinterpret_cast<const CTALVOBiquadState*>(f->states[0])->remaining > 0 ||
      reinterpret_cast<const CTALVOBiquadState*>(second->states[0])->remaining > 0)
    return false;
  biquadPairLanes<V, G, Form>(f, second);
  return true;
}

// The lane kernels of one vector type by stage kind: the biquad forms
// common, low-pass, high-pass, band-pass, notch, then the one-pole low-pass,
// high-pass and high-pass with gain; the pair kernels of the biquad forms.
template <class V>
struct LaneKernels {
  static constexpr CTALVOLaneInterleave interleave = &interleaveLanes<V>;
  static constexpr CTALVOLaneDeinterleave deinterleave = &deinterleaveLanes<V>;
  static constexpr CTALVOLaneKernel kernels[8] = {
      &biquadLanesOf<V, Common>,       &biquadLanesOf<V, LowPass>,       &biquadLanesOf<V, HighPass>,
      &biquadLanesOf<V, BandPass>,     &biquadLanesOf<V, Notch>,         &onePoleLanesOf<V, OnePoleLow>,
      &onePoleLanesOf<V, OnePoleHigh>, &onePoleLanesOf<V, OnePoleHighGain>};
  static constexpr CTALVOLanePairKernel pairs[5] = {&biquadPairLanesOf<V, Common>, &biquadPairLanesOf<V, LowPass>,
                                                    &biquadPairLanesOf<V, HighPass>, &biquadPairLanesOf<V, BandPass>,
                                                    &biquadPairLanesOf<V, Notch>};
};

} // namespace
} // namespace zel
