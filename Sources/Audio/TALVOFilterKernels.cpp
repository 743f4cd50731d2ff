#include <cstring>

#include "Audio/TALVOFilterLanes.h"
#include "Audio/TALVOKernels.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

// Fade length in samples from seconds, halves away from zero.
int32_t fadeSamples(double seconds, double sampleRate) { return roundSaturated<int32_t>(seconds * sampleRate); }

void loadBiquad(double* to, const double* coefficients) {
  to[0] = coefficients[0];
  to[1] = coefficients[1];
  to[2] = coefficients[2];
  to[3] = -coefficients[3];
  to[4] = -coefficients[4];
}

// Direct form II without a fade, two samples per round.
template <class Form>
void biquadSteady(CTALVOBiquadState* s, double* y, const double* x, int32_t n) {
  const double* c = s->current;
  const double fb1 = c[3], fb2 = c[4];
  double w1 = s->w[0], w2 = s->w[1];
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const double w0 = x[i] + fb1 * w1 + fb2 * w2;
    y[i] = Form::out(c, w0, w1, w2);
    const double v0 = x[i + 1] + fb1 * w0 + fb2 * w1;
    y[i + 1] = Form::out(c, v0, w0, w1);
    w2 = w0;
    w1 = v0;
  }
  if (i < n) {
    const double w0 = x[i] + fb1 * w1 + fb2 * w2;
    y[i] = Form::out(c, w0, w1, w2);
    w2 = w1;
    w1 = w0;
  }
  s->w[0] = w1;
  s->w[1] = w2;
}

// One fading sample: the outgoing filter on the fade state with the current
// coefficients, the incoming one on the main state with the coefficients
// mixed by the same weights, and their outputs mixed.
template <class Form>
inline double biquadFadeSample(CTALVOBiquadState* s, double x) {
  const double cw = 0.5 + s->h;
  const double tw = 0.5 - s->h;
  const double* c = s->current;
  const double* t = s->target;
  double m[5];
  for (int j = 0; j < 5; ++j) m[j] = c[j] * cw + t[j] * tw;
  const double u1 = s->fadeW[0], u2 = s->fadeW[1];
  const double u0 = x + c[3] * u1 + c[4] * u2;
  const double yo = Form::out(c, u0, u1, u2);
  const double w1 = s->w[0], w2 = s->w[1];
  const double w0 = x + m[3] * w1 + m[4] * w2;
  const double yi = Form::out(m, w0, w1, w2);
  s->fadeW[1] = u1;
  s->fadeW[0] = u0;
  s->w[1] = w1;
  s->w[0] = w0;
  stepOscillator(s);
  return cw * yo + tw * yi;
}

// --- one-pole -------------------------------------------------------------

template <class Form>
void onePoleSteady(CTALVOOnePoleState* st, double* y, const double* x, int32_t n) {
  const double k = st->k, g = st->g;
  double s = st->s;
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    s = s + (x[i] - s) * k;
    y[i] = Form::out(x[i], s, g);
    s = s + (x[i + 1] - s) * k;
    y[i + 1] = Form::out(x[i + 1], s, g);
  }
  if (i < n) {
    s = s + (x[i] - s) * k;
    y[i] = Form::out(x[i], s, g);
  }
  st->s = s;
}

// The filter's own coefficients move; there is only one state.
template <class Form>
inline double onePoleFadeSample(CTALVOOnePoleState* st, double x) {
  const double cw = 0.5 + st->h;
  const double tw = 0.5 - st->h;
  const double k = st->k * cw + st->targetK * tw;
  const double g = Form::kUsesGain ? st->g * cw + st->targetG * tw : st->g;
  st->s = st->s + (x - st->s) * k;
  stepOscillator(st);
  return Form::out(x, st->s, g);
}

// The family's processing kernel: fading samples one at a time until the
// fade ends (possibly inside the block), the rest in the steady loop.
template <class Family>
void processFiltered(CTALVOCallFrame* frame) {
  const int32_t n = frame->count;
  double* y = frame->data[0];
  auto* s = reinterpret_cast<typename Family::State*>(frame->data[1]);
  const double* x = frame->data[2];
  int32_t i = 0;
  while (i < n) {
    if (s->remaining <= 0) {
      Family::steady(s, y + i, x + i, n - i);
      return;
    }
    const int32_t run = s->remaining < n - i ? s->remaining : n - i;
    // The fade on a copy of the state, which the compiler keeps in
    // registers: stores to y cannot alias it, so nothing is reloaded.
    typename Family::State local = *s;
    int32_t j = 0;
    for (; j + 2 <= run; j += 2) {
      y[i + j] = Family::fadeSample(&local, x[i + j]);
      y[i + j + 1] = Family::fadeSample(&local, x[i + j + 1]);
    }
    if (j < run) y[i + j] = Family::fadeSample(&local, x[i + j]);
    *s = local;
    i += run;
    s->remaining -= run;
    if (s->remaining == 0) Family::endFade(s);
  }
}

template <class Form>
struct Biquad {
  using State = CTALVOBiquadState;
  static void steady(State* s, double* y, const double* x, int32_t n) { biquadSteady<Form>(s, y, x, n); }
  static double fadeSample(State* s, double x) { return biquadFadeSample<Form>(s, x); }
  static void endFade(State* s) { endBiquadFade(s); }
};

template <class Form>
struct OnePole {
  using State = CTALVOOnePoleState;
  static void steady(State* s, double* y, const double* x, int32_t n) { onePoleSteady<Form>(s, y, x, n); }
  static double fadeSample(State* s, double x) { return onePoleFadeSample<Form>(s, x); }
  static void endFade(State* s) { endOnePoleFade(s); }
};

} // namespace

void TALVO_fltbiqi(CTALVOCallFrame* frame) {
  auto* s = reinterpret_cast<CTALVOBiquadState*>(frame->data[0]);
  std::memset(s, 0, sizeof(*s));
  loadBiquad(s->current, frame->data[1]);
  s->fadeLength = fadeSamples(0.025, frame->parameter);
}

void TALVO_fltbiqu(CTALVOCallFrame* frame) {
  auto* s = reinterpret_cast<CTALVOBiquadState*>(frame->data[0]);
  if (s->remaining > 0) {
    // Only the last update made during a fade waits for it.
    loadBiquad(s->pending, frame->data[1]);
    s->pendingFlag = 1;
    return;
  }
  if (s->fadeLength <= 0) {
    // A rate too low for a fade of one sample: nothing to fade over.
    loadBiquad(s->current, frame->data[1]);
    return;
  }
  loadBiquad(s->target, frame->data[1]);
  startBiquadFade(s);
}

void TALVO_fltbiqcommon(CTALVOCallFrame* frame) { processFiltered<Biquad<Common>>(frame); }
void TALVO_fltbiqlp(CTALVOCallFrame* frame) { processFiltered<Biquad<LowPass>>(frame); }
void TALVO_fltbiqhp(CTALVOCallFrame* frame) { processFiltered<Biquad<HighPass>>(frame); }
void TALVO_fltbiqbp(CTALVOCallFrame* frame) { processFiltered<Biquad<BandPass>>(frame); }
void TALVO_fltbiqnotch(CTALVOCallFrame* frame) { processFiltered<Biquad<Notch>>(frame); }

void TALVO_fltlphp1i(CTALVOCallFrame* frame) {
  auto* st = reinterpret_cast<CTALVOOnePoleState*>(frame->data[0]);
  const double* c = frame->data[1];
  std::memset(st, 0, sizeof(*st));
  st->k = 1.0 + c[2];
  st->g = c[1] / c[2];
  st->fadeLength = fadeSamples(0.015, frame->parameter);
}

void TALVO_fltlphp1u(CTALVOCallFrame* frame) {
  auto* st = reinterpret_cast<CTALVOOnePoleState*>(frame->data[0]);
  const double* c = frame->data[1];
  const double k = 1.0 + c[2];
  const double g = c[1] / c[2];
  if (st->remaining > 0) {
    st->pendingK = k;
    st->pendingG = g;
    st->pendingFlag = 1;
    return;
  }
  if (st->fadeLength <= 0) {
    st->k = k;
    st->g = g;
    return;
  }
  st->targetK = k;
  st->targetG = g;
  startOscillator(st);
}

void TALVO_fltlp1(CTALVOCallFrame* frame) { processFiltered<OnePole<OnePoleLow>>(frame); }
void TALVO_flthp1(CTALVOCallFrame* frame) { processFiltered<OnePole<OnePoleHigh>>(frame); }
void TALVO_flthp1g(CTALVOCallFrame* frame) { processFiltered<OnePole<OnePoleHighGain>>(frame); }

} // namespace zel
