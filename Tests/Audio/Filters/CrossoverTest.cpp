// The product's crossover: the low-pass and high-pass generator arrays, by
// steepness index, from the product's shared data.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Audio/TALVOKernels.h"
#include "Support/FilterStages.h"

namespace zel {
namespace {

using test::FilterData;
using test::FilterParams;
using test::Stages;

// |LP| at the crossover frequency by index: -3 dB for the first-order pair,
// about -6 dB for the cascades (their Q values are rounded in the data).
constexpr double kAtCrossover[] = {-3.0103, -6.0206, -6.0232, -6.0206, -6.0211, -6.0219, -6.0187};
constexpr double kTolerance = 0.01; // dB

// Third-octave points from 10 Hz to 20 kHz.
std::vector<double> thirdOctaves() {
  std::vector<double> f;
  for (int k = -20; k <= 13; ++k) f.push_back(1000.0 * std::pow(2.0, k / 3.0));
  return f;
}

struct Crossover {
  Stages lp, hp;
  Crossover(FilterData& data, int index, double freq, double rate, CTALVOContext* context = nullptr) {
    data.array("audio.fltarray.lriley_lp")->getGen(index)->generate(lp.list, FilterParams(freq, 1, 1).get(), context, rate);
    data.array("audio.fltarray.lriley_hp")->getGen(index)->generate(hp.list, FilterParams(freq, 1, 1).get(), context, rate);
  }
};

TEST(Crossover, CoefficientsSumFlatAndMeetAtTheCrossover) {
  FilterData data;
  const std::vector<double> points = thirdOctaves();
  for (int index = 0; index < 7; ++index) {
    for (double rate : {44100.0, 48000.0}) {
      for (double freq : {20.0, 100.0, 300.0}) {
        SCOPED_TRACE("index " + std::to_string(index) + ", " + std::to_string(int(rate)) + " Hz, crossover " +
                     std::to_string(int(freq)));
        Crossover x(data, index, freq, rate);
        ASSERT_EQ(x.lp.count(), index == 0 ? 1 : index);
        ASSERT_EQ(x.lp.count(), x.hp.count());
        const double w = 2 * M_PI * freq / rate;
        EXPECT_NEAR(test::decibels(test::cascadeResponse(x.lp, w)), kAtCrossover[index], kTolerance);
        double worst = 0;
        for (double f = 10; f <= 20000; f *= 1.02) {
          const double wf = 2 * M_PI * f / rate;
          const double sum = test::decibels(test::cascadeResponse(x.lp, wf) + test::cascadeResponse(x.hp, wf));
          worst = std::max(worst, std::abs(sum));
        }
        EXPECT_LT(worst, kTolerance);
      }
    }
  }
}

// The same limits on the impulse responses of the cascades run through the
// kernels in blocks, as the filter module runs them.
std::vector<double> impulseResponse(const Stages& stages, CTALVOContext& context, double rate, int32_t length) {
  CTALVOBufferPool* pool = context.getBufferPool(0);
  std::vector<double*> states;
  for (const CTALVOFilterStage* stage : stages.list) {
    double* coefficients = allocAudioBuffer(pool, 8 * 5);
    int32_t n = 0;
    for (double b : stage->numerator) coefficients[n++] = b;
    for (double a : stage->denominator) coefficients[n++] = a;
    double* state = allocAudioBuffer(pool, int32_t(stage->kernels->stateSize));
    context.callKernel2P(*stage->kernels->init, n, &state, &coefficients, rate);
    releasePooledRef(coefficients);
    states.push_back(state);
  }
  constexpr int32_t kBlock = 512;
  std::vector<double> out;
  for (int32_t start = 0; start < length; start += kBlock) {
    double* signal = allocAudioBuffer(pool, kBlock * 8);
    context.callKernel1(g_TALVO_fill0, kBlock, &signal);
    if (start == 0) signal[0] = 1.0;
    for (int32_t i = 0; i < stages.count(); ++i) {
      double* next = allocAudioBuffer(pool, kBlock * 8);
      context.callKernel3(*stages[i].kernels->process, kBlock, &next, &states[i], &signal);
      releasePooledRef(signal);
      signal = next;
    }
    out.insert(out.end(), signal, signal + kBlock);
    releasePooledRef(signal);
  }
  for (double* state : states) releasePooledRef(state);
  return out;
}

std::complex<double> dft(const std::vector<double>& x, double w) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -w * double(n));
  return sum;
}

TEST(Crossover, ImpulseResponsesThroughTheKernelsMeetTheSameLimits) {
  FilterData data;
  const double rate = 48000, freq = 20;
  const int32_t length = 1 << 16; // the 20 Hz tails have died away long before
  for (int index = 0; index < 7; ++index) {
    SCOPED_TRACE("index " + std::to_string(index));
    CTALVOContext context;
    Crossover x(data, index, freq, rate, &context);
    const std::vector<double> lp = impulseResponse(x.lp, context, rate, length);
    const std::vector<double> hp = impulseResponse(x.hp, context, rate, length);
    EXPECT_LT(std::abs(lp.back()) + std::abs(hp.back()), 1e-12);
    EXPECT_NEAR(test::decibels(dft(lp, 2 * M_PI * freq / rate)), kAtCrossover[index], kTolerance);
    std::vector<double> sum(lp.size());
    for (size_t n = 0; n < sum.size(); ++n) sum[n] = lp[n] + hp[n];
    for (double f : thirdOctaves())
      EXPECT_NEAR(test::decibels(dft(sum, 2 * M_PI * f / rate)), 0.0, kTolerance) << f << " Hz";
  }
}

} // namespace
} // namespace zel
