// Block kernels under the flush-to-zero guard. Vector kernels: the kernel as
// modules call it (two doubles per instruction where the operands allow) and
// its element-by-element path alone, interleaved in every iteration; counters
// ns per element for each and vector/scalar, their ratio (below 1: the vector
// path is faster). Filters: the kernels steady and fading against a plain
// hand-written direct-form-II loop of the same filter; counters ns per sample
// and kernel/plain.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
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
  int64_t vectorNs = 0, scalarNs = 0;
  for (auto _ : state) {
    vectorNs += timed([&] { run(info->kernel); });
    scalarNs += timed([&] { run(info->scalarOnly); });
  }
  const double elements = double(state.iterations()) * repeats * n;
  state.counters["vector_ns"] = double(vectorNs) / elements;
  state.counters["scalar_ns"] = double(scalarNs) / elements;
  state.counters["vector/scalar"] = double(vectorNs) / double(scalarNs);
}

// The plain loop: y = b0 w0 + b1 w1 + b2 w2, w0 = x - a1 w1 - a2 w2.
void plainBiquad(const double* c, double* w, const double* x, double* y, int n) {
  for (int i = 0; i < n; ++i) {
    const double w0 = x[i] - c[3] * w[0] - c[4] * w[1];
    y[i] = c[0] * w0 + c[1] * w[0] + c[2] * w[1];
    w[1] = w[0];
    w[0] = w0;
  }
}

void plainOnePole(const double* c, double* s, const double* x, double* y, int n) {
  const double k = 1.0 + c[2];
  for (int i = 0; i < n; ++i) {
    *s += (x[i] - *s) * k;
    y[i] = *s;
  }
}

struct FilterCase {
  const char* name;
  CTALVOKernelFunction init, update, process;
  std::vector<double> from, to;
  void (*plain)(const double*, double*, const double*, double*, int);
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
      plainNs += timed([&] { c->plain(c->from.data(), plainState.data(), x.data(), y.data(), kBlock); });
    }
  }
  const double samples = double(state.iterations()) * kElementsPerTiming;
  state.counters["kernel_ns"] = double(kernelNs) / samples;
  state.counters["plain_ns"] = double(plainNs) / samples;
  state.counters["kernel/plain"] = double(kernelNs) / double(plainNs);
}

const FilterCase kBiquad{"fltbiqcommon", &zel::TALVO_fltbiqi, &zel::TALVO_fltbiqu, &zel::TALVO_fltbiqcommon,
                         {0.02, 0.04, 0.02, -1.56, 0.64}, {0.1, 0.2, 0.1, -0.9, 0.3}, &plainBiquad};
const FilterCase kOnePole{"fltlp1", &zel::TALVO_fltlphp1i, &zel::TALVO_fltlphp1u, &zel::TALVO_fltlp1,
                          {0.1, 0.0, -0.9}, {0.3, 0.0, -0.7}, &plainOnePole};

const bool g_registered = [] {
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
