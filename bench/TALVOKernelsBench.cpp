// Block kernels under the flush-to-zero guard. Vector kernels: the kernel as
// modules call it (two doubles per instruction where the operands allow), its
// element-by-element path alone, and the anchor, the same expression as a
// plain loop that the compiler vectorises itself, interleaved in every
// iteration; counters ns per element for each, vector/scalar and
// vector/compiler (below 1: ours is faster). Filters: the kernels steady and fading against a plain
// hand-written loop of the same filter with its state in locals (a steady
// direct-form-II loop, and for fading kernels the same loop with the same
// coefficient fade written plainly); counters ns per sample and
// kernel/plain.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Audio/TALVOKernels.h"
#include "Platform/CFloatModeGuard.h"

namespace {

using zel::CTALVOCallFrame;
using zel::CTALVOKernelFunction;

constexpr int kElementsPerTiming = 8192;

template <class Work>
int64_t timed(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// The anchors: each kernel's expression as a plain loop over separate
// operands.
#define ZEL_ANCHOR(name, expression)                                                                  \
  void anchor_##name(CTALVOCallFrame* f) {                                                            \
    const int32_t n = f->count;                                                                       \
    double* d = f->data[0];                                                                           \
    const double *a = f->data[1], *b = f->data[2], *c = f->data[3], *e = f->data[4];                  \
    const double k = f->parameter;                                                                    \
    (void)a, (void)b, (void)c, (void)e, (void)k;                                                      \
    for (int32_t i = 0; i < n; ++i) d[i] = expression;                                                \
  }
ZEL_ANCHOR(mulc, a[i] * k)
ZEL_ANCHOR(add2i, d[i] + a[i])
ZEL_ANCHOR(add2, a[i] + b[i])
ZEL_ANCHOR(copy, a[i])
ZEL_ANCHOR(fill0, 0.0)
ZEL_ANCHOR(mulci, d[i] * k)
ZEL_ANCHOR(addc, a[i] + k)
ZEL_ANCHOR(add1i, d[i] + a[0])
ZEL_ANCHOR(add3, a[i] + b[i] + c[i])
ZEL_ANCHOR(add4, a[i] + b[i] + c[i] + e[i])
ZEL_ANCHOR(sub2, a[i] - b[i])
ZEL_ANCHOR(mulcadd, a[i] * k + b[i])
ZEL_ANCHOR(mulcaddi, d[i] + a[i] * k)
ZEL_ANCHOR(add2mulc, (a[i] + b[i]) * k)
ZEL_ANCHOR(add3mulc, (a[i] + b[i] + c[i]) * k)
ZEL_ANCHOR(mul2, a[i] * b[i])
ZEL_ANCHOR(mul2i, d[i] * a[i])
ZEL_ANCHOR(muladd2i, d[i] + a[i] * b[i])
ZEL_ANCHOR(div2, a[i] / b[i])
ZEL_ANCHOR(max2, a[i] > b[i] ? a[i] : b[i])
ZEL_ANCHOR(max2i, a[i] > d[i] ? a[i] : d[i])
ZEL_ANCHOR(max3, std::max(std::max(a[i], b[i]), c[i]))
ZEL_ANCHOR(max4, std::max(std::max(std::max(a[i], b[i]), c[i]), e[i]))
ZEL_ANCHOR(min2, a[i] < b[i] ? a[i] : b[i])
ZEL_ANCHOR(min3, std::min(std::min(a[i], b[i]), c[i]))
ZEL_ANCHOR(min4, std::min(std::min(std::min(a[i], b[i]), c[i]), e[i]))
ZEL_ANCHOR(lerpc, (a[i] - b[i]) * k + b[i])
ZEL_ANCHOR(lerp, (a[i] - b[i]) * c[i] + b[i])
ZEL_ANCHOR(lerpmulc, ((a[i] - b[i]) * c[i] + b[i]) * k)
ZEL_ANCHOR(mix2, a[i] * c[0] + b[i] * c[1])
ZEL_ANCHOR(abs, std::fabs(a[i]))
ZEL_ANCHOR(sqrt, std::sqrt(a[i]))
ZEL_ANCHOR(fillc, k)
ZEL_ANCHOR(fill1, a[0])
ZEL_ANCHOR(clampc, !(a[i] <= k) ? k : (a[i] < -k ? -k : a[i]))
#undef ZEL_ANCHOR

CTALVOKernelFunction anchorOf(const std::string& name) {
#define ZEL_NAMED(name) {#name, &anchor_##name},
  static const std::pair<const char*, CTALVOKernelFunction> anchors[] = {
      ZEL_NAMED(mulc) ZEL_NAMED(add2i) ZEL_NAMED(add2) ZEL_NAMED(copy) ZEL_NAMED(fill0) ZEL_NAMED(mulci)
      ZEL_NAMED(addc) ZEL_NAMED(add1i) ZEL_NAMED(add3) ZEL_NAMED(add4) ZEL_NAMED(sub2) ZEL_NAMED(mulcadd)
      ZEL_NAMED(mulcaddi) ZEL_NAMED(add2mulc) ZEL_NAMED(add3mulc) ZEL_NAMED(mul2) ZEL_NAMED(mul2i)
      ZEL_NAMED(muladd2i) ZEL_NAMED(div2) ZEL_NAMED(max2) ZEL_NAMED(max2i) ZEL_NAMED(max3) ZEL_NAMED(max4)
      ZEL_NAMED(min2) ZEL_NAMED(min3) ZEL_NAMED(min4) ZEL_NAMED(lerpc) ZEL_NAMED(lerp) ZEL_NAMED(lerpmulc)
      ZEL_NAMED(mix2) ZEL_NAMED(abs) ZEL_NAMED(sqrt) ZEL_NAMED(fillc) ZEL_NAMED(fill1) ZEL_NAMED(clampc)};
#undef ZEL_NAMED
  for (const auto& [n, f] : anchors)
    if (name == n) return f;
  return nullptr;
}

void vectorKernel(benchmark::State& state, const zel::CTALVOVectorKernelInfo* info) {
  const int n = int(state.range(0));
  const int repeats = kElementsPerTiming / n;
  zel::CFloatModeGuard guard;
  // Separate, aligned operands with ordinary values (positive for sqrt).
  std::vector<std::vector<double>> operands(5, std::vector<double>(n + 2));
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < n + 2; ++i) operands[j][i] = 0.25 + 0.001 * (i % 97) + j;
  CTALVOCallFrame frame{};
  frame.count = n;
  frame.parameter = 0.999;
  for (int j = 0; j < 5; ++j) frame.data[j] = operands[j].data();
  auto run = [&](CTALVOKernelFunction kernel) {
    for (int r = 0; r < repeats; ++r) kernel(&frame);
  };
  const CTALVOKernelFunction anchor = anchorOf(info->name);
  if (!anchor) {
    state.SkipWithError("no anchor for this kernel");
    return;
  }
  int64_t vectorNs = 0, scalarNs = 0, compilerNs = 0;
  uint64_t round = 0;
  for (auto _ : state) {
    for (uint64_t turn = 0; turn < 3; ++turn) {
      switch ((turn + round) % 3) {
      case 0: vectorNs += timed([&] { run(info->kernel); }); break;
      case 1: scalarNs += timed([&] { run(info->scalarOnly); }); break;
      default: compilerNs += timed([&] { run(anchor); });
      }
    }
    ++round;
  }
  const double elements = double(state.iterations()) * repeats * n;
  state.counters["vector_ns"] = double(vectorNs) / elements;
  state.counters["scalar_ns"] = double(scalarNs) / elements;
  state.counters["compiler_ns"] = double(compilerNs) / elements;
  state.counters["vector/scalar"] = double(vectorNs) / double(scalarNs);
  state.counters["vector/compiler"] = double(vectorNs) / double(compilerNs);
}

// The plain loops: y = b0 w0 + b1 w1 + b2 w2, w0 = x - a1 w1 - a2 w2, the
// state in locals. c holds b0 b1 b2 a1 a2 (b0 b1 a1 for the one-pole).
void plainBiquad(const double* c, const double*, double* w, const double* x, double* y, int n) {
  const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
  double w1 = w[0], w2 = w[1];
  for (int i = 0; i < n; ++i) {
    const double w0 = x[i] - a1 * w1 - a2 * w2;
    y[i] = b0 * w0 + b1 * w1 + b2 * w2;
    w2 = w1;
    w1 = w0;
  }
  w[0] = w1;
  w[1] = w2;
}

void plainOnePole(const double* c, const double*, double* state, const double* x, double* y, int n) {
  const double k = 1.0 + c[2];
  double s = state[0];
  for (int i = 0; i < n; ++i) {
    s += (x[i] - s) * k;
    y[i] = s;
  }
  state[0] = s;
}

// A fade of the 25 ms (biquad) or 15 ms (one-pole) raised cosine at 48 kHz
// from c to t, starting at the block: the oscillator h' = f h - previous.
struct PlainFade {
  double h, previous, f;
  explicit PlainFade(int length) {
    const double k = std::cos(M_PI / length);
    h = 0.5;
    previous = 0.5 * k;
    f = 2.0 * k;
  }
  void step() {
    const double next = f * h - previous;
    previous = h;
    h = next;
  }
};

// The outgoing filter on its own memory with c, the incoming one with the
// mixed coefficients, their outputs mixed; a fresh fade from zero memory.
void plainFadingBiquad(const double* c, const double* t, double*, const double* x, double* y, int n) {
  PlainFade fade(1200);
  double w1 = 0, w2 = 0, u1 = 0, u2 = 0;
  for (int i = 0; i < n; ++i) {
    const double cw = 0.5 + fade.h, tw = 0.5 - fade.h;
    const double m0 = c[0] * cw + t[0] * tw, m1 = c[1] * cw + t[1] * tw, m2 = c[2] * cw + t[2] * tw;
    const double m3 = c[3] * cw + t[3] * tw, m4 = c[4] * cw + t[4] * tw;
    const double u0 = x[i] - c[3] * u1 - c[4] * u2;
    const double outgoing = c[0] * u0 + c[1] * u1 + c[2] * u2;
    const double w0 = x[i] - m3 * w1 - m4 * w2;
    const double incoming = m0 * w0 + m1 * w1 + m2 * w2;
    y[i] = cw * outgoing + tw * incoming;
    u2 = u1;
    u1 = u0;
    w2 = w1;
    w1 = w0;
    fade.step();
  }
}

void plainFadingOnePole(const double* c, const double* t, double*, const double* x, double* y, int n) {
  PlainFade fade(720);
  const double k0 = 1.0 + c[2], k1 = 1.0 + t[2];
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double k = k0 * (0.5 + fade.h) + k1 * (0.5 - fade.h);
    s += (x[i] - s) * k;
    y[i] = s;
    fade.step();
  }
}

struct FilterCase {
  const char* name;
  CTALVOKernelFunction init, update, process;
  std::vector<double> from, to;
  using Plain = void (*)(const double*, const double*, double*, const double*, double*, int);
  Plain plain, plainFading;
};

void filterKernel(benchmark::State& state, const FilterCase* c, bool fading) {
  constexpr int kBlock = 512;
  zel::CFloatModeGuard guard;
  std::vector<double> x(kBlock), y(kBlock), stateBlock(28), plainState(2);
  for (int i = 0; i < kBlock; ++i) x[i] = (i * 37 % 101) / 101.0 - 0.5;
  CTALVOCallFrame setup{};
  setup.data[0] = stateBlock.data();
  setup.data[1] = const_cast<double*>(c->from.data());
  setup.parameter = 48000;
  c->init(&setup);
  CTALVOCallFrame frame{};
  frame.count = kBlock;
  frame.data[0] = y.data();
  frame.data[1] = stateBlock.data();
  frame.data[2] = x.data();
  CTALVOCallFrame update{};
  update.data[0] = stateBlock.data();
  update.data[1] = const_cast<double*>(c->to.data());
  int64_t kernelNs = 0, plainNs = 0;
  for (auto _ : state) {
    for (int r = 0; r < kElementsPerTiming / kBlock; ++r) {
      if (fading) {
        // A fresh fade for every block: the fade outlasts the block.
        c->init(&setup);
        c->update(&update);
      }
      kernelNs += timed([&] { c->process(&frame); });
      const FilterCase::Plain plain = fading ? c->plainFading : c->plain;
      plainNs += timed([&] { plain(c->from.data(), c->to.data(), plainState.data(), x.data(), y.data(), kBlock); });
    }
  }
  const double samples = double(state.iterations()) * kElementsPerTiming;
  state.counters["kernel_ns"] = double(kernelNs) / samples;
  state.counters["plain_ns"] = double(plainNs) / samples;
  state.counters["kernel/plain"] = double(kernelNs) / double(plainNs);
}

const FilterCase kBiquad{"fltbiqcommon", &zel::TALVO_fltbiqi, &zel::TALVO_fltbiqu, &zel::TALVO_fltbiqcommon,
                         {0.02, 0.04, 0.02, -1.56, 0.64}, {0.1, 0.2, 0.1, -0.9, 0.3}, &plainBiquad,
                         &plainFadingBiquad};
const FilterCase kOnePole{"fltlp1", &zel::TALVO_fltlphp1i, &zel::TALVO_fltlphp1u, &zel::TALVO_fltlp1,
                          {0.1, 0.0, -0.9}, {0.3, 0.0, -0.7}, &plainOnePole,
                          &plainFadingOnePole};

// Eight channels as the lanes of the processor's width through the biquad
// low-pass lane kernel, the crossover's case: steady, and fading from
// other coefficients (a fresh fade every block, outlasting it), the two in
// rotating order; counters ns per channel-sample and fading/steady.
void laneKernel(benchmark::State& state) {
  constexpr int kBlock = 256;
  constexpr int32_t kLanes = 8;
  zel::CFloatModeGuard guard;
  const int32_t width = zel::TALVO_laneWidth();
  const zel::CTALVOLaneKernel kernel = zel::TALVO_laneKernelOf(&zel::g_TALVO_fltbiqlp, width);
  if (!kernel) {
    state.SkipWithError("no lane kernel");
    return;
  }
  const int32_t stride = zel::TALVO_laneStride(kLanes, width);
  std::vector<double> from{0.02, 0.04, 0.02, -1.56, 0.64}, to{0.1, 0.2, 0.1, -0.9, 0.3};
  std::vector<double> x(size_t(kBlock) * size_t(stride)), data(x.size());
  for (size_t i = 0; i < x.size(); ++i) x[i] = double(i * 37 % 101) / 101.0 - 0.5;
  std::vector<std::vector<double>> states(2 * kLanes, std::vector<double>(28));
  auto init = [&](std::vector<double>& st, const std::vector<double>& c) {
    CTALVOCallFrame f{};
    f.data[0] = st.data();
    f.data[1] = const_cast<double*>(c.data());
    f.parameter = 48000;
    zel::TALVO_fltbiqi(&f);
  };
  for (auto& st : states) init(st, from);
  auto run = [&](bool fading) {
    zel::CTALVOLaneFrame frame{};
    frame.count = kBlock;
    frame.lanes = kLanes;
    frame.data = data.data();
    for (int32_t l = 0; l < kLanes; ++l) {
      std::vector<double>& st = states[size_t(l + (fading ? kLanes : 0))];
      if (fading) {
        init(st, from);
        CTALVOCallFrame u{};
        u.data[0] = st.data();
        u.data[1] = to.data();
        zel::TALVO_fltbiqu(&u);
      }
      frame.states[l] = st.data();
    }
    std::copy(x.begin(), x.end(), data.begin());
    return timed([&] { kernel(&frame); });
  };
  int64_t steadyNs = 0, fadingNs = 0;
  uint64_t round = 0;
  for (auto _ : state) {
    for (int r = 0; r < kElementsPerTiming / kBlock; ++r)
      for (uint64_t turn = 0; turn < 2; ++turn) {
        if ((turn + round) % 2)
          fadingNs += run(true);
        else
          steadyNs += run(false);
      }
    ++round;
  }
  const double samples = double(state.iterations()) * kElementsPerTiming * kLanes;
  state.counters["steady_ns"] = double(steadyNs) / samples;
  state.counters["fading_ns"] = double(fadingNs) / samples;
  state.counters["fading/steady"] = double(fadingNs) / double(steadyNs);
}

const bool g_registered = [] {
  benchmark::RegisterBenchmark("BM_TALVO_lanes/fltbiqlp", laneKernel);
  for (size_t i = 0; i < zel::g_TALVOVectorKernelCount; ++i) {
    const zel::CTALVOVectorKernelInfo* info = &zel::g_TALVOVectorKernels[i];
    benchmark::RegisterBenchmark((std::string("BM_TALVO_") + info->name).c_str(), vectorKernel, info)
        ->Arg(32)
        ->Arg(512);
  }
  for (const FilterCase* c : {&kBiquad, &kOnePole}) {
    for (bool fading : {false, true}) {
      benchmark::RegisterBenchmark((std::string("BM_TALVO_") + c->name + (fading ? "/fading" : "/steady")).c_str(),
                                   filterKernel, c, fading);
    }
  }
  return true;
}();

} // namespace
