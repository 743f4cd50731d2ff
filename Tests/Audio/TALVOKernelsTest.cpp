#include "Audio/TALVOKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CFloatModeGuard.h"

namespace zel {
namespace {

// --- vector kernels against a plain element-by-element reference -------------

using Element = std::function<double(double* const* p, int i, double k)>;

double refMax(double x, double y) { return x > y ? x : y; }
double refMin(double x, double y) { return x < y ? x : y; }

// The operations as written, one element at a time; operands are read from
// memory at each element, as overlapping operands require.
const std::map<std::string, Element>& references() {
  static const std::map<std::string, Element> table = {
      {"mulc", [](double* const* p, int i, double k) { return p[1][i] * k; }},
      {"add2i", [](double* const* p, int i, double) { return p[0][i] + p[1][i]; }},
      {"add2", [](double* const* p, int i, double) { return p[1][i] + p[2][i]; }},
      {"copy", [](double* const* p, int i, double) { return p[1][i]; }},
      {"fill0", [](double* const*, int, double) { return 0.0; }},
      {"mulci", [](double* const* p, int i, double k) { return p[0][i] * k; }},
      {"addc", [](double* const* p, int i, double k) { return p[1][i] + k; }},
      {"add1i", [](double* const* p, int i, double) { return p[0][i] + p[1][0]; }},
      {"add3", [](double* const* p, int i, double) { return p[1][i] + p[2][i] + p[3][i]; }},
      {"add4", [](double* const* p, int i, double) { return p[1][i] + p[2][i] + p[3][i] + p[4][i]; }},
      {"sub2", [](double* const* p, int i, double) { return p[1][i] - p[2][i]; }},
      {"mulcadd", [](double* const* p, int i, double k) { return p[1][i] * k + p[2][i]; }},
      {"mulcaddi", [](double* const* p, int i, double k) { return p[0][i] + p[1][i] * k; }},
      {"add2mulc", [](double* const* p, int i, double k) { return (p[1][i] + p[2][i]) * k; }},
      {"add3mulc", [](double* const* p, int i, double k) { return (p[1][i] + p[2][i] + p[3][i]) * k; }},
      {"mul2", [](double* const* p, int i, double) { return p[1][i] * p[2][i]; }},
      {"mul2i", [](double* const* p, int i, double) { return p[0][i] * p[1][i]; }},
      {"muladd2i", [](double* const* p, int i, double) { return p[0][i] + p[1][i] * p[2][i]; }},
      {"div2", [](double* const* p, int i, double) { return p[1][i] / p[2][i]; }},
      {"max2", [](double* const* p, int i, double) { return refMax(p[1][i], p[2][i]); }},
      {"max2i", [](double* const* p, int i, double) { return p[1][i] > p[0][i] ? p[1][i] : p[0][i]; }},
      {"max3", [](double* const* p, int i, double) { return refMax(refMax(p[1][i], p[2][i]), p[3][i]); }},
      {"max4",
       [](double* const* p, int i, double) {
         return refMax(refMax(refMax(p[1][i], p[2][i]), p[3][i]), p[4][i]);
       }},
      {"min2", [](double* const* p, int i, double) { return refMin(p[1][i], p[2][i]); }},
      {"min3", [](double* const* p, int i, double) { return refMin(refMin(p[1][i], p[2][i]), p[3][i]); }},
      {"min4",
       [](double* const* p, int i, double) {
         return refMin(refMin(refMin(p[1][i], p[2][i]), p[3][i]), p[4][i]);
       }},
      {"lerpc", [](double* const* p, int i, double k) { return (p[1][i] - p[2][i]) * k + p[2][i]; }},
      {"lerp", [](double* const* p, int i, double) { return (p[1][i] - p[2][i]) * p[3][i] + p[2][i]; }},
      {"lerpmulc",
       [](double* const* p, int i, double k) { return ((p[1][i] - p[2][i]) * p[3][i] + p[2][i]) * k; }},
      {"mix2", [](double* const* p, int i, double) { return p[1][i] * p[3][0] + p[2][i] * p[3][1]; }},
      {"abs", [](double* const* p, int i, double) { return std::bit_cast<double>(std::bit_cast<uint64_t>(p[1][i]) & ~(uint64_t(1) << 63)); }},
      {"sqrt", [](double* const* p, int i, double) { return std::sqrt(p[1][i]); }},
      {"fillc", [](double* const*, int, double k) { return k; }},
      {"fill1", [](double* const* p, int, double) { return p[1][0]; }},
      {"clampc",
       [](double* const* p, int i, double k) {
         const double a = p[1][i];
         return !(a <= k) ? k : (a < -k ? -k : a);
       }},
  };
  return table;
}

// Operands live in one arena of doubles, so that a layout can make them
// overlap. Every slot beyond what a kernel may write must stay as it was.
// A region holds one operand of the count plus room for the shifts.
int regionFor(int count) { return count + 12; }
int arenaFor(int count) { return 5 * regionFor(count) + 16; }

const double kValues[] = {
    1.5, -2.25, 0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), 1e-310, -4.9e-324, 3.0, 1e300, -7.125, 0.1, 2.0, -1e-300, 0.75,
    -0.5, 123456.789, -3.0, 1.0,
};
constexpr int kValueCount = sizeof(kValues) / sizeof(kValues[0]);

// Equal bits; a NaN matches any NaN (which NaN an operation on two of them
// returns depends on the order the compiler chose for a commutative operation).
bool same(double x, double y) {
  return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y) || (std::isnan(x) && std::isnan(y));
}

// Under denormals-are-zero a subnormal operand reads as a zero of its sign, so
// an operation that returns one of its operands may give either.
bool sameUnderGuard(double x, double y) {
  auto flushed = [](double v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0, v) : v; };
  return same(flushed(x), flushed(y));
}

struct Layout {
  std::string name;
  int offset[5]; // operand start in the arena, in doubles
};

// Separate regions; the destination equal to each source; the destination 8
// to 40 bytes before and after each source.
std::vector<Layout> layoutsFor(uint32_t operandCount, int count) {
  std::vector<Layout> layouts;
  Layout separate{"separate", {}};
  for (int j = 0; j < 5; ++j) separate.offset[j] = 8 + j * regionFor(count);
  layouts.push_back(separate);
  for (uint32_t j = 1; j < operandCount; ++j) {
    for (int shift = -5; shift <= 5; ++shift) {
      Layout l = separate;
      l.offset[0] = separate.offset[j] + shift;
      l.name = "d at source " + std::to_string(j) + (shift < 0 ? " " : " +") + std::to_string(shift * 8) + " bytes";
      layouts.push_back(l);
    }
  }
  return layouts;
}

void fill(std::vector<double>& arena, int seed) {
  for (int i = 0; i < int(arena.size()); ++i) arena[i] = kValues[(i * 7 + seed * 3 + i / 5) % kValueCount];
}

void runOn(CTALVOKernelFunction kernel, std::vector<double>& arena, const Layout& layout, int count, double k) {
  CTALVOCallFrame frame{};
  frame.count = count;
  frame.parameter = k;
  for (int j = 0; j < 5; ++j) frame.data[j] = arena.data() + layout.offset[j];
  kernel(&frame);
}

void runReference(const Element& element, std::vector<double>& arena, const Layout& layout, int count, double k) {
  double* p[5];
  for (int j = 0; j < 5; ++j) p[j] = arena.data() + layout.offset[j];
  for (int i = 0; i < count; ++i) p[0][i] = element(p, i, k);
}

// The first slot where two arenas differ, -1 when none.
int firstDifference(const std::vector<double>& x, const std::vector<double>& y, bool (*equal)(double, double) = same) {
  for (int i = 0; i < int(x.size()); ++i)
    if (!equal(x[i], y[i])) return i;
  return -1;
}

TEST(TALVOKernels, VectorKernelsEqualElementByElementEvaluationUnderEveryLayout) {
  std::vector<int> counts;
  for (int n = 0; n <= 17; ++n) counts.push_back(n);
  for (int n : {31, 32, 33, 511, 512, 513}) counts.push_back(n);
  ASSERT_EQ(g_TALVOVectorKernelCount, references().size());
  for (bool guarded : {false, true}) {
    for (size_t index = 0; index < g_TALVOVectorKernelCount; ++index) {
      const CTALVOVectorKernelInfo& info = g_TALVOVectorKernels[index];
      SCOPED_TRACE(std::string(info.name) + (guarded ? " under the guard" : ""));
      const Element& element = references().at(info.name);
      int failures = 0;
      for (int count : counts) {
        const double k = count % 2 ? -3.0 : 0.5;
        std::vector<double> kernelArena(arenaFor(count));
        for (const Layout& layout : layoutsFor(info.operandCount, count)) {
          fill(kernelArena, count);
          std::vector<double> scalarArena = kernelArena, referenceArena = kernelArena;
          {
            std::optional<CFloatModeGuard> guard;
            if (guarded) guard.emplace();
            runOn(info.kernel, kernelArena, layout, count, k);
            runOn(info.scalarOnly, scalarArena, layout, count, k);
            runReference(element, referenceArena, layout, count, k);
          }
          const int vsReference = firstDifference(kernelArena, referenceArena, guarded ? sameUnderGuard : same);
          const int vsScalar = firstDifference(kernelArena, scalarArena);
          if ((vsReference >= 0 || vsScalar >= 0) && failures++ < 3) {
            ADD_FAILURE() << layout.name << ", count " << count << ", k " << k << ": slot "
                          << (vsReference >= 0 ? vsReference : vsScalar)
                          << (vsReference >= 0 ? " differs from the reference" : " differs between the paths");
          }
        }
      }
    }
  }
}

TEST(TALVOKernels, ClampMapsOutOfRangeAndNaNToTheBounds) {
  double in[] = {2.0, -3.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 1.0, -1.0};
  double out[6] = {};
  CTALVOCallFrame frame{};
  frame.count = 6;
  frame.parameter = 1.0;
  frame.data[0] = out;
  frame.data[1] = in;
  TALVO_clampc(&frame);
  EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{1.0, -1.0, 0.5, 1.0, 1.0, -1.0}));
}


// --- biquad and one-pole kernels ----------------------------------------------

// A filter kernel family: state size, init, update, and its processing kernels.
struct Family {
  const char* name;
  size_t stateDoubles;
  CTALVOKernelFunction init;
  CTALVOKernelFunction update;
  std::vector<CTALVOKernelFunction> forms;
  double fadeSeconds;
  // Two coefficient sets: numerator then denominator, divided by a0.
  std::vector<double> from, to, third;
};

const Family kBiquad{"biquad",
                     224 / 8,
                     &TALVO_fltbiqi,
                     &TALVO_fltbiqu,
                     {&TALVO_fltbiqcommon, &TALVO_fltbiqlp, &TALVO_fltbiqhp, &TALVO_fltbiqbp, &TALVO_fltbiqnotch},
                     0.025,
                     {0.02, 0.04, 0.02, -1.56, 0.64},
                     {0.1, 0.2, 0.1, -0.9, 0.3},
                     {0.3, -0.1, 0.3, -0.5, 0.1}};
const Family kOnePole{"one-pole",
                      128 / 8,
                      &TALVO_fltlphp1i,
                      &TALVO_fltlphp1u,
                      {&TALVO_fltlp1, &TALVO_flthp1, &TALVO_flthp1g},
                      0.015,
                      {0.1, -0.2, -0.9},
                      {0.3, -0.6, -0.7},
                      {0.05, -0.1, -0.95}};

class Filter {
public:
  Filter(const Family& family, CTALVOKernelFunction form, double rate, const std::vector<double>& coefficients)
      : m_family(family), m_form(form), m_state(family.stateDoubles, 0.0) {
    call(family.init, m_state.data(), coefficients, rate);
  }
  void update(const std::vector<double>& coefficients) { call(m_family.update, m_state.data(), coefficients, 0.0); }
  std::vector<double> run(const std::vector<double>& in, size_t begin, size_t n) {
    std::vector<double> out(n + 1, -99.0); // the slot after the count stays untouched
    CTALVOCallFrame frame{};
    frame.count = int32_t(n);
    frame.data[0] = out.data();
    frame.data[1] = m_state.data();
    frame.data[2] = const_cast<double*>(in.data() + begin);
    m_form(&frame);
    EXPECT_EQ(out[n], -99.0);
    out.pop_back();
    return out;
  }
  // The whole input in blocks of the given size.
  std::vector<double> runBlocks(const std::vector<double>& in, size_t block) {
    std::vector<double> out;
    for (size_t i = 0; i < in.size(); i += block) {
      std::vector<double> part = run(in, i, std::min(block, in.size() - i));
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
  std::vector<double>& state() { return m_state; }

private:
  void call(CTALVOKernelFunction kernel, double* state, const std::vector<double>& coefficients, double rate) {
    CTALVOCallFrame frame{};
    frame.count = int32_t(coefficients.size());
    frame.parameter = rate;
    frame.data[0] = state;
    frame.data[1] = const_cast<double*>(coefficients.data());
    kernel(&frame);
  }
  const Family& m_family;
  CTALVOKernelFunction m_form;
  std::vector<double> m_state;
};

std::vector<double> noise(size_t n, uint32_t seed) {
  std::vector<double> v(n);
  for (double& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = double(int32_t(seed)) / 2147483648.0;
  }
  return v;
}

// Bit-identical sample runs, with the first difference named.
void expectSameSamples(const std::vector<double>& x, const std::vector<double>& y, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (!same(x[i], y[i])) {
      ADD_FAILURE() << "sample " << i << ": " << x[i] << " vs " << y[i];
      return;
    }
  }
}

struct FadeCase {
  const Family* family;
  double rate;
  int fadeLength;
};
const FadeCase kFadeCases[] = {
    {&kBiquad, 48000, 1200}, {&kBiquad, 44100, 1103}, {&kOnePole, 48000, 720}, {&kOnePole, 44100, 662}};

TEST(TALVOKernels, FreshFiltersTurnZerosIntoZeros) {
  for (const Family* family : {&kBiquad, &kOnePole}) {
    for (CTALVOKernelFunction form : family->forms) {
      Filter filter(*family, form, 48000, family->from);
      for (double y : filter.run(std::vector<double>(300, 0.0), 0, 300)) EXPECT_EQ(y, 0.0) << family->name;
    }
  }
}

// Without a fade each form is the difference equation of its coefficients.
TEST(TALVOKernels, SteadyFiltersFollowTheirDifferenceEquations) {
  // Coefficients with the symmetry each numerator form relies on.
  const std::vector<std::vector<double>> biquads = {
      {0.3, -0.1, 0.25, -0.5, 0.1}, {0.02, 0.04, 0.02, -1.56, 0.64}, {0.9, -1.8, 0.9, -1.7, 0.75},
      {0.2, 0.0, -0.2, -1.1, 0.6},  {0.8, -1.2, 0.8, -1.2, 0.6}};
  const std::vector<double> in = noise(401, 7);
  for (size_t f = 0; f < kBiquad.forms.size(); ++f) {
    const std::vector<double>& c = biquads[f];
    Filter filter(kBiquad, kBiquad.forms[f], 48000, c);
    const std::vector<double> out = filter.runBlocks(in, 401);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const double y = c[0] * in[i] + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
      ASSERT_NEAR(out[i], y, 1e-12) << "form " << f << " sample " << i;
      x2 = x1, x1 = in[i], y2 = y1, y1 = y;
    }
  }
  // One-pole: y = b0 x + b1 x[-1] - a1 y[-1] for the low-pass and high-pass
  // shapes; the gain form scales the high-pass output by g = b1 / a1.
  const double p = 0.2;
  const std::vector<double> low = {p, 0.0, p - 1}, high = {1 - p, p - 1, p - 1}, gained = {1.5 * (1 - p), 1.5 * (p - 1), p - 1};
  const std::vector<std::pair<CTALVOKernelFunction, std::vector<double>>> onePoles = {
      {&TALVO_fltlp1, low}, {&TALVO_flthp1, high}, {&TALVO_flthp1g, gained}};
  for (const auto& [form, c] : onePoles) {
    Filter filter(kOnePole, form, 48000, c);
    const std::vector<double> out = filter.runBlocks(in, 401);
    double x1 = 0, y1 = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const double y = c[0] * in[i] + c[1] * x1 - c[2] * y1;
      ASSERT_NEAR(out[i], y, 1e-12) << "sample " << i;
      x1 = in[i], y1 = y;
    }
  }
}

// After an update the first sample is still the old filter's, and from sample
// N on the new coefficients run alone on the state the fade left.
TEST(TALVOKernels, UpdatesCrossFadeOverExactlyTheFadeLength) {
  for (const FadeCase& c : kFadeCases) {
    for (CTALVOKernelFunction form : c.family->forms) {
      SCOPED_TRACE(std::string(c.family->name) + " at " + std::to_string(int(c.rate)));
      const std::vector<double> in = noise(3000, 3);
      Filter fading(*c.family, form, c.rate, c.family->from);
      fading.run(in, 0, 500);
      Filter old = fading;
      fading.update(c.family->to);
      const size_t n = size_t(c.fadeLength);
      const std::vector<double> during = fading.run(in, 500, n);
      EXPECT_TRUE(same(during[0], old.run(in, 500, 1)[0]));
      EXPECT_FALSE(same(during[n / 2], old.run(in, 501, n / 2)[n / 2 - 1])) << "no fade in the middle";

      // The state after N samples, run with a fresh filter of the new
      // coefficients given that state's memory.
      Filter settled(*c.family, form, c.rate, c.family->to);
      std::vector<double>& s = settled.state();
      const std::vector<double>& f = fading.state();
      if (c.family == &kBiquad) {
        s[5] = f[5], s[6] = f[6]; // w1, w2
      } else {
        s[2] = f[2]; // s
      }
      expectSameSamples(fading.run(in, 500 + n, 700), settled.run(in, 500 + n, 700), 0, 700);
    }
  }
}

// Processing does not depend on how the samples are cut into blocks, even
// when a fade ends inside a block; a second update during a fade waits for
// it, only the last one counts, and it starts right at the end of the first.
TEST(TALVOKernels, FadesAreIndependentOfBlocksAndQueueOnlyTheLastUpdate) {
  for (const FadeCase& c : kFadeCases) {
    for (CTALVOKernelFunction form : c.family->forms) {
      SCOPED_TRACE(std::string(c.family->name) + " at " + std::to_string(int(c.rate)));
      const size_t n = size_t(c.fadeLength);
      const std::vector<double> in = noise(2 * n + 300, 11);

      // Reference: one block, the second update given exactly when the first fade ends.
      Filter reference(*c.family, form, c.rate, c.family->from);
      reference.update(c.family->to);
      std::vector<double> expected = reference.run(in, 0, n);
      reference.update(c.family->third);
      const std::vector<double> rest = reference.run(in, n, in.size() - n);
      expected.insert(expected.end(), rest.begin(), rest.end());

      for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(257), in.size()}) {
        SCOPED_TRACE(block);
        Filter filter(*c.family, form, c.rate, c.family->from);
        filter.update(c.family->to);
        std::vector<double> out = filter.run(in, 0, 100);
        filter.update(c.family->from);  // dropped: replaced by the next
        filter.update(c.family->third); // waits for the running fade
        std::vector<double> tail(in.begin() + 100, in.end());
        const std::vector<double> more = filter.runBlocks(tail, block);
        out.insert(out.end(), more.begin(), more.end());
        expectSameSamples(out, expected, 0, in.size());
      }
    }
  }
}

// --- filter stages across channels ------------------------------------------

// The process kernel's record for a form function.
const CTALVOKernelRecord* recordOf(CTALVOKernelFunction form) {
  for (const CTALVOKernelRecord* r : {&g_TALVO_fltbiqcommon, &g_TALVO_fltbiqlp, &g_TALVO_fltbiqhp, &g_TALVO_fltbiqbp,
                                      &g_TALVO_fltbiqnotch, &g_TALVO_fltlp1, &g_TALVO_flthp1, &g_TALVO_flthp1g})
    if (r->function == form) return r;
  return nullptr;
}

// Every lane of a lane kernel gives its channel's samples and leaves its
// state as the form's own kernel does, bit for bit: every width the
// processor runs, 1 to 8 lanes, pieces of 1 to 1,300 samples with updates
// between them (fades that end inside a piece, a fade queued behind a
// running one, coefficients changed again after it), subnormal and
// infinite input, with and without the floating-point guard.
TEST(TALVOKernels, LaneKernelsEqualEachChannelsOwnKernel) {
  const size_t pieces[] = {1, 3, 257, 700, 31, 1300, 5, 400, 2000, 600};
  size_t total = 0;
  for (size_t n : pieces) total += n;
  bool noAVX2 = false;
  for (const Family* family : {&kBiquad, &kOnePole}) {
    // Updates due before a piece; steady stretches after the fades.
    const std::vector<double>* before[] = {nullptr, &family->to, nullptr, &family->third, nullptr,
                                           &family->from, nullptr, nullptr, &family->to, nullptr};
    for (CTALVOKernelFunction form : family->forms) {
      const CTALVOKernelRecord* record = recordOf(form);
      ASSERT_NE(record, nullptr);
      for (int32_t width : {2, 4}) {
        if (!TALVO_laneWidthSupported(width)) {
          noAVX2 = true;
          continue;
        }
        const CTALVOLaneKernel kernel = TALVO_laneKernelOf(record, width);
        ASSERT_NE(kernel, nullptr);
        for (int32_t lanes = 1; lanes <= CTALVOLaneFrame::kMaxLanes; ++lanes)
          for (bool guarded : {false, true}) {
            SCOPED_TRACE(testing::Message() << family->name << " " << record->name << ", width " << width << ", "
                                            << lanes << " lanes" << (guarded ? " under the guard" : ""));
            std::vector<std::vector<double>> in;
            std::vector<Filter> alone, together;
            for (int32_t l = 0; l < lanes; ++l) {
              in.push_back(noise(total, uint32_t(l + 1)));
              in[l][10 + l] = 1e-310;
              in[l][20] = l == 2 ? std::numeric_limits<double>::infinity() : in[l][20];
              alone.emplace_back(*family, form, 48000, family->from);
              together.emplace_back(*family, form, 48000, family->from);
            }
            const int32_t stride = TALVO_laneStride(lanes, width);
            size_t at = 0;
            for (size_t p = 0; p < std::size(pieces); ++p) {
              const size_t n = pieces[p];
              std::optional<CFloatModeGuard> guard;
              if (guarded) guard.emplace();
              if (before[p])
                for (int32_t l = 0; l < lanes; ++l) {
                  alone[l].update(*before[p]);
                  together[l].update(*before[p]);
                }
              for (int32_t l = 1; l < lanes; ++l)
                ASSERT_TRUE(TALVO_statesInStep(record, together[0].state().data(), together[l].state().data()));
              std::vector<double> data(n * size_t(stride), 7.0); // padding lanes: anything
              CTALVOLaneFrame frame{};
              frame.count = int32_t(n);
              frame.lanes = lanes;
              frame.data = data.data();
              for (int32_t l = 0; l < lanes; ++l) {
                frame.states[l] = together[l].state().data();
                for (size_t i = 0; i < n; ++i) data[i * size_t(stride) + size_t(l)] = in[l][at + i];
              }
              kernel(&frame);
              guard.reset();
              for (int32_t l = 0; l < lanes; ++l) {
                std::vector<double> lane(n);
                for (size_t i = 0; i < n; ++i) lane[i] = data[i * size_t(stride) + size_t(l)];
                std::optional<CFloatModeGuard> again;
                if (guarded) again.emplace();
                const std::vector<double> expected = alone[l].run(in[l], at, n);
                again.reset();
                SCOPED_TRACE(testing::Message() << "lane " << l << ", piece " << p);
                expectSameSamples(lane, expected, 0, n);
                ASSERT_EQ(std::memcmp(alone[l].state().data(), together[l].state().data(),
                                      family->stateDoubles * sizeof(double)),
                          0)
                    << "states differ";
              }
              at += n;
            }
          }
      }
    }
  }
  if (noAVX2) GTEST_SKIP() << "the processor has no AVX2: only the 2-lane (SSE2) kernels were compared";
}

// Two steady biquad stages in one pass give the samples and states of the
// two lane kernels in turn, bit for bit, at every width and 1 to 8 lanes;
// while either stage fades (from an update until its fade has ended) the
// pair kernel declines and touches nothing. One-pole stages have none.
TEST(TALVOKernels, PairKernelsEqualTwoLaneKernelsInTurn) {
  const size_t pieces[] = {1, 5, 257, 64, 700, 2000, 300};
  constexpr size_t kUpdateBefore = 3; // fades through the pieces up to the last
  for (CTALVOKernelFunction form : kBiquad.forms) {
    const CTALVOKernelRecord* record = recordOf(form);
    ASSERT_NE(record, nullptr);
    for (int32_t width : {2, 4}) {
      if (!TALVO_laneWidthSupported(width)) continue;
      const CTALVOLaneKernel single = TALVO_laneKernelOf(record, width);
      const CTALVOLanePairKernel pair = TALVO_lanePairKernelOf(record, width);
      ASSERT_TRUE(single && pair);
      for (int32_t lanes = 1; lanes <= CTALVOLaneFrame::kMaxLanes; ++lanes) {
        SCOPED_TRACE(testing::Message() << record->name << ", width " << width << ", " << lanes << " lanes");
        // Stage one and two of each lane, for the pair kernel and for the lane kernels.
        std::vector<Filter> one, two;
        for (int32_t l = 0; l < lanes; ++l) {
          one.emplace_back(kBiquad, form, 48000, kBiquad.from);
          two.emplace_back(kBiquad, form, 48000, kBiquad.to);
        }
        std::vector<Filter> oneAlone(one), twoAlone(two);
        const size_t stride = size_t(TALVO_laneStride(lanes, width));
        for (size_t p = 0; p < std::size(pieces); ++p) {
          SCOPED_TRACE(testing::Message() << "piece " << p);
          const size_t n = pieces[p];
          if (p == kUpdateBefore)
            for (int32_t l = 0; l < lanes; ++l) {
              two[l].update(kBiquad.third);
              twoAlone[l].update(kBiquad.third);
            }
          std::vector<double> data = noise(n * stride, uint32_t(p + 1));
          data[0] = 1e-310;
          std::vector<double> expected = data;
          auto frameOf = [&](std::vector<double>& d, std::vector<Filter>& stage) {
            CTALVOLaneFrame f{};
            f.count = int32_t(n);
            f.lanes = lanes;
            f.data = d.data();
            for (int32_t l = 0; l < lanes; ++l) f.states[l] = stage[l].state().data();
            return f;
          };
          CTALVOLaneFrame a = frameOf(data, one), b = frameOf(data, two);
          CTALVOLaneFrame aAlone = frameOf(expected, oneAlone), bAlone = frameOf(expected, twoAlone);
          const bool steady = p < kUpdateBefore || p + 1 == std::size(pieces);
          ASSERT_EQ(pair(&a, &b), steady);
          if (!steady) {
            ASSERT_EQ(data, expected) << "declined, yet samples were written";
            for (int32_t l = 0; l < lanes; ++l)
              ASSERT_TRUE(one[l].state() == oneAlone[l].state() && two[l].state() == twoAlone[l].state())
                  << "declined, yet lane " << l << "'s states were written";
            single(&a);
            single(&b);
          }
          single(&aAlone);
          single(&bAlone);
          ASSERT_EQ(std::memcmp(data.data(), expected.data(), data.size() * sizeof(double)), 0) << "samples differ";
          for (int32_t l = 0; l < lanes; ++l) {
            ASSERT_EQ(std::memcmp(one[l].state().data(), oneAlone[l].state().data(), 224), 0) << "lane " << l;
            ASSERT_EQ(std::memcmp(two[l].state().data(), twoAlone[l].state().data(), 224), 0) << "lane " << l;
          }
        }
      }
    }
  }
  for (const CTALVOKernelRecord* r : {&g_TALVO_fltlp1, &g_TALVO_flthp1, &g_TALVO_flthp1g, &g_TALVO_mulc})
    EXPECT_EQ(TALVO_lanePairKernelOf(r, 2), nullptr) << r->name;
}

// Interleaving puts sample i of lane l at i * stride + l (a padding lane
// repeats lane 0) and deinterleaving gives each channel back exactly, with
// nothing written past the count.
TEST(TALVOKernels, LanesInterleaveAndComeBackWhole) {
  bool noAVX2 = false;
  for (int32_t width : {2, 4}) {
    if (!TALVO_laneWidthSupported(width)) {
      noAVX2 = true;
      continue;
    }
    const CTALVOLaneInterleave interleave = TALVO_laneInterleaveOf(width);
    const CTALVOLaneDeinterleave deinterleave = TALVO_laneDeinterleaveOf(width);
    ASSERT_TRUE(interleave && deinterleave);
    for (int32_t lanes = 1; lanes <= CTALVOLaneFrame::kMaxLanes; ++lanes)
      for (int32_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 256}) {
        SCOPED_TRACE(testing::Message() << "width " << width << ", " << lanes << " lanes, " << count << " samples");
        const int32_t stride = TALVO_laneStride(lanes, width);
        std::vector<std::vector<double>> in, back;
        const double* from[CTALVOLaneFrame::kMaxLanes];
        double* to[CTALVOLaneFrame::kMaxLanes];
        for (int32_t l = 0; l < lanes; ++l) {
          in.push_back(noise(size_t(count), uint32_t(l + 1)));
          back.emplace_back(size_t(count) + 1, -99.0);
        }
        for (int32_t l = 0; l < lanes; ++l) {
          from[l] = in[l].data();
          to[l] = back[l].data();
        }
        std::vector<double> data(size_t(count * stride) + 1, -99.0);
        interleave(data.data(), from, lanes, count);
        EXPECT_EQ(data.back(), -99.0);
        for (int32_t i = 0; i < count; ++i)
          for (int32_t l = 0; l < stride; ++l)
            ASSERT_EQ(data[size_t(i * stride + l)], in[l < lanes ? l : 0][size_t(i)]) << i << " " << l;
        deinterleave(to, data.data(), lanes, count);
        for (int32_t l = 0; l < lanes; ++l) {
          EXPECT_EQ(back[l].back(), -99.0);
          back[l].pop_back();
          EXPECT_EQ(back[l], in[l]);
        }
      }
  }
  if (noAVX2) GTEST_SKIP() << "the processor has no AVX2: only the 2-lane (SSE2) forms were compared";
}

// Lanes run together only in step: another fade, other coefficients, or
// another queued update part them; the memories of the filters do not.
TEST(TALVOKernels, StatesAreInStepOnlyWithTheSameCoefficientsAndFade) {
  for (const Family* family : {&kBiquad, &kOnePole}) {
    SCOPED_TRACE(family->name);
    const CTALVOKernelRecord* record = recordOf(family->forms[0]);
    const std::vector<double> in = noise(100, 5), other = noise(100, 6);
    Filter a(*family, family->forms[0], 48000, family->from), b = a;
    a.run(in, 0, 100);
    b.run(other, 0, 100);
    EXPECT_TRUE(TALVO_statesInStep(record, a.state().data(), b.state().data()));
    Filter c(*family, family->forms[0], 48000, family->to);
    EXPECT_FALSE(TALVO_statesInStep(record, a.state().data(), c.state().data()));
    a.update(family->to);
    EXPECT_FALSE(TALVO_statesInStep(record, a.state().data(), b.state().data()));
    b.update(family->to);
    EXPECT_TRUE(TALVO_statesInStep(record, a.state().data(), b.state().data()));
    a.run(in, 0, 1);
    EXPECT_FALSE(TALVO_statesInStep(record, a.state().data(), b.state().data())) << "fades at another point";
    b.run(other, 0, 1);
    a.update(family->third);
    b.update(family->from);
    EXPECT_FALSE(TALVO_statesInStep(record, a.state().data(), b.state().data())) << "other queued coefficients";
  }
  EXPECT_EQ(TALVO_laneKernelOf(&g_TALVO_mulc, 2), nullptr);
  EXPECT_FALSE(TALVO_statesInStep(&g_TALVO_mulc, nullptr, nullptr));
}

} // namespace
} // namespace zel
